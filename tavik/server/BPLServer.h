#pragma once

/// \file
/// The server component of a host: it loads and unloads packages and keeps the configuration file.

#include <tavik/core/BPLBase.h>
#include <tavik/platform/base/Rect.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packagefiles/PackageDeclarations.h>
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packagefiles/PackageMetadata.h>
#include <tavik/platform/trust/PackageTrust.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik {

class TFileTrustCache;
struct TLoadFailureSummary;

/// How package paths are written to the configuration file.
enum TPathSaveType : std::uint8_t {
    stFix,           ///< as held in memory
    stRelativeToApp, ///< relative to the folder of the host executable
    stRelativeToIni, ///< relative to the folder of IniFileName
};

/// A package of the configuration that LoadFromIniFile could not load (a file that is
/// missing or no package, a start-up that raised). The configuration keeps it, in its group
/// and at its place there, until the user removes it, so that a save does not lose it.
struct TNotLoadedPackage {
    /// The key as the file held it: the path in stored form.
    std::string ConfiguredName;
    /// The file the load tried: FixPath of ConfiguredName.
    std::string FileName;
    /// The group whose section listed it.
    std::string Group;
    /// Its place among the entries of its group, loaded or not, 0 first: it stands before
    /// the group's entry that holds this place now, or last when the group has fewer.
    int Position = 0;
    /// Why it is not loaded: the message of the load's error, or SwitchedOffMessage.
    std::string Reason;
    /// The value the file held for it, the description the package had when it was saved.
    std::string Description;
    /// Skipped because the host stopped while loading it, at the last start or an earlier
    /// one: SaveToIniFile marks it in the section "Tavik Skipped_<group>", so that later loads
    /// skip it too, until it is loaded again and the entry goes. Until a save, the journal's
    /// list of skipped packages keeps it skipped; a requirement on it fails.
    bool HostStopped = false;
    /// Switched off by the user (SwitchPackageOff, or the mark "switched off" of the section
    /// "Tavik Off_<group>" that SaveToIniFile writes for it): it stays in the configuration,
    /// in its group and at its place, and no load brings it back until SwitchPackageOn. Reason
    /// is then SwitchedOffMessage.
    bool SwitchedOff = false;
};

/// How LoadFromIniFile reports the packages it could not load.
enum TLoadFailureReport : std::uint8_t {
    lrEachFailure, ///< one message box per failure, as it happens
    lrSummary,     ///< one window after the last package that lists every failure (ShowLoadFailures)
};

/// A package of the configuration that loads on first use (its records say Activation
/// on-demand): LoadFromIniFile read its records and declarations and mapped none of its code.
/// Its declared app objects are registered (noRegister reaches every listener) and belong to
/// stand-in clients, one per declared client, that every walk visits where the package's own
/// clients would stand had it loaded at start; each has the ObjectID its real object will
/// compose, and executing one loads the package (ActivatePackage) and executes the real
/// object. A service call made outside every handler whose text matches a declared service
/// loads it before its walk starts. The configuration keeps it, in its group and at its
/// place there, as it keeps a loaded package.
struct TDeclaredPackage {
    /// The key as the file held it: the path in stored form.
    std::string ConfiguredName;
    /// The package file: FixPath of ConfiguredName.
    std::string FileName;
    /// The group whose section listed it.
    std::string Group;
    /// Its place among the entries of its group, loaded or not, 0 first (as
    /// TNotLoadedPackage::Position).
    int Position = 0;
    /// The description its records hold.
    std::string Description;
    /// What it declares: its clients, their services and app objects.
    TPackageDeclarations Declarations;
};

/// Which packages of the configuration load at start.
enum TActivationPolicy : std::uint8_t {
    apFromPackage, ///< each as its records say: at start, or on first use (TDeclaredPackage)
    apAllAtStart,  ///< every package at start, whatever its records say
};

/// What unloading a package does about the loaded packages that need it.
enum TDependantsPolicy : std::uint8_t {
    dpRefuse,      ///< the unload is refused, naming them
    dpUnloadFirst, ///< they are unloaded first, each before the packages it needs
};

// ServerInstanceCount, the number of server instances under construction or alive, is
// declared with the registry's other public names (core/Registry.h).

