#pragma once

/// \file
/// Reading a package file's records without loading it: its description, units,
/// interface version, resources and the libraries it requires. No code of the
/// package runs.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageDeclarations.h>
#include <tavik/platform/packagefiles/PackageMetadata.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

/// What a record of a package file holds.
enum class TResourceKind : std::uint32_t {
    rkText = 1,    ///< UTF-8 text (the package's DESCRIPTION)
    rkUnits = 2,   ///< the unit names in initialisation order, each ended by a NUL byte
    rkBitmap = 3,  ///< a bitmap without the 14-byte file header, such as a palette image
    rkForm = 4,    ///< a form description
    rkVersion = 5, ///< version information
    rkData = 6,    ///< bytes without a meaning of the framework's
    /// the package's declared metadata (PackageMetadata.h): lines Key=Value; only packages
    /// that declare some carry it, and readers that do not know the kind list it as data
    rkMetadata = 7,
    /// what the package declares of the clients it builds in code (PackageDeclarations.h): a
    /// form text of TDynBPLClient objects; only packages that give a DECLARATIONS file carry it
    rkDeclarations = 8,
};

/// The lower-case name of a kind ("text", "units", "bitmap", "form", "version", "data",
/// "metadata", "declarations"), or "kind N" for a kind this library does not know.
TAVIK_API std::string ResourceKindName(TResourceKind kind);

/// The kind with the given lower-case name; false when there is none.
TAVIK_API bool ResourceKindFromName(const std::string& name, TResourceKind& kind);

/// One record of a package file, as its table lists it.
struct TAVIK_API TPackageResource {
    std::string Name;                           ///< the record's name as the package spells it
    TResourceKind Kind = TResourceKind::rkData; ///< what the record holds
    std::uint64_t Size = 0;                     ///< bytes of data
};

/// Which file, in which state, records were read from: a file replaced or rewritten
/// since has another identity. All 0 for records that were not read from a file.
struct TAVIK_API TPackageFileId {
    std::uint64_t Device = 0;      ///< the device that holds the file (stat's st_dev)
    std::uint64_t Inode = 0;       ///< the file's inode on that device
    std::uint64_t Size = 0;        ///< the file's size in bytes
    std::int64_t ModifiedSec = 0;  ///< the time of its last modification, seconds
    std::int64_t ModifiedNsec = 0; ///< and nanoseconds within that second
    /// The same file in the same state: every field equal.
    bool operator==(const TPackageFileId&) const = default;
};

/// What a package file says about itself, read without loading it.
struct TAVIK_API TPackageInfo {
    std::string FileName;                       ///< the name the file was read under
    TPackageFileId FileId;                      ///< the file that was read, as it was then
    std::string Description;                    ///< the DESCRIPTION record; empty when there is none
    std::uint32_t InterfaceVersion = 0;         ///< the version the package was built against
    std::vector<std::string> Units;             ///< unit names in initialisation order
    std::vector<TPackageResource> Resources;    ///< every record, in table order
    std::vector<std::string> RequiredLibraries; ///< DT_NEEDED entries, in order
    std::vector<std::string> RPath;             ///< DT_RPATH folders, unexpanded ($ORIGIN stays)
    std::vector<std::string> RunPath;           ///< DT_RUNPATH folders, unexpanded
    /// The METADATA record: version, vendor, copyright, licence, required packages; all
    /// empty for a package that declares none (one built before packages could).
    TPackageMetadata Metadata;
    /// The clients, services and app objects the package declares, read from its form
    /// records and its DECLARATIONS record (ReadPackageInfo; empty where only the records
    /// a load needs were read).
    TPackageDeclarations Declarations;
};

/// The interface version of this library (TAVIK_INTERFACE_VERSION as the library was built).
TAVIK_API std::uint32_t LibraryInterfaceVersion();

/// Reads a package file's records, its declarations and its dynamic section without loading
/// it: no code of the package runs. Raises EPackageError naming the file and the reason when
/// the file cannot be read or is not a package (no records, or records that are damaged,
/// declarations among them).
TAVIK_API TPackageInfo ReadPackageInfo(const std::string& fileName);

/// The description text stored in a package file, read without loading it (empty when
/// the package has none). Raises EPackageError as ReadPackageInfo does.
TAVIK_API std::string GetPackageDescription(const std::string& fileName);

/// The bytes of the record `name` of a package file (names compare without regard to
/// ASCII letter case), read without loading it. Raises EPackageError as ReadPackageInfo
/// does, and when the file has no such record.
TAVIK_API std::string ReadPackageResource(const std::string& fileName, const std::string& name);

/// One entry of a file's dynamic symbol table.
struct TAVIK_API TDynamicSymbol {
    std::string Name;     ///< the symbol's name, without a version
    bool Defined = false; ///< the file defines it; otherwise it takes it from another
    bool Weak = false;    ///< weak: an undefined one may stay unresolved
    bool Local = false;   ///< local to the file: it resolves nothing for others
};

/// What a package or any shared library takes from others and gives them, read from its
/// dynamic section and its section headers without loading it.
struct TAVIK_API TLibraryLinks {
    std::vector<std::string> RequiredLibraries; ///< DT_NEEDED entries, in order
    std::vector<std::string> RPath;             ///< DT_RPATH folders, unexpanded
    std::vector<std::string> RunPath;           ///< DT_RUNPATH folders, unexpanded
    std::vector<TDynamicSymbol> Symbols;        ///< the dynamic symbol table; none when it has none
};

/// The links of the shared library `fileName`, which need not be a package. Raises
/// EPackageError naming the file and the reason when it cannot be read as a shared library.
TAVIK_API TLibraryLinks ReadLibraryLinks(const std::string& fileName);

} // namespace Tavik
