#pragma once

/// \file
/// The host side of packages: loading a package (its units initialise) and unloading it
/// (they finalise).

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageRecords.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tavik {

namespace PackageFile {
class TPackageFile;
}
struct TPackageLoad; // the library's own request of one load (PackageLoad_i.h)

/// A loaded package: the handle dlopen gave for it; 0 is none.
using HMODULE = std::uintptr_t;

/// A package file opened once for its records and its load: the records are read from the
/// open file, and LoadPackage(TOpenedPackage&) maps that very file, so that no second open
/// of the name can meet another file. The file is closed with the object, unless a load
/// took it over.
class TAVIK_API TOpenedPackage {
public:
    /// Opens `fileName` and reads its records and its dynamic section (no code of the
    /// package runs). Raises EPackageError as ReadPackageInfo does.
    explicit TOpenedPackage(const std::string& fileName);
    ~TOpenedPackage();
    TOpenedPackage(const TOpenedPackage&) = delete;
    TOpenedPackage& operator=(const TOpenedPackage&) = delete;

    /// What the file says about itself; FileId is the identity of the open file.
    const TPackageInfo& Info() const { return FInfo; }
    /// How long opening the file and reading its records took, in milliseconds.
    double ReadMilliseconds() const { return FReadMilliseconds; }

private:
    friend std::uintptr_t LoadPackage(TPackageLoad& load);
    std::unique_ptr<PackageFile::TPackageFile> FFile;
    TPackageInfo FInfo;
    double FReadMilliseconds = 0;
};

/// Loads a package: opens the file once, reads its records from the open file, refuses
/// an interface version other than the library's before any code of the package runs,
/// maps exactly that open file (dlopen of its /proc/self/fd name, every symbol bound now;
/// the required libraries that its search path finds in $ORIGIN folders are opened from
/// its real folder first) and confirms that the object mapped is that file, checks its
/// entry points and runs Initialize. The descriptor stays open while the package is
/// loaded: ModuleFileNameOf gives the file name, ReadModuleResource reads that file.
/// Loading a package that is loaded already returns its handle and only counts the load.
/// A file that others than root and its owner can change is refused before it is mapped
/// (ptSafeFiles, PackageTrust.h); a host's server may load it (TDynBPLServer::PackageTrust).
/// Returns the module handle.
/// Raises EPackageError naming the file and the failed step. When the initialisation
/// itself fails, the package is closed again through the same check as an unload (handlers
/// it left on live components are cleared, objects of its classes keep it mapped; a framework
/// error gets the check's report appended) and its exception reaches the caller unchanged,
/// unless its type lives inside the package (it could not be used once the package is
/// closed) or it is no std::exception: then an EPackageError (ConvertForeignException).
/// A load that runs short of descriptors says so, with the limit (RLIMIT_NOFILE) and how to
/// raise it: each loaded package holds one.
TAVIK_API HMODULE LoadPackage(const std::string& fileName);

/// LoadPackage with the records already read (ReadPackageInfo); the records are not read
/// again. The file opened must be the one `info` was read from, as it was then (its
/// FileId: device, inode, size, modification time): a file replaced or rewritten since
/// is refused ("the file is not the one its records were read from") before any of its
/// code runs. Records made by hand (FileId all 0) are taken for whatever file the name
/// opens. Raises as LoadPackage does, also when `info` does not match the package.
TAVIK_API HMODULE LoadPackage(const std::string& fileName, const TPackageInfo& info);

/// LoadPackage of the file open in `package`, with the records it read: the file is not
/// opened again, and its descriptor becomes the loaded package's. Raises as LoadPackage
/// does, and EPackageError when `package` was handed to a load before (its file is no
/// longer its own).
TAVIK_API HMODULE LoadPackage(TOpenedPackage& package);

/// Unloads a package that LoadPackage loaded: at its last load, runs Finalize and closes
/// the package whatever Finalize did, so that it leaves the process's memory; an earlier
/// call only counts the unload. Before the close, handlers of live components whose code
/// lies in the package are cleared; while objects of the package's classes are alive (live
/// components, the objects they hold: app objects, widgets) it is not closed but stays
/// mapped, and a load of the same file is refused until none is left. After the close, a
/// package the dynamic loader keeps in memory is found and reported with the reason
/// (ModuleLeftovers.h).
/// Raises EPackageError for a handle that is not a loaded package; rethrows a finalisation
/// error after closing, converted like an initialisation error of LoadPackage; otherwise
/// EPackageError "Package <file> stays loaded: <n> objects of class <class> still alive",
/// "... stays in memory after it was closed: <reasons>" or "... left code behind: its
/// handlers were cleared on components that outlive it: <handler> of <component> (<class>)",
/// once the unload is over.
TAVIK_API void UnloadPackage(HMODULE module);

/// The one conversion of an exception that cannot outlive a package. Call it inside a
/// handler (a catch block) of an exception raised while code of the package `handle` ran
/// (the package's own code, or a host handler that let the package's error through).
/// When the exception's class has its type information or its destructor in the package
/// or in a library loaded with it or after it, the object could be neither caught by its
/// class nor destroyed once the package is closed; the result is then an EPackageError
/// "<step> of package <fileName> failed: <class>", followed by ": <what()>" for a
/// std::exception with a message. Any other exception that is no std::exception (`throw 42`)
/// is converted as well, since no host catches it by a class it knows: "<step> of package
/// <fileName> failed: it raised an exception of type <class>, a type the framework does not
/// know (no std::exception)". A handle that is not an open module counts as the
/// package's own. Returns nothing for any other exception, and outside a handler; the
/// exception being handled is left as it is (the caller rethrows what it decides).
/// Raises nothing but std::bad_alloc.
TAVIK_API std::optional<EPackageError> ConvertForeignException(HMODULE handle, const std::string& step,
                                                               const std::string& fileName);

} // namespace Tavik