/// The message of the refusal of a second server.
TAVIK_API extern const char* const SMoreThanOneServer;

namespace Detail {
struct TServerAccess;
struct TDeclaredState;
} // namespace Detail

/// The host's component, exactly one per process: it is the process-wide Server, loads
/// plug-in packages into named groups, unloads them, and unloads all when it goes.
class TAVIK_API TDynBPLServer : public TDynBPLBase {
public:
    /// Creates the server and makes it the process-wide Server.
    /// @throws Exception "More than one Instance of TDynBPLServer\r\nper Application not allowed."
    /// when another server exists and this one is not in design state (a design-state duplicate
    /// is admitted after a warning box); EPackageError when the registry belongs to another thread.
    explicit TDynBPLServer(TComponent* owner);
    /// Withdraws the declared objects of DeclaredPackages (nothing stays declared), then,
    /// outside design state, unloads every package, the last registered first (a package before
    /// the packages it needs), then clears
    /// Server (one whose code is running is left loaded, its refusal reported). Errors of single unloads go
    /// to the application's error report. Destroyed on another thread than the registry's, it ends the
    /// process with a message.
    ~TDynBPLServer() override;

    /// Loads a package into `group` ("Packages" when empty), if PackageTrust accepts its file (and
    /// the files of the packages it requires). A package whose records require
    /// others (TPackageInfo::Metadata) first gets each required package that is not loaded
    /// yet, depth first and into the same group: the file `<name>.bpl` in the folder of the
    /// package that requires it, else in the first folder of PackageSearchPath that holds it;
    /// a loaded package of that name (file name without folder and ".bpl", letter case
    /// ignored) satisfies the requirement when its version is at least the one required.
    /// The packages loaded so are marked with RequiredBy and the package's Needs lists what
    /// satisfies it. A file loaded only for a requirement before is, when asked for, kept as
    /// it is, moved into `group` and no longer marked. Once it is loaded, the entries of
    /// NotLoadedPackages for that file name (letter case ignored) go, and the later entries
    /// of their groups move up one place: the file is configured by its record now.
    /// @throws what InternalLoadCustomPackage raises (EPackageLoadError for a duplicate);
    /// EPackageError "Cannot load package <file>: <chain>" before any code of the package
    /// runs when a requirement cannot be satisfied: no such file ("Reports.bpl requires
    /// Charts>=2.0; no Charts.bpl in <folders>"), a version too low ("...; Charts.bpl is
    /// 1.4.0"), a cycle ("Reports -> Charts -> Reports"), or a required package whose own
    /// load fails ("...; its load failed: <its error>"), or a required package that is
    /// switched off ("...; <file> is switched off; it loads again when it is switched on") or
    /// skipped since it killed a start. The packages loaded for it are
    /// unloaded again, the last first. NotLoadedPackages stays as it was then.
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
    /// An activated package (ActivatePackage) that these unloads unload becomes an entry of
    /// DeclaredPackages again, at its place, with its declared objects registered.
    /// Unloads that very record as above; with dpUnloadFirst the packages that need it
    /// (GetDependants) go first. Each of these unloads, like the ones above, also unloads
    /// the packages that were loaded only for requirements of the package unloaded
    /// (RequiredBy set) once no loaded package needs them any more.
    /// @throws what an unload raises (EPackageError naming the packages that need it, with
    /// dpRefuse); the packages unloaded before it stay unloaded.
    void UnloadCustomPackage(PPackageRec record, TDependantsPolicy dependants);
    /// Loads the declared package `fileName` (an entry of DeclaredPackages, letter case
    /// ignored) now, guarded by the start-up journal as a load at start is, with its
    /// requirements: it takes the place in Packages that a load at start would have given it,
    /// and its own app objects take over from the declared ones, which withdraw (a declared
    /// one the package does not register is reported on the application's error report). The
    /// entry leaves DeclaredPackages. Returns the record; nullptr when `fileName` is not
    /// declared or the caller is a handler (nothing loads inside a walk; the trace says so).
    /// @throws EPackageError "Cannot activate package <file>: <reason>" when the load fails:
    /// the package then is one of NotLoadedPackages with that reason, at its place, and its
    /// declared objects stay registered, disabled, with the reason as their Text.
    PPackageRec ActivatePackage(const std::string& fileName);
    /// Takes the entry DeclaredPackages[index] out of the configuration without loading it:
    /// its declared objects withdraw (every listener hears of it, as at an unload), its
    /// stand-ins leave the walks, and the later entries of its group, loaded or not, move up
    /// one place. A save no longer lists it.
    /// @throws EListError for an index out of range (nothing changes).
    void RemoveDeclaredPackage(int index);
    /// The packages of `folder` as ListPackageFolder lists them, without loading any, with
    /// the cache PackageCacheFileName.
    /// @throws EInOutError naming the folder when it cannot be listed.
    std::vector<TDiscoveredPackage> ListPackages(const std::string& folder) const;
    /// The cache file of ListPackages, beside the configuration: IniFileName with the extension
    /// ".pkgcache"; empty, and no cache used, when IniFileName is empty.
    std::string PackageCacheFileName() const;
    /// Switches the loaded package `record` off: unloads it now (as UnloadCustomPackage does,
    /// with the packages loaded only for its requirements that nothing needs any more) and
    /// keeps it in the configuration as an entry of NotLoadedPackages with SwitchedOff set,
    /// Reason SwitchedOffMessage, RelPath of its file name as ConfiguredName, its description, in its
    /// group and at the place it held there. With dpUnloadFirst the loaded packages that need
    /// it (GetDependants) are switched off first, each so, in that order; with dpRefuse their
    /// presence refuses the switch before anything is unloaded. A package loaded only for a
    /// requirement (RequiredBy set) is no entry of the configuration and cannot be switched
    /// off. SaveToIniFile marks the entry in "Tavik Off_<group>", so that LoadFromIniFile
    /// leaves it unloaded.
    /// Each unload is UnloadCustomPackage's: from code of the package inside calls into
    /// handlers it takes place once the outermost of them has returned, the entry made at once.
    /// @throws EPackageError "Cannot switch off package <file>: <names> need(s) it (switch off
    /// the packages that need it first)" with dpRefuse, naming the loaded packages that need
    /// it; EPackageError when `record` is not a loaded package of Packages or was loaded only
    /// for a requirement; what an unload raises (the packages switched off before it stay
    /// switched off, each with its entry; a package whose finalisation raised is gone and has
    /// its entry too).
    void SwitchPackageOff(PPackageRec record, TDependantsPolicy dependants = dpRefuse);
    /// Switches the entry NotLoadedPackages[notLoadedIndex] on: loads its FileName into its
    /// group as LoadCustomPackage does (with its requirements, and dropping the entries of
    /// NotLoadedPackages for that file), puts the record at the entry's place among the
    /// entries of its group (Packages is reordered so, and AdjustClientIDs follows), drops the
    /// entry and returns the record. Any entry can be switched on, switched off or not.
    /// @throws EListError for an index out of range (nothing changes); what the load raises,
    /// after the entry stays where it was with SwitchedOff cleared and the error's message as
    /// Reason.
    PPackageRec SwitchPackageOn(int notLoadedIndex);
    /// The activation chosen for the entry of `fileName` (an absolute file name as in
    /// Packages and NotLoadedPackages, letter case ignored) in `group` (compared exactly):
    /// the mark of the section "Tavik Activation_<group>", read by LoadFromIniFile and
    /// written by SaveToIniFile for each entry it writes; nullopt when there is none, and
    /// the package's own metadata decides.
    std::optional<TPackageActivation> EntryActivation(const std::string& group,
                                                      const std::string& fileName) const;
    /// Sets (nullopt: removes) the activation mark of the entry of `fileName` in `group`.
    /// It is kept until LoadFromIniFile reads the file again, whatever becomes of the entry;
    /// a save writes it only while the group has an entry of that file.
    void SetEntryActivation(const std::string& group, const std::string& fileName,
                            std::optional<TPackageActivation> activation);
    /// The loaded packages that need `record`, directly or through others, in the order in
    /// which dpUnloadFirst unloads them; empty when none does.
    std::vector<PPackageRec> GetDependants(PPackageRec record) const;
    /// Unloads every registered package, the last first, except that a package goes before
    /// the packages it needs; NotLoadedPackages stays. Called from a package's
    /// handler, the others go at once and the packages whose code is on the stack once the outermost call
    /// into handlers has returned.
    /// @throws what an unload raises (the packages before it in the loop are unloaded).
    void UnloadAllPackages();
    /// Raises the process's soft limit of open descriptors (RLIMIT_NOFILE) to its hard limit,
    /// for a host that loads many packages: each loaded package holds one descriptor open (with
    /// the usual soft limit of 1,024 no host loads 1,000). The library never raises the limit by
    /// itself: a host that waits on descriptors with select() cannot handle one above 1,023, so
    /// only a host that knows it does not may call this, best once at its start. Returns the
    /// soft limit in force afterwards (nothing changes when it is at the hard limit already).
    /// @throws Exception naming the limit and the system's reason when it cannot be read or set.
    static unsigned long long RaiseDescriptorLimit();
    /// Runs the modal "Module List" dialog over the groups and packages; needs a QApplication.
    /// @throws Exception when no QApplication exists; the form is freed whatever happens.
    void ConfigDialog();

