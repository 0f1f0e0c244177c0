#pragma once

#include "core/BPLBase.h"
#include "platform/base/Types.h"
#include "platform/containers/StringList.h"

#include <cstdint>
#include <string>

namespace Tavik {

/// How package paths are written to the configuration file.
enum TPathSaveType : std::uint8_t {
    stFix,           ///< as held in memory
    stRelativeToApp, ///< relative to the folder of the host executable
    stRelativeToIni, ///< relative to the folder of IniFileName
};

// ServerInstanceCount, the number of server instances under construction or alive, is
// declared with the registry's other public names (core/Registry.h).

/// The message of the refusal of a second server.
TAVIK_API extern const char* const SMoreThanOneServer;

/// The host's component, exactly one per process: it is the process-wide Server, loads
/// plug-in packages into named groups, unloads them, and unloads all when it goes.
class TAVIK_API TDynBPLServer : public TDynBPLBase {
public:
    /// Creates the server and makes it the process-wide Server.
    /// @throws Exception "More than one Instance of TDynBPLServer\r\nper Application not allowed."
    /// when another server exists and this one is not in design state (a design-state duplicate
    /// is admitted after a warning box); EPackageError when the registry belongs to another thread.
    explicit TDynBPLServer(TComponent* owner);
    /// Outside design state unloads every package, the last registered first, then clears
    /// Server (one whose code is running is left loaded, its refusal reported). Errors of single unloads go
    /// to the application's error report. Destroyed on another thread than the registry's, it ends the
    /// process with a message.
    ~TDynBPLServer() override;

    /// Loads a package into `group` ("Packages" when empty).
    /// @throws what InternalLoadCustomPackage raises (EPackageLoadError for a duplicate).
    PPackageRec LoadCustomPackage(const std::string& fileName, const std::string& group);
    /// The record of `fileName` (letter case ignored, names compared literally), or nullptr.
    PPackageRec GetPackage(const std::string& fileName) const;
    // Each unload below is InternalUnloadCustomPackage: from code of the package itself, inside
    // a service call, notification, command or event, it takes place once the outermost of
    // those calls has returned; from the package's own callbacks it is refused.

    /// Unloads the first record of that module handle; nothing when none has it (0 matches none).
    /// @throws what the unload raises.
    void UnloadCustomPackage(HMODULE handle);
    /// Unloads the first record of that file name; nothing when none has it.
    /// @throws what the unload raises.
    void UnloadCustomPackage(const std::string& fileName);
    /// Unloads that very record; nothing when it is not in Packages.
    /// @throws what the unload raises.
    void UnloadCustomPackage(PPackageRec record);
    /// Unloads every registered package, the last first. Called from a package's handler,
    /// the others go at once and the packages whose code is on the stack once the outermost
    /// call into handlers has returned.
    /// @throws what an unload raises (the packages before it in the loop are unloaded).
    void UnloadAllPackages();
    /// Runs the modal "Module List" dialog over the groups and packages; needs a QApplication.
    /// @throws Exception when no QApplication exists; the form is freed whatever happens.
    void ConfigDialog();

    // Configuration file and path policy.

    /// Restores DialogBounds, PackagePath and Groups from the file IniFileName and loads the
    /// packages of every group, group by group in the order of "Tavik Groups" and each group in
    /// the order of its section "Tavik_<group>". Without groups in the file Groups becomes the
    /// one group "Packages". A missing file, or an empty IniFileName, gives the defaults and loads
    /// nothing. Nothing is unloaded first.
    /// A package that fails to load (already loaded, not loadable, its start-up raised) is reported
    /// with ShowMessage and loading goes on with the next one.
    /// @throws EInOutError when the file exists but cannot be read (nothing has changed then).
    void LoadFromIniFile();
    /// Stores DialogBounds, PackagePath, Groups and, for each group, the packages of that group
    /// (in the order of Packages, paths in stored form by RelPath, descriptions as values) in the
    /// file IniFileName; other sections, keys and comments of the file stay. Group names that
    /// differ in letter case alone share one key and one section, under the first spelling. The
    /// new content replaces the file atomically: afterwards it holds either its old or its whole
    /// new content. An empty IniFileName writes nothing.
    /// @throws EInOutError, with the file unchanged, when a group name or a package path cannot
    /// be stored without breaking the file (a line break, "]" in a group name, a name or path
    /// beginning with "[" or ";"), when PackagePath holds a line break, or when the file cannot
    /// be read or written. A line break in a description is stored as a blank.
    void SaveToIniFile();
    /// The absolute form of a path in stored form: a relative path is taken against the base
    /// folder of PathSaveType (the folder of the executable, or of IniFileName when it has one),
    /// or against the current directory when there is no base folder or it cannot be made
    /// current; the empty path gives that folder with a trailing separator. The result is what
    /// expanding with the base folder made current gives (its symbolic links resolved), but the
    /// process's current directory is not changed.
    std::string FixPath(const std::string& path) const;
    /// The stored form of an absolute path: relative to the folder of IniFileName
    /// (stRelativeToIni) or of the executable (stRelativeToApp, when IniFileName is not empty),
    /// otherwise the path unchanged.
    std::string RelPath(const std::string& path) const;

    // Configuration.
    TRect DialogBounds;
    TStringList Groups;
    std::string PackagePath;

    // Published properties.
    TPathSaveType PathSaveType() const { return FPathSaveType; }
    void SetPathSaveType(TPathSaveType value) { FPathSaveType = value; }
    const std::string& IniFileName() const { return FIniFileName; }
    void SetIniFileName(const std::string& value) { FIniFileName = value; }

private:
    /// Runs before the base construction: counts the server and refuses a second one
    /// outside design state before any part of it exists.
    static TComponent* AdmitServer(TComponent* owner);

    TPathSaveType FPathSaveType = stFix;
    std::string FIniFileName;
};

} // namespace Tavik
