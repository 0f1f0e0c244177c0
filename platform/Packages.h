#pragma once

// The host side of packages: reading a package file's records without loading it,
// loading a package (its units initialise) and unloading it (they finalise).

#include "platform/Export.h"
#include "platform/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

/// A loaded package: the handle dlopen gave for it; 0 is none.
using HMODULE = std::uintptr_t;

/// What a record of a package file holds.
enum class TResourceKind : std::uint32_t {
    rkText = 1,    ///< UTF-8 text (the package's DESCRIPTION)
    rkUnits = 2,   ///< the unit names in initialisation order, each ended by a NUL byte
    rkBitmap = 3,  ///< a bitmap without the 14-byte file header, such as a palette image
    rkForm = 4,    ///< a form description
    rkVersion = 5, ///< version information
    rkData = 6,    ///< bytes without a meaning of the framework's
};

/// The lower-case name of a kind ("text", "units", "bitmap", "form", "version", "data"), or
/// "kind N" for a kind this library does not know.
TAVIK_API std::string ResourceKindName(TResourceKind kind);

/// The kind with the given lower-case name; false when there is none.
TAVIK_API bool ResourceKindFromName(const std::string& name, TResourceKind& kind);

/// One record of a package file, as its table lists it.
struct TAVIK_API TPackageResource {
    std::string Name;
    TResourceKind Kind = TResourceKind::rkData;
    std::uint64_t Size = 0; ///< bytes of data
};

/// What a package file says about itself, read without loading it.
struct TAVIK_API TPackageInfo {
    std::string FileName;                       ///< the name the file was read under
    std::string Description;                    ///< the DESCRIPTION record; empty when there is none
    std::uint32_t InterfaceVersion = 0;         ///< the version the package was built against
    std::vector<std::string> Units;             ///< unit names in initialisation order
    std::vector<TPackageResource> Resources;    ///< every record, in table order
    std::vector<std::string> RequiredLibraries; ///< DT_NEEDED entries, in order
    std::vector<std::string> RPath;             ///< DT_RPATH folders, unexpanded ($ORIGIN stays)
    std::vector<std::string> RunPath;           ///< DT_RUNPATH folders, unexpanded
};

/// The interface version of this library (TAVIK_INTERFACE_VERSION as the library was built).
TAVIK_API std::uint32_t LibraryInterfaceVersion();

/// Reads a package file's records and its dynamic section without loading it: no code
/// of the package runs. Raises EPackageError naming the file and the reason when the
/// file cannot be read or is not a package (no records, or records that are damaged).
TAVIK_API TPackageInfo ReadPackageInfo(const std::string& fileName);

/// The description text stored in a package file, read without loading it (empty when
/// the package has none). Raises EPackageError as ReadPackageInfo does.
TAVIK_API std::string GetPackageDescription(const std::string& fileName);

/// The bytes of the record `name` of a package file (names compare without regard to
/// ASCII letter case), read without loading it. Raises EPackageError as ReadPackageInfo
/// does, and when the file has no such record.
TAVIK_API std::string ReadPackageResource(const std::string& fileName, const std::string& name);

/// Loads a package: reads its records, refuses an interface version other than the
/// library's before any code of the package runs, opens it (dlopen, every symbol bound
/// now), checks its entry points and runs Initialize. Loading a package that is loaded
/// already returns its handle and only counts the load. Returns the module handle.
/// Raises EPackageError naming the file and the failed step. When the initialisation
/// itself fails, the package is closed again and its exception reaches the caller
/// unchanged, unless its type lives inside the package (it could not be used once the
/// package is closed): then an EPackageError carrying its class name and message.
TAVIK_API HMODULE LoadPackage(const std::string& fileName);

/// LoadPackage with the records already read (ReadPackageInfo); the file is not read
/// again. Raises as LoadPackage does, also when `info` does not match the package.
TAVIK_API HMODULE LoadPackage(const std::string& fileName, const TPackageInfo& info);

/// Unloads a package that LoadPackage loaded: at its last load, runs Finalize and closes
/// the package whatever Finalize did, so that it leaves the process's memory; an earlier
/// call only counts the unload. Raises EPackageError for a handle that is not a loaded
/// package; rethrows a finalisation error after closing, converted like an
/// initialisation error of LoadPackage.
TAVIK_API void UnloadPackage(HMODULE module);

} // namespace Tavik