    // Configuration file and path policy.

    /// Restores DialogBounds, PackagePath and Groups from the file IniFileName and loads the
    /// packages of every group, group by group in the order of "Tavik Groups" and each group in
    /// the order of its section "Tavik_<group>". Without groups in the file Groups becomes the
    /// one group "Packages". A missing file, or an empty IniFileName, gives the defaults and loads
    /// nothing. Nothing is unloaded first. Listed paths are made absolute as FixPath makes them,
    /// against the base folder as it was resolved when the load began.
    /// A package that fails to load (already loaded, not loadable, its start-up raised) is reported
    /// and loading goes on with the next one: with lrEachFailure (LoadFailureReport) at once
    /// with ShowMessage, with lrSummary after the last package, all in one ShowLoadFailures
    /// with StartupGuardProblems beside them; when the user asks for it there, ConfigDialog
    /// runs then (its errors go to the error report). Without a failure no summary shows.
    /// While a package loads, the file IniFileName + ".loading" names it (the start-up journal); when
    /// the host died during the last load, the package it names is skipped, reported
    /// ("<file> was not loaded: the host stopped while loading it last time") and kept among
    /// NotLoadedPackages with that reason and HostStopped set. Every package that killed a
    /// start stays skipped: the file IniFileName + ".skipped" lists those that no save has
    /// marked yet, and a package that the file marks as skipped (below), which the save does
    /// for such entries, is skipped too; both without a message box (StillSkippedMessage is
    /// their reason), unless the package is loaded already. A skipped file is skipped in every
    /// group that lists it. A package whose requirement is such a skipped package fails to
    /// load, the message naming the skip. Loading a skipped package with LoadCustomPackage
    /// ends its skip. The journal and the list count only when they belong to the user the
    /// process runs as and no one else can write them; what keeps the guard from working is
    /// in StartupGuardProblems.
    /// A package whose records say that it loads on first use is not loaded, unless
    /// ActivationPolicy is apAllAtStart or its entry's activation mark says "at-start"
    /// (EntryActivation; the mark "on-demand" never makes a package wait whose records say
    /// that it loads at start): none of its code is mapped, and it becomes an entry of DeclaredPackages at
    /// its place (see TDeclaredPackage); DeclaredPackages is replaced by the declarations of
    /// this read (the declared objects of the earlier ones withdraw).
    /// Marks of an entry: each is a key of a section named for the mark and the group, exactly
    /// the entry's key in "Tavik_<group>", with a fixed value: "Tavik Skipped_<group>" with
    /// "the host stopped while loading it" (skipped, as above), "Tavik Off_<group>" with
    /// "switched off" (the entry is not loaded: an entry of NotLoadedPackages with SwitchedOff
    /// set and SwitchedOffMessage as its reason, without a message box, unless its file is
    /// loaded already), "Tavik Activation_<group>" with "on-demand" or "at-start"
    /// (EntryActivation). Section names are matched as group sections are, letter case
    /// ignored. A key that is no entry of its group, and any other value, marks nothing. The
    /// group-less section "Tavik Skipped" that earlier releases wrote (keyed by the stored
    /// path) still marks as skipped every entry of every group with that key.
    /// NotLoadedPackages is replaced by the failures of this read, in file order: each key
    /// that did not load, with its group, its place in the group and the error's message (or
    /// SwitchedOffMessage for a switched-off one).
    /// A key that the registry refuses because its file is loaded already is such a failure
    /// too (the same file in a second group or twice in one, or another name of a loaded
    /// file), except for the record of a package loaded before this read, which stands for
    /// the first key of its own group that names its file. A second call thus forgets the
    /// failures of the first one that its file no longer lists or that load now, and records
    /// again those that still fail.
    /// @throws EInOutError when the file exists but cannot be read (nothing has changed then).
    void LoadFromIniFile();
    /// Stores DialogBounds, PackagePath, Groups and, for each group, the packages of that group
    /// (in the order of Packages, paths in stored form by RelPath, descriptions as values) in the
    /// file IniFileName, with the group's NotLoadedPackages and DeclaredPackages each at its
    /// Position among them (a declared one under its ConfiguredName's rules as a not-loaded one): its
    /// key is RelPath of its FileName as for a loaded package, or its ConfiguredName when that
    /// form cannot be a key of the file, is a key of its section already (letter case
    /// ignored) or FileName is empty, and its value its Description; an entry whose key is
    /// still one of its section's is left out, since the file cannot tell the two apart.
    /// A file that was read without failures is thus written as before, and one with failures
    /// keeps their lines in place. Entries of groups not in Groups are left out, loaded or not;
    /// other sections, keys and comments of the file stay. Group names that
    /// differ in letter case alone share one key and one section, under the first spelling. The
    /// new content replaces the file atomically: afterwards it holds either its old or its whole
    /// new content. An empty IniFileName writes nothing.
    /// The marks of the entries (see LoadFromIniFile) are written anew after the group
    /// sections, group by group, under the key each entry was written with: "Tavik
    /// Skipped_<group>" for each entry whose HostStopped is set, "Tavik Off_<group>" for each
    /// whose SwitchedOff is set, "Tavik Activation_<group>" for each with an EntryActivation;
    /// a mark section without keys is erased, and so is the group-less section "Tavik
    /// Skipped" of earlier releases. Once the file is written, the start-up journal's list of
    /// skipped packages (IniFileName + ".skipped") goes.
    /// @throws EInOutError, with the file unchanged, when a group name or a package path cannot
    /// be stored without breaking the file (a line break, "]" in a group name, a name or path
    /// beginning with "[" or ";", a not-loaded entry without a name), when PackagePath holds a
    /// line break, or when the file cannot be read or written. A line break in a description
    /// is stored as a blank.
    void SaveToIniFile();
    /// The absolute form of a path in stored form: a relative path is taken against the base
    /// folder of PathSaveType (the folder of the executable, or of IniFileName when it is not
    /// empty: for a name without a folder, the current directory, where the file is found),
    /// or against the current directory when there is no base folder or it cannot be made
    /// current; the empty path gives that folder with a trailing separator. The result is what
    /// expanding with the base folder made current gives (its symbolic links resolved), but the
    /// process's current directory is not changed.
    std::string FixPath(const std::string& path) const;
    /// The stored form of an absolute path: relative to the folder of IniFileName
    /// (stRelativeToIni; for a name without a folder the current directory, where the file
    /// is found, as FixPath takes it) or of the executable (stRelativeToApp), when IniFileName
    /// is not empty; otherwise the path unchanged.
    std::string RelPath(const std::string& path) const;

    // Configuration.
    /// Where the "Module List" dialog stood when it was last closed (frame position, form
    /// size); the dialog opens there when Left is above 0. Saved as Left, Top, Right and
    /// Bottom of the section "Tavik ConfigDialog".
    TRect DialogBounds;
    /// The configuration groups in their order, one tab of the dialog each; saved as the keys
    /// of the section "Tavik Groups".
    TStringList Groups;
    /// The folder the dialog's file dialog opens in (the folder of the files added last), as
    /// an absolute path; saved as PackagePath in stored form (RelPath).
    std::string PackagePath;
    /// Folders in which a required package is looked for when the folder of the package
    /// that requires it does not hold it, in order.
    std::vector<std::string> PackageSearchPath;
    /// The configured packages that are not loaded, in the order LoadFromIniFile met them,
    /// then those switched off since (SwitchPackageOff), in that order; the "Module List"
    /// dialog shows them in their groups and lets the user remove them.
    std::vector<TNotLoadedPackage> NotLoadedPackages;
    /// The configured packages that load on first use and are not loaded yet, in the order
    /// LoadFromIniFile met them; SaveToIniFile writes each at its place in its group. Hosts
    /// read it; the server keeps it (ActivatePackage, unloads).
    std::vector<TDeclaredPackage> DeclaredPackages;
    /// What kept the start-up guard from working at the last LoadFromIniFile, one line each
    /// naming the file and why (a folder that takes no journal, something else at its name,
    /// a file of another user or one that others can write, another process loading the same
    /// configuration); empty when it worked. Written to the package trace too, and never
    /// shown in a box: a host shows it with its report of NotLoadedPackages.
    std::vector<std::string> StartupGuardProblems;

    // Published properties.
    /// How package paths are stored in the configuration file (RelPath) and read back
    /// (FixPath); stFix unless set.
    TPathSaveType PathSaveType() const { return FPathSaveType; }
    /// Sets how package paths are stored; paths already in memory stay as they are.
    void SetPathSaveType(TPathSaveType value) { FPathSaveType = value; }
    /// The configuration file that LoadFromIniFile reads and SaveToIniFile writes; empty
    /// (the default): none, both do nothing.
    const std::string& IniFileName() const { return FIniFileName; }
    /// Sets the configuration file; nothing is read or written until LoadFromIniFile or
    /// SaveToIniFile.
    void SetIniFileName(const std::string& value) { FIniFileName = value; }
    /// Which package files the server's loads accept (LoadCustomPackage, LoadFromIniFile and
    /// so the dialog's Add): ptSafeFiles, the default, refuses a file that others than root
    /// and the user the process runs as own or can change, or that lies in a folder they own
    /// or can write (the rule of the guide's page on packages that do not load); ptAllFiles
    /// loads it all the same.
    TPackageTrust PackageTrust() const { return FPackageTrust; }
    /// Sets which package files the server's loads accept; loaded packages stay.
    void SetPackageTrust(TPackageTrust value) { FPackageTrust = value; }
    /// How LoadFromIniFile reports the packages it could not load: lrEachFailure (the
    /// default), a message box each, or lrSummary, one window after the last package.
    TLoadFailureReport LoadFailureReport() const { return FLoadFailureReport; }
    /// Sets how LoadFromIniFile reports its failures.
    void SetLoadFailureReport(TLoadFailureReport value) { FLoadFailureReport = value; }

    /// Which packages LoadFromIniFile loads at start: apFromPackage (the default) leaves those
    /// whose records say on-demand declared (DeclaredPackages); apAllAtStart loads every one.
    TActivationPolicy ActivationPolicy() const { return FActivationPolicy; }
    /// Sets the policy of the next LoadFromIniFile; packages declared already stay declared.
    void SetActivationPolicy(TActivationPolicy value) { FActivationPolicy = value; }

    /// Files compared as file names are (letter case ignored).
    using TSkippedFiles = std::unordered_set<std::string, TFoldedHash, TFoldedEqual>;

private:
    friend struct Detail::TServerAccess;

    /// Whether `fileName` is skipped since it killed a start and not loaded again on purpose
    /// since: a requirement never loads it.
    bool SkippedSinceHostStopped(const std::string& fileName) const;
    /// Whether `fileName` is switched off in the configuration: a requirement never loads it.
    bool SwitchedOffByUser(const std::string& fileName) const;

    /// Runs before the base construction: counts the server and refuses a second one
    /// outside design state before any part of it exists.
    static TComponent* AdmitServer(TComponent* owner);
    /// The content SaveToIniFile writes when the file IniFileName holds `current` (its text;
    /// empty for a missing file), built in memory: no file is read or written. SaveToIniFile is
    /// this over the file's content followed by the atomic write.
    /// @throws EInOutError, as SaveToIniFile does, when a group name, a package path or
    /// PackagePath cannot be stored.
    std::string BuildIniText(std::string_view current) const;
    /// LoadFromIniFile up to its report: the file's packages loaded, NotLoadedPackages and
    /// StartupGuardProblems set, and with lrSummary the messages to report in `summary`.
    void LoadListedPackages(TLoadFailureSummary& summary);
    /// LoadCustomPackage without its bookkeeping of NotLoadedPackages: the requirements
    /// first, then the package (BPLServerRequires.cpp).
    PPackageRec LoadWithRequirements(const std::string& fileName, const std::string& group);
    /// Unloads the record at `index`, then the packages loaded only for it that nothing needs now.
    void UnloadRecordAt(int index);
    /// Calls `unload` with the index of every registered record, dependants before what
    /// they need, the last first otherwise.
    void UnloadAllInOrder(const std::function<void(int index)>& unload);

    /// Declares `entry` (an on-demand package the configuration lists): stand-ins of its
    /// declared clients join the walks after the last record of Packages, their app objects
    /// registered, and the entry joins DeclaredPackages. Maps nothing.
    /// @throws what a notification handler raises (the entry is declared all the same).
    void DeclarePackage(TDeclaredPackage entry);
    /// The stand-ins of `fileName`'s declared clients withdrawn: their app objects
    /// unregistered, the clients out of the walks and freed once no handler runs.
    void WithdrawStandIns(const std::string& fileName) noexcept;
    /// Starts (`batching`) or ends a batch of declarations: in a batch DeclarePackage keeps
    /// the objects unannounced, and its end registers them all, their handlers' errors going
    /// to the application's error report.
    void AnnounceDeclared(bool batching) noexcept;
    /// Frees the withdrawn stand-ins when no handler runs.
    void FreeWithdrawn() noexcept;
    /// Withdraws every stand-in and empties DeclaredPackages; the activated packages keep
    /// their declarations for their unload.
    void WithdrawAllStandIns() noexcept;
    /// Withdraws and frees every stand-in and empties DeclaredPackages: nothing stays declared.
    void FreeDeclared() noexcept;
    /// The unload of the record at `index` followed by its return to DeclaredPackages when
    /// it was activated from there.
    void UnloadDeclaredAware(int index);
    /// ActivatePackage of DeclaredPackages[index] without the handler check.
    PPackageRec ActivateDeclared(std::size_t index);
    /// Withdraws the stand-ins and drops the DeclaredPackages entries of the files of the
    /// records at [first, end of Packages), which loaded now by other ways than activation.
    void SettleDeclared(int first) noexcept;
    /// Executes the real object `id` of the declared package `fileName`, activating it
    /// first: the execute handler of every declared app object.
    void ExecuteDeclared(const std::string& fileName, const std::string& id);
    /// The service hook of the registry: activates the declared packages whose services
    /// match `serviceText`, reporting failures.
    static void ActivateForCall(const std::string& serviceText);

    TActivationPolicy FActivationPolicy = apFromPackage;
    /// The file LoadFromIniFile opened to read its records, which the load of that name
    /// takes instead of opening it again; nullptr between such loads.
    TOpenedPackage* FPreopened = nullptr;
    /// The stand-ins and what the activated packages were declared as; nullptr until the
    /// first declaration.
    Detail::TDeclaredState* FDeclared = nullptr;
    TPathSaveType FPathSaveType = stFix;
    std::string FIniFileName;
    TPackageTrust FPackageTrust = ptSafeFiles;
    TLoadFailureReport FLoadFailureReport = lrEachFailure;
    /// The verdicts on folders of the batch of loads under way (LoadFromIniFile, or one
    /// LoadCustomPackage with the loads its packages make meanwhile); nullptr between them.
    TFileTrustCache* FBatchCache = nullptr;
    /// The files skipped since they killed a start while LoadFromIniFile runs; nullptr
    /// between its calls, when NotLoadedPackages says which they are.
    const TSkippedFiles* FSkippedFiles = nullptr;
    /// The files marked as switched off while LoadFromIniFile runs; nullptr between its calls.
    const TSkippedFiles* FSwitchedOffFiles = nullptr;
    /// The entries' activation marks: group (exact) to file name (letter case ignored).
    std::unordered_map<std::string,
                       std::unordered_map<std::string, TPackageActivation, TFoldedHash, TFoldedEqual>>
        FEntryActivations;
};

} // namespace Tavik
