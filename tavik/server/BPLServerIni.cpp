// The server's configuration file and its path policy.
#include <tavik/server/BPLServer.h>

#include <tavik/core/Requirements_i.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packages/PackageLoad_i.h>
#include <tavik/server/BPLServer_i.h>
#include <tavik/server/StartupJournal_i.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavik {

namespace {

const char* const SConfigSection = "Tavik ConfigDialog";
const char* const SGroupsSection = "Tavik Groups";
const char* const SGroupSectionPrefix = "Tavik_";
const char* const SDefaultGroup = "Packages";
// The group-less section of skip marks that earlier releases wrote, keyed by stored path:
// still read as a skip mark of every entry with that key, erased by every save.
const char* const SOldSkippedSection = "Tavik Skipped";

// Every mark of an entry of the file follows one rule: a key of the section named by the
// mark's prefix and the group, exactly the entry's key in the group's section, with the
// mark's value. The group sections keep listing every entry for any reader; readers that know
// no marks skip these sections. Rows of one section are neighbours; a value no row gives marks
// nothing.
struct TMarkKind {
    std::string_view SectionPrefix;
    std::string_view Value;
    Detail::TMarkMeaning Meaning;
};

constexpr TMarkKind MarkKinds[] = {
    {"Tavik Skipped_", "the host stopped while loading it", Detail::mmHostStopped},
    {"Tavik Off_", "switched off", Detail::mmSwitchedOff},
    {"Tavik Activation_", "on-demand", Detail::mmOnDemand},
    {"Tavik Activation_", "at-start", Detail::mmAtStart},
};
constexpr std::size_t MarkKindCount = std::size(MarkKinds);

// The row of MarkKinds that says `meaning`.
constexpr std::size_t MarkKindOf(Detail::TMarkMeaning meaning) {
    std::size_t kind = 0;
    while (MarkKinds[kind].Meaning != meaning)
        ++kind;
    return kind;
}

// The rows that begin the sections of marks, one each, in table order.
std::vector<std::size_t> MarkSectionRows() {
    std::vector<std::size_t> rows;
    for (std::size_t kind = 0; kind < MarkKindCount; ++kind)
        if (kind == 0 || MarkKinds[kind].SectionPrefix != MarkKinds[kind - 1].SectionPrefix)
            rows.push_back(kind);
    return rows;
}

// Reads the keys of `section` of `ini` whose values are marks of the rows with `prefix` into
// `marks`.
void ReadMarkSection(const TMemIniFile& ini, const std::string& section, std::string_view prefix,
                     std::unordered_map<std::string, Detail::TEntryMarks, TFoldedHash, TFoldedEqual>& marks) {
    if (!ini.SectionExists(section))
        return;
    TStringList keys;
    ini.ReadSection(section, keys);
    for (int k = 0; k < keys.Count(); ++k) {
        if (keys[k].empty())
            continue;
        const std::string value = ini.ReadString(section, keys[k], "");
        for (const TMarkKind& kind : MarkKinds)
            if (kind.SectionPrefix == prefix && kind.Value == value)
                marks[keys[k]].Mark(kind.Meaning);
    }
}

bool IsIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The first character of a name as the file object stores it (without its
// leading blanks), or 0 for a name of blanks only.
char FirstStoredChar(std::string_view name) {
    for (const char c : name)
        if (!IsIniBlank(c))
            return c;
    return 0;
}

// Why `key` cannot be a key line of the file: a later read would see another
// section or a comment there. Empty when it can.
std::string WhyNoKey(std::string_view key) {
    if (HasLineBreak(key))
        return "holds a line break";
    const char first = FirstStoredChar(key);
    if (first == '[' || first == ';')
        return std::string("begins with \"") + first + "\"";
    return {};
}

// Why group `name` cannot be stored: it is a key of "Tavik Groups" and part of
// the name of its own section.
std::string WhyNoGroup(std::string_view name) {
    std::string why = WhyNoKey(name);
    if (why.empty() && name.find(']') != std::string_view::npos)
        why = "holds \"]\"";
    return why;
}

// The description is only shown to a reader of the file and never read back:
// a line break in it becomes a blank rather than refusing the whole save.
std::string WithoutLineBreaks(std::string text) {
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// Whole-string hashing for look-ups by std::string_view without a copy.
struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// One entry of a group section as the save writes it: the stored path and the description.
using TStoredEntry = std::pair<std::string_view, std::string_view>;

// One mark a save writes: the entry's key and the row of MarkKinds.
using TStoredMark = std::pair<std::string_view, std::size_t>;

// One group as the file stores it, with its packages and their marks.
struct TStoredGroup {
    std::string Name;
    std::vector<TStoredEntry> Entries;
    std::vector<TStoredMark> Marks;
};

// The stored paths of a save, in blocks that never move: an entry's key is a view into one,
// so that a key costs no allocation of its own.
class TKeyStore {
public:
    std::string_view Add(std::string_view folder, std::string_view name) {
        const std::size_t size = folder.size() + name.size();
        if (FBlocks.empty() || FBlocks.back().capacity() - FBlocks.back().size() < size)
            FBlocks.emplace_back().reserve(std::max<std::size_t>(size, std::size_t{64} * 1024));
        std::string& block = FBlocks.back();
        const std::size_t at = block.size();
        block += folder;
        block += name;
        return {block.data() + at, size};
    }

private:
    std::deque<std::string> FBlocks;
};

// Group names (exact spelling) to their slots: open addressing in one array sized once for
// the groups, hashed eight bytes at a time, so that a record's look-up is a few word steps.
class TGroupSlots {
public:
    static constexpr std::size_t None = static_cast<std::size_t>(-1);

    explicit TGroupSlots(std::size_t expected) {
        std::size_t size = 16;
        while (size < 2 * expected)
            size *= 2;
        FTable.assign(size, {});
    }
    // Keeps the slot a name was given first.
    void Add(std::string_view name, std::size_t slot) {
        TEntry& entry = FTable[Find(name, Hash(name))];
        if (entry.Slot == None)
            entry = {name, slot};
    }
    std::size_t SlotOf(std::string_view name) const { return FTable[Find(name, Hash(name))].Slot; }

private:
    struct TEntry {
        std::string_view Name;
        std::size_t Slot = None;
    };
    static std::uint64_t Hash(std::string_view text) {
        return WordHash64(text, [](std::uint64_t word) { return word; });
    }
    std::size_t Find(std::string_view name, std::uint64_t hash) const {
        const std::size_t mask = FTable.size() - 1;
        std::size_t at = hash & mask;
        while (FTable[at].Slot != None && FTable[at].Name != name)
            at = (at + 1) & mask;
        return at;
    }

    std::vector<TEntry> FTable;
};

// The folder that making `folder` current would give, as GetCurrentDir would then
// report it; empty when `folder` cannot be made current. The symbolic links and
// ".." steps of `folder` are resolved on the disk, as changing into it resolves
// them, so expanding against the result gives what expanding inside the folder gives.
std::string FolderMadeCurrent(const std::string& folder) {
    if (folder.empty())
        return {};
    std::error_code ec;
    const std::filesystem::path resolved = std::filesystem::canonical(folder, ec);
    if (ec || !std::filesystem::is_directory(resolved, ec) || ec)
        return {};
    if (::access(resolved.c_str(), X_OK) != 0)
        return {};
    return resolved.string();
}

// ExpandFileName of `path` as if `current` (absolute, or empty for the process's
// own current directory) were the current directory.
std::string ExpandIn(const std::string& current, const std::string& path) {
    if (current.empty() || (!path.empty() && path.front() == PathDelim))
        return ExpandFileName(path);
    return ExpandFileName(current + PathDelim + path);
}

// What became of one key of the file.
struct TListedLoad {
    bool Loaded = false;      // loaded now
    std::string Failure;      // the error's message when it did not load and was not loaded before
    bool HostStopped = false; // skipped because the host stopped while loading it
};

// The files skipped since they killed a start: the journal's list and the keys that the
// section SSkippedSection marks, made absolute as the group keys are.
using TSkippedFiles = TDynBPLServer::TSkippedFiles;

// Makes `files` the server's skipped files for the length of a scope.
class TSkippingScope {
public:
    TSkippingScope(const TSkippedFiles*& slot, const TSkippedFiles& files) : FSlot(slot), FPrevious(slot) {
        FSlot = &files;
    }
    ~TSkippingScope() { FSlot = FPrevious; }
    TSkippingScope(const TSkippingScope&) = delete;
    TSkippingScope& operator=(const TSkippingScope&) = delete;

private:
    const TSkippedFiles*& FSlot;
    const TSkippedFiles* FPrevious;
};

// The records that stand for an entry of the file read now: each record stands for one
// entry at most, the one that loaded it or, for a record loaded before the read, the first of
// its group that names its file.
using TClaimedRecords = std::unordered_set<PPackageRec>;

// Loads one package of the file, reporting its failure instead of passing it on. A package
// that is loaded already is no failure to keep when its record can stand for the entry (see
// TClaimedRecords); any other entry the registry refuses as loaded already (a second entry
// of the file, in its group or another, or another name of the same file) is a failure, kept
// with the registry's message, so that a save writes it back. The one whose load the host did
// not survive last time is skipped and reported; one skipped since an earlier start (the
// journal's list, or the file's marks) is skipped quietly, as its report came when the
// journal found it.
// `report` is given each message the user is to see, as the server's LoadFailureReport says.
TListedLoad LoadListedPackage(TDynBPLServer& server, const std::string& fileName, const std::string& group,
                              TStartupJournal& journal, const TSkippedFiles& skipped,
                              TClaimedRecords& claimed,
                              const std::function<void(const std::string&)>& report) {
    if (!skipped.empty() && skipped.contains(fileName) && server.GetPackage(fileName) == nullptr) {
        if (!AnsiSameText(fileName, journal.Stopped()))
            return {false, StillSkippedMessage(fileName), true};
        std::string failure = StoppedWhileLoadingMessage(fileName);
        report(failure);
        return {false, std::move(failure), true};
    }
    journal.Enter(fileName);
    std::string failure;
    try {
        // A listed name the system cannot open is refused before the registry makes a record for it.
        if (const std::string why = WhyNoSystemFileName(fileName); !why.empty())
            throw EPackageError("Cannot load package " + QuotedForMessage(fileName) + ": " + why);
        claimed.insert(server.LoadCustomPackage(fileName, group));
        return {true, {}};
    } catch (const EPackageLoadError& error) {
        if (const PPackageRec record = server.GetPackage(fileName);
            record != nullptr && record->Group == group && !claimed.contains(record)) {
            claimed.insert(record);
            report(error.Message);
            return {};
        }
        failure = error.Message;
    } catch (const Exception& error) {
        failure = error.Message;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Cannot load package " + fileName + ": it raised an error of unknown type";
    }
    // The message is what the user is shown as the reason the entry is not loaded.
    if (failure.empty())
        failure =
            "Cannot load package " + QuotedForMessage(fileName) + ": it raised an error without a message";
    report(failure);
    return {false, std::move(failure)};
}

// Whether `fileName` is a package that loads on first use and can be declared now (none of
// its code mapped): not loaded, not skipped, its records readable. The file is left open in
// `opened` when its records could be read, so that its load does not read them again; any
// other file goes the way of a load, which reports what is wrong with it.
bool Declarable(const TDynBPLServer& server, const std::string& fileName, const TSkippedFiles& skipped) {
    return !skipped.contains(fileName) && WhyNoSystemFileName(fileName).empty() &&
           server.GetPackage(fileName) == nullptr;
}

// Whether a package with this metadata loads on first use: only one that says so itself, and
// not when its entry's activation mark says "at-start". The mark "on-demand" never makes a
// package wait that its author built to load at start: it may be needed from the start.
bool LoadsOnDemand(const TPackageMetadata& metadata, std::optional<TPackageActivation> mark) {
    return metadata.Activation == paOnDemand && mark != paAtStart;
}

bool OnDemandPackage(const TDynBPLServer& server, const std::string& fileName, const TSkippedFiles& skipped,
                     std::optional<TPackageActivation> mark, std::optional<TOpenedPackage>& opened) {
    if (!Declarable(server, fileName, skipped))
        return false;
    try {
        opened.emplace(fileName);
    } catch (const std::exception&) {
        return false;
    }
    const TPackageInfo& info = opened->Info();
    return server.ActivationPolicy() == apFromPackage && LoadsOnDemand(info.Metadata, mark) &&
           info.InterfaceVersion == LibraryInterfaceVersion();
}

// The declarations of on-demand packages, read through the folder cache `cacheFile` (one
// listing of each folder) when there is one, else from the file.
class TDeclarationReader {
public:
    explicit TDeclarationReader(std::string cacheFile) : FCacheFile(std::move(cacheFile)) {}
    // The records of `fileName` as the listing of its folder found them (the cache's entry when
    // the file has not changed since), or nullptr without a cache or an entry.
    const TPackageInfo* Cached(const std::string& fileName) {
        if (FCacheFile.empty())
            return nullptr;
        const std::string folder = ExtractFilePath(fileName);
        auto listed = FFolders.find(folder);
        if (listed == FFolders.end()) {
            std::unordered_map<std::string, TPackageInfo> files;
            try {
                for (TDiscoveredPackage& found : ListPackageFolder(folder, FCacheFile))
                    if (found.Kind == dkPackage)
                        files.emplace(found.FileName, std::move(found.Info));
            } catch (const std::exception&) {
            }
            listed = FFolders.emplace(folder, std::move(files)).first;
        }
        const auto found = listed->second.find(fileName);
        return found == listed->second.end() ? nullptr : &found->second;
    }
    // @throws EPackageError as ReadPackageInfo does.
    TPackageDeclarations Of(const std::string& fileName, const TPackageInfo& opened) {
        if (const TPackageInfo* cached = Cached(fileName);
            cached != nullptr && cached->FileId == opened.FileId)
            return cached->Declarations;
        return ReadPackageInfo(fileName).Declarations;
    }

private:
    std::string FCacheFile;
    std::unordered_map<std::string, std::unordered_map<std::string, TPackageInfo>> FFolders;
};

// Makes `opened` the file the server's next load of its name takes, for the length of a scope.
class TPreopenedScope {
public:
    TPreopenedScope(TOpenedPackage*& slot, std::optional<TOpenedPackage>& opened) : FSlot(slot) {
        FSlot = opened ? &*opened : nullptr;
    }
    ~TPreopenedScope() { FSlot = nullptr; }
    TPreopenedScope(const TPreopenedScope&) = delete;
    TPreopenedScope& operator=(const TPreopenedScope&) = delete;

private:
    TOpenedPackage*& FSlot;
};

// The entries of a group in configured order: `loaded` keeps its order, and each of
// `notLoaded` (ascending by place) stands at its place among all of them, or last.
template <class TEntry>
std::vector<TEntry> Interleaved(std::vector<TEntry> loaded, std::vector<std::pair<int, TEntry>> notLoaded) {
    std::vector<TEntry> all;
    all.reserve(loaded.size() + notLoaded.size());
    std::size_t next = 0;
    for (auto& [place, entry] : notLoaded) {
        while (next < loaded.size() && all.size() < static_cast<std::size_t>(std::max(place, 0)))
            all.push_back(std::move(loaded[next++]));
        all.push_back(std::move(entry));
    }
    while (next < loaded.size())
        all.push_back(std::move(loaded[next++]));
    return all;
}

} // namespace

namespace {

// FixPath of `path` against `current`, the base folder as FolderMadeCurrent gives it.
std::string FixPathIn(const std::string& current, const std::string& path) {
    if (!path.empty())
        return ExpandIn(current, path);
    return ExtractFilePath(ExpandIn(current, "*"));
}

// The folder of the configuration file, which stRelativeToIni makes the base folder: the
// folder part of IniFileName as the host wrote it (its links and ".." steps are resolved on
// the disk later), or, for a name without one, the current directory, in which the file is
// then read and written. Empty for an empty IniFileName.
std::string ConfigurationFolder(const TDynBPLServer& server) {
    const std::string& name = server.IniFileName();
    if (name.empty())
        return {};
    std::string folder = ExtractFilePath(name);
    return folder.empty() ? ExtractFilePath(ExpandFileName(name)) : folder;
}

// The base folder of FixPath, resolved on the disk as FolderMadeCurrent resolves it.
std::string ResolvedBaseFolder(const TDynBPLServer& server) {
    std::string base;
    if (server.PathSaveType() == stRelativeToIni)
        base = ConfigurationFolder(server);
    if (server.PathSaveType() == stRelativeToApp)
        base = ExtractFilePath(Application.ExeName());
    // The expansion happens against the folder that changing into the base folder
    // would give, without changing the process's current directory: other code of
    // the process may rely on it, and the folder is never left current by an error.
    return FolderMadeCurrent(base);
}

} // namespace

void Detail::TEntryMarks::Mark(TMarkMeaning meaning) {
    switch (meaning) {
    case mmHostStopped:
        HostStopped = true;
        break;
    case mmSwitchedOff:
        SwitchedOff = true;
        break;
    case mmOnDemand:
        Activation = paOnDemand;
        break;
    case mmAtStart:
        Activation = paAtStart;
        break;
    }
}

std::vector<Detail::TMarkedEntry> Detail::MarkedEntries(const TMemIniFile& ini, const std::string& group) {
    std::vector<TMarkedEntry> entries;
    const std::string section = SGroupSectionPrefix + group;
    if (!ini.SectionExists(section))
        return entries;
    TStringList keys;
    ini.ReadSection(section, keys);
    std::unordered_map<std::string, TEntryMarks, TFoldedHash, TFoldedEqual> marks;
    for (const std::size_t row : MarkSectionRows())
        ReadMarkSection(ini, std::string(MarkKinds[row].SectionPrefix) + group, MarkKinds[row].SectionPrefix,
                        marks);
    ReadMarkSection(ini, SOldSkippedSection, MarkKinds[MarkKindOf(mmHostStopped)].SectionPrefix, marks);
    entries.reserve(static_cast<std::size_t>(keys.Count()));
    for (int k = 0; k < keys.Count(); ++k) {
        TMarkedEntry& entry = entries.emplace_back();
        entry.Key = keys[k];
        if (!marks.empty())
            if (const auto found = marks.find(entry.Key); found != marks.end())
                entry.Marks = found->second;
    }
    return entries;
}

std::optional<TPackageActivation> TDynBPLServer::EntryActivation(const std::string& group,
                                                                 const std::string& fileName) const {
    if (FEntryActivations.empty())
        return std::nullopt;
    const auto marks = FEntryActivations.find(group);
    if (marks == FEntryActivations.end())
        return std::nullopt;
    const auto found = marks->second.find(fileName);
    if (found == marks->second.end())
        return std::nullopt;
    return found->second;
}

void TDynBPLServer::SetEntryActivation(const std::string& group, const std::string& fileName,
                                       std::optional<TPackageActivation> activation) {
    if (activation) {
        FEntryActivations[group][fileName] = *activation;
        return;
    }
    const auto marks = FEntryActivations.find(group);
    if (marks == FEntryActivations.end())
        return;
    marks->second.erase(fileName);
    if (marks->second.empty())
        FEntryActivations.erase(marks);
}

bool TDynBPLServer::SwitchedOffByUser(const std::string& fileName) const {
    if (FSwitchedOffFiles != nullptr && FSwitchedOffFiles->contains(fileName))
        return true;
    return std::any_of(NotLoadedPackages.begin(), NotLoadedPackages.end(),
                       [&](const TNotLoadedPackage& entry) {
                           return entry.SwitchedOff && AnsiCompareFileName(entry.FileName, fileName) == 0;
                       });
}

bool TDynBPLServer::SkippedSinceHostStopped(const std::string& fileName) const {
    if (FSkippedFiles != nullptr)
        return FSkippedFiles->contains(fileName);
    return std::any_of(NotLoadedPackages.begin(), NotLoadedPackages.end(),
                       [&](const TNotLoadedPackage& entry) {
                           return entry.HostStopped && AnsiCompareFileName(entry.FileName, fileName) == 0;
                       });
}

std::string TDynBPLServer::FixPath(const std::string& path) const {
    return FixPathIn(ResolvedBaseFolder(*this), path);
}

std::string TDynBPLServer::RelPath(const std::string& path) const {
    std::string base;
    if (PathSaveType() == stRelativeToIni)
        base = ConfigurationFolder(*this);
    if (PathSaveType() == stRelativeToApp && !IniFileName().empty())
        base = ExtractFilePath(Application.ExeName());
    return base.empty() ? path : ExtractRelativePath(base, path);
}

void TDynBPLServer::LoadFromIniFile() {
    TLoadFailureSummary summary;
    LoadListedPackages(summary);
    // The summary comes once the read is over: the journal is gone, and the Module List that
    // the user may ask for from it loads packages of its own.
    if (summary.Failures.empty())
        return;
    summary.GuardProblems = StartupGuardProblems;
    if (ShowLoadFailures(summary))
        ReportingErrors([this] { ConfigDialog(); }, "The Module List failed with an error of unknown type");
}

void TDynBPLServer::LoadListedPackages(TLoadFailureSummary& summary) {
    // One read of the file: packages that load meanwhile see no half-read state.
    const TMemIniFile ini(IniFileName());
    // The loads of the file are one batch: each folder's trust is checked once.
    const TLoadBatch batch(FBatchCache);
    TStartupJournal journal(IniFileName());
    DialogBounds.Left = ini.ReadInteger(SConfigSection, "Left", 0);
    DialogBounds.Top = ini.ReadInteger(SConfigSection, "Top", 0);
    DialogBounds.Right = ini.ReadInteger(SConfigSection, "Right", 0);
    DialogBounds.Bottom = ini.ReadInteger(SConfigSection, "Bottom", 0);
    // The base folder is resolved once for the whole load, not once per listed package.
    const std::string current = ResolvedBaseFolder(*this);
    PackagePath = FixPathIn(current, ini.ReadString(SConfigSection, "PackagePath", ""));
    ini.ReadSection(SGroupsSection, Groups);
    if (Groups.Count() == 0)
        Groups.Add(SDefaultGroup);
    // The file's groups are walked as read: a package's start-up or a handler may
    // edit Groups meanwhile without changing what the file asks to load.
    const std::vector<std::string> groups = Groups.ToVector();
    // Every group's entries with their marks, read before anything loads: a file skipped in
    // one group is skipped in all, and the activation marks are known before the first load.
    std::vector<std::vector<Detail::TMarkedEntry>> listed;
    listed.reserve(groups.size());
    TSkippedFiles skipped(journal.Skipped().begin(), journal.Skipped().end());
    TSkippedFiles switchedOff;
    FEntryActivations.clear();
    for (const std::string& group : groups)
        for (const Detail::TMarkedEntry& entry : listed.emplace_back(Detail::MarkedEntries(ini, group))) {
            if (entry.Marks.HostStopped)
                skipped.insert(FixPathIn(current, entry.Key));
            if (entry.Marks.SwitchedOff)
                switchedOff.insert(FixPathIn(current, entry.Key));
            if (entry.Marks.Activation)
                FEntryActivations[group][FixPathIn(current, entry.Key)] = *entry.Marks.Activation;
        }
    // The requirements of the packages loaded meanwhile load neither a skipped one nor one
    // that is switched off.
    const TSkippingScope skipping(FSkippedFiles, skipped);
    const TSkippingScope switching(FSwitchedOffFiles, switchedOff);

    NotLoadedPackages.clear();
    // What the file declares is declared anew, at the places the file gives.
    WithdrawAllStandIns();
    // A failure's place counts the entries of its group before it: the packages of the
    // group that were loaded before this read, then the keys of this read that loaded or
    // failed. The failures join NotLoadedPackages at the end, so that the loads meanwhile
    // have no list to search.
    std::unordered_map<std::string_view, int, TextHash, std::equal_to<>> loadedBefore;
    const TList* packages = GetPackages();
    for (int i = 0; packages != nullptr && i < packages->Count(); ++i)
        if (packages->Items<TPackageRec>(i)->RequiredBy.empty())
            ++loadedBefore[packages->Items<TPackageRec>(i)->Group];
    std::vector<TNotLoadedPackage> failures;
    TClaimedRecords claimed;
    TDeclarationReader declared(PackageCacheFileName());
    // The declared objects are announced together at the end, whatever happens meanwhile.
    struct TAnnouncement {
        TDynBPLServer& Server;
        explicit TAnnouncement(TDynBPLServer& server) : Server(server) { Server.AnnounceDeclared(true); }
        ~TAnnouncement() { Server.AnnounceDeclared(false); }
        TAnnouncement(const TAnnouncement&) = delete;
        TAnnouncement& operator=(const TAnnouncement&) = delete;
    } announcement(*this);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const std::string& group = groups[g];
        const std::string section = SGroupSectionPrefix + group;
        const auto before = loadedBefore.find(group);
        int place = before == loadedBefore.end() ? 0 : before->second;
        for (const Detail::TMarkedEntry& entry : listed[g]) {
            std::string fileName = FixPathIn(current, entry.Key);
            // Switched off: kept in its place, unloaded and unannounced, unless its file is
            // loaded already and the record stands for it.
            if (entry.Marks.SwitchedOff && GetPackage(fileName) == nullptr) {
                const bool hostStopped = skipped.contains(fileName);
                failures.push_back({entry.Key, std::move(fileName), group, place++, SwitchedOffMessage,
                                    ini.ReadString(section, entry.Key, ""), hostStopped, true});
                continue;
            }
            // The entry's own mark decides before the package does.
            const std::optional<TPackageActivation> mark = entry.Marks.Activation;
            // A file the folder cache knows to load on first use is declared without opening it.
            if (const TPackageInfo* cached = FActivationPolicy == apFromPackage && mark != paAtStart &&
                                                     Declarable(*this, fileName, skipped)
                                                 ? declared.Cached(fileName)
                                                 : nullptr;
                cached != nullptr && LoadsOnDemand(cached->Metadata, mark) &&
                cached->InterfaceVersion == LibraryInterfaceVersion()) {
                DeclarePackage({entry.Key, std::move(fileName), group, place++, cached->Description,
                                cached->Declarations});
                continue;
            }
            std::optional<TOpenedPackage> opened;
            if (mark != paAtStart && OnDemandPackage(*this, fileName, skipped, mark, opened)) {
                // What it declares, through the folder cache when the file is the one the cache
                // read; its failure is the load's to report.
                try {
                    TPackageDeclarations declarations = declared.Of(fileName, opened->Info());
                    DeclarePackage({entry.Key, std::move(fileName), group, place++,
                                    opened->Info().Description, std::move(declarations)});
                    continue;
                } catch (const std::exception&) {
                }
            }
            const TPreopenedScope preopened(FPreopened, opened);
            const auto report = [&](const std::string& message) {
                if (LoadFailureReport() == lrSummary)
                    summary.Failures.push_back({fileName, group, message});
                else
                    ShowMessage(message);
            };
            TListedLoad load = LoadListedPackage(*this, fileName, group, journal, skipped, claimed, report);
            if (load.Loaded) {
                ++place;
            } else if (!load.Failure.empty()) {
                failures.push_back({entry.Key, std::move(fileName), group, place++, std::move(load.Failure),
                                    ini.ReadString(section, entry.Key, ""), load.HostStopped});
            }
        }
    }
    NotLoadedPackages = std::move(failures);
    StartupGuardProblems = journal.Problems();
}

namespace {

// What a save stores, made and checked before any file is touched.
struct TStoredConfiguration {
    std::vector<TStoredGroup> Groups;
    std::string PackageFolder;
    TKeyStore Keys;                             ///< the entries' stored paths
    std::deque<std::string> MendedDescriptions; ///< the descriptions the entries' views refer to
    std::deque<TNotLoadedPackage> Declared;     ///< the declared packages as entries to place
};

// Puts the marks of `group` in the order of its entries. Each mark's key is a view of its
// entry's own key, so the views' addresses tell the entries apart, also keys that differ in
// letter case alone.
void OrderMarks(TStoredGroup& group) {
    if (group.Marks.size() < 2)
        return;
    std::unordered_map<const char*, std::size_t> placeOf;
    for (std::size_t e = 0; e < group.Entries.size(); ++e)
        placeOf.emplace(group.Entries[e].first.data(), e);
    std::stable_sort(group.Marks.begin(), group.Marks.end(),
                     [&placeOf](const TStoredMark& a, const TStoredMark& b) {
                         return placeOf[a.first.data()] < placeOf[b.first.data()];
                     });
}

// Adds the activation mark of `fileName` in `group`, if it has one, under `key`.
void AddActivationMark(const TDynBPLServer& server, const std::string& group, const std::string& fileName,
                       std::string_view key, TStoredGroup& stored) {
    if (const std::optional<TPackageActivation> activation = server.EntryActivation(group, fileName))
        stored.Marks.emplace_back(
            key, MarkKindOf(*activation == paOnDemand ? Detail::mmOnDemand : Detail::mmAtStart));
}

// The server's groups and packages in stored form.
// @throws EInOutError naming the file when an entry cannot be stored.
void CollectConfiguration(const TDynBPLServer& server, TStoredConfiguration& out) {
    const auto refuse = [&server](const std::string& why) {
        throw EInOutError("Cannot save the configuration to " + QuotedForMessage(server.IniFileName()) +
                          ": " + why);
    };

    // Group names that differ in letter case alone share one key and one section of
    // the file: the first spelling in Groups stands for all of them, and its section
    // holds the packages of every spelling, so none is lost.
    std::vector<TStoredGroup>& stored = out.Groups;
    std::unordered_map<std::string_view, std::size_t, TFoldedHash, TFoldedEqual> slotOfFolded;
    TGroupSlots slotOfGroup(static_cast<std::size_t>(server.Groups.Count()));
    for (int g = 0; g < server.Groups.Count(); ++g) {
        const std::string& name = server.Groups[g];
        if (const std::string why = WhyNoGroup(name); !why.empty())
            refuse("the group name " + QuotedForMessage(name) + " " + why);
        const auto [at, added] = slotOfFolded.try_emplace(name, stored.size());
        if (added)
            stored.push_back({name, {}, {}});
        slotOfGroup.Add(name, at->second);
    }

    out.PackageFolder = server.RelPath(server.PackagePath);
    if (HasLineBreak(out.PackageFolder))
        refuse("the package folder " + QuotedForMessage(server.PackagePath) + " holds a line break");
    // Packages mostly share a few folders: the stored form of each folder is made and checked
    // once, and a file's stored form is that of its folder followed by its name.
    struct TStoredFolder {
        std::string Stored;
        // True when the stored form decides by itself how a key made of it begins, and fitly
        // (a first non-blank character that is neither "[" nor ";"), and holds no line break:
        // such a key is fit for the file when its name holds no line break.
        bool StartsKey = false;
    };
    std::unordered_map<std::string, TStoredFolder, TextHash, std::equal_to<>> storedFolders;
    // The packages of a group mostly share one folder: each group remembers the last folder
    // it met, which spares most look-ups and the search for the name.
    struct TLastFolder {
        std::string_view Folder;
        const TStoredFolder* Stored = nullptr;
    };
    std::vector<TLastFolder> lastFolders(stored.size());
    TLastFolder noGroup;
    TKeyStore& keys = out.Keys;
    // A stored path; Fit when it is known to be fit for a key of the file without WhyNoKey.
    struct TStoredPath {
        std::string_view Key;
        bool Fit = false;
    };
    const auto storedPath = [&server, &storedFolders, &keys](const std::string& fileName,
                                                             TLastFolder& last) -> TStoredPath {
        const std::string_view file = fileName;
        std::string_view name;
        bool nameBreaks = false;
        bool inLast =
            last.Stored != nullptr && file.size() > last.Folder.size() && file.starts_with(last.Folder);
        if (inLast) {
            name = file.substr(last.Folder.size());
            // A file's own name is short: one look at each character tells whether it lies in
            // the folder itself and whether it breaks a line.
            bool delim = false;
            for (const char c : name) {
                delim |= c == PathDelim;
                nameBreaks |= c == '\n' || c == '\r';
            }
            inLast = !delim;
        }
        if (!inLast) {
            const std::size_t cut = file.rfind(PathDelim);
            if (cut == std::string_view::npos)
                return {keys.Add(server.RelPath(fileName), {})};
            name = file.substr(cut + 1);
            nameBreaks = HasLineBreak(name);
            const std::string_view folderName = file.substr(0, cut + 1);
            auto folder = storedFolders.find(folderName);
            if (folder == storedFolders.end()) {
                std::string folderStored = server.RelPath(std::string(folderName));
                const bool startsKey = FirstStoredChar(folderStored) != 0 && WhyNoKey(folderStored).empty();
                folder = storedFolders.emplace(folderName, TStoredFolder{std::move(folderStored), startsKey})
                             .first;
            }
            last = {folder->first, &folder->second};
        }
        // These name a folder and steps out of it: only the whole path tells where.
        if (name.empty() || name == "." || name == "..")
            return {keys.Add(server.RelPath(fileName), {})};
        return {keys.Add(last.Stored->Stored, name), last.Stored->StartsKey && !nameBreaks};
    };
    const TList* packages = server.GetPackages();
    const int count = packages != nullptr ? packages->Count() : 0;
    // Each record's slot, found once: the counts size every group's list before it fills.
    std::vector<std::size_t> slots(static_cast<std::size_t>(count), TGroupSlots::None);
    std::vector<std::size_t> counts(stored.size(), 0);
    for (int i = 0; i < count; ++i) {
        const auto record = packages->Items<TPackageRec>(i);
        // A package loaded only because another requires it comes back with that one.
        if (!record->RequiredBy.empty())
            continue;
        const std::size_t slot = slotOfGroup.SlotOf(record->Group);
        slots[static_cast<std::size_t>(i)] = slot;
        if (slot != TGroupSlots::None)
            ++counts[slot];
    }
    for (std::size_t g = 0; g < stored.size(); ++g)
        stored[g].Entries.reserve(counts[g]);
    for (int i = 0; i < count; ++i) {
        const std::size_t slot = slots[static_cast<std::size_t>(i)];
        if (slot == TGroupSlots::None)
            continue;
        const auto record = packages->Items<TPackageRec>(i);
        const auto [key, fit] = storedPath(record->FileName, lastFolders[slot]);
        if (const std::string why = fit ? std::string() : WhyNoKey(key); !why.empty())
            refuse("the path " + QuotedForMessage(key) + " of package " + QuotedForMessage(record->FileName) +
                   " in group " + QuotedForMessage(record->Group) + " " + why);
        std::string_view description = record->Description;
        if (HasLineBreak(description))
            description = out.MendedDescriptions.emplace_back(WithoutLineBreaks(record->Description));
        stored[slot].Entries.emplace_back(key, description);
        AddActivationMark(server, record->Group, record->FileName, key, stored[slot]);
    }
    // The entries that did not load join their groups at their places. They follow the
    // path rules of the loaded ones; a name that no rule can turn into a key of the file
    // (nor an empty FileName) is written back as the file held it.
    std::vector<std::pair<std::size_t, const TNotLoadedPackage*>> notLoaded;
    for (const TNotLoadedPackage& entry : server.NotLoadedPackages)
        if (const std::size_t slot = slotOfGroup.SlotOf(entry.Group); slot != TGroupSlots::None)
            notLoaded.emplace_back(slot, &entry);
    // The declared packages are written as the file listed them, at their places.
    for (const TDeclaredPackage& entry : server.DeclaredPackages)
        if (const std::size_t slot = slotOfGroup.SlotOf(entry.Group); slot != TGroupSlots::None)
            notLoaded.emplace_back(slot, &out.Declared.emplace_back(TNotLoadedPackage{entry.ConfiguredName,
                                                                                      entry.FileName,
                                                                                      entry.Group,
                                                                                      entry.Position,
                                                                                      {},
                                                                                      entry.Description,
                                                                                      false}));
    std::stable_sort(notLoaded.begin(), notLoaded.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second->Position < b.second->Position;
    });
    for (auto first = notLoaded.begin(); first != notLoaded.end();) {
        const std::size_t slot = first->first;
        std::vector<std::pair<int, TStoredEntry>> placed;
        // The keys of the section so far, as the file compares them: an entry refused because
        // its file was loaded already may name that file as the loaded entry's key does, and
        // keeps the name it was read by then.
        std::unordered_set<std::string_view, TFoldedHash, TFoldedEqual> taken;
        for (const TStoredEntry& entry : stored[slot].Entries)
            taken.insert(entry.first);
        for (; first != notLoaded.end() && first->first == slot; ++first) {
            const TNotLoadedPackage& entry = *first->second;
            std::string_view key = entry.FileName.empty() ? std::string_view(entry.ConfiguredName)
                                                          : storedPath(entry.FileName, noGroup).Key;
            if (!WhyNoKey(key).empty() || key.empty() || taken.contains(key))
                key = entry.ConfiguredName;
            // The same key again would read as the entry before it: the file cannot hold both.
            if (!key.empty() && !taken.insert(key).second)
                continue;
            if (key.empty())
                refuse("a package in group " + QuotedForMessage(entry.Group) +
                       " that is not loaded has no file name");
            if (const std::string why = WhyNoKey(key); !why.empty())
                refuse("the path " + QuotedForMessage(key) + " of package " +
                       QuotedForMessage(entry.FileName) + " in group " + QuotedForMessage(entry.Group) +
                       ", which is not loaded, " + why);
            std::string_view description = entry.Description;
            if (HasLineBreak(description))
                description = out.MendedDescriptions.emplace_back(WithoutLineBreaks(entry.Description));
            if (entry.HostStopped)
                stored[slot].Marks.emplace_back(key, MarkKindOf(Detail::mmHostStopped));
            if (entry.SwitchedOff)
                stored[slot].Marks.emplace_back(key, MarkKindOf(Detail::mmSwitchedOff));
            AddActivationMark(server, entry.Group, entry.FileName, key, stored[slot]);
            placed.emplace_back(entry.Position, TStoredEntry(key, description));
        }
        stored[slot].Entries = Interleaved(std::move(stored[slot].Entries), std::move(placed));
    }
    for (TStoredGroup& group : stored)
        OrderMarks(group);
}

// The edits that write `stored` and the dialog's bounds over the content of the file, so
// that foreign sections, keys and comments stay: the bounds and the package folder are set
// in their section, the groups' list and every group's section are written anew at the
// end of the file, and every group's sections of marks after them, the old group-less
// section of skip marks erased. The edits take over the groups' entry lists of `stored` and
// refer to the rest of it and to `sectionNames`, which hold the sections' names.
TIniRewrite ConfigurationEdits(const TDynBPLServer& server, TStoredConfiguration& stored,
                               std::vector<std::string>& sectionNames) {
    TIniRewrite edits;
    edits.Section = SConfigSection;
    edits.Values = {{"Left", IntToStr(server.DialogBounds.Left)},
                    {"Top", IntToStr(server.DialogBounds.Top)},
                    {"Right", IntToStr(server.DialogBounds.Right)},
                    {"Bottom", IntToStr(server.DialogBounds.Bottom)},
                    {"PackagePath", stored.PackageFolder}};
    const std::vector<std::size_t> markRows = MarkSectionRows();
    const std::size_t sections = stored.Groups.size() * (1 + markRows.size());
    edits.Sections.reserve(sections + 2);
    TIniSectionText& groups = edits.Sections.emplace_back();
    groups.Name = SGroupsSection;
    // Every key and value was checked as it was collected, with the save's own messages.
    groups.KeysChecked = true;
    groups.Keys.reserve(stored.Groups.size());
    // The sections' names stay where they are: the edits refer to them.
    sectionNames.reserve(sections);
    for (TStoredGroup& group : stored.Groups) {
        groups.Keys.emplace_back(group.Name, std::string_view());
        TIniSectionText& section = edits.Sections.emplace_back();
        section.Name = sectionNames.emplace_back(SGroupSectionPrefix + group.Name);
        section.Keys = std::move(group.Entries);
        section.KeysChecked = true;
    }
    // Without keys a section is erased, so a group's marks go with its last marked entry.
    for (const TStoredGroup& group : stored.Groups)
        for (const std::size_t row : markRows) {
            TIniSectionText& section = edits.Sections.emplace_back();
            section.Name = sectionNames.emplace_back(std::string(MarkKinds[row].SectionPrefix) + group.Name);
            section.KeysChecked = true;
            for (const auto& [key, kind] : group.Marks)
                if (MarkKinds[kind].SectionPrefix == MarkKinds[row].SectionPrefix)
                    section.Keys.emplace_back(key, MarkKinds[kind].Value);
        }
    TIniSectionText& oldSkipped = edits.Sections.emplace_back();
    oldSkipped.Name = SOldSkippedSection;
    return edits;
}

} // namespace

std::string TDynBPLServer::BuildIniText(std::string_view current) const {
    TStoredConfiguration stored;
    CollectConfiguration(*this, stored);
    // Bound to no file: nothing is read from or written to the disk.
    std::vector<std::string> sectionNames;
    return RewriteIniText(std::string(), current, ConfigurationEdits(*this, stored, sectionNames));
}

void TDynBPLServer::SaveToIniFile() {
    if (IniFileName().empty())
        return;
    // Every entry is made and checked before the file is touched.
    TStoredConfiguration stored;
    CollectConfiguration(*this, stored);
    // The new content is built over the old one in memory and replaces the file in one
    // atomic write.
    std::string current;
    ReadWholeFile(IniFileName(), current, MaxIniFileSize);
    std::vector<std::string> sectionNames;
    WriteFileAtomically(IniFileName(), RewriteIniText(IniFileName(), current,
                                                      ConfigurationEdits(*this, stored, sectionNames)));
    // The file marks every skipped package now: the journal's list of them is done with.
    TStartupJournal::Marked(IniFileName());
}

// Switching entries off and on: an entry keeps its place among the entries of its group,
// loaded or not, as the save writes them.

namespace {

// One entry of a group: a loaded record, or an entry of NotLoadedPackages by its index.
struct TGroupEntry {
    PPackageRec Record = nullptr;
    int NotLoaded = -1;
};

// The entries of `group` in configured order, as the save writes them.
std::vector<TGroupEntry> GroupEntries(const TDynBPLServer& server, const std::string& group) {
    std::vector<TGroupEntry> loaded;
    const TList* packages = server.GetPackages();
    for (int i = 0; packages != nullptr && i < packages->Count(); ++i) {
        const auto record = packages->Items<TPackageRec>(i);
        if (record->Group == group && record->RequiredBy.empty())
            loaded.push_back({record, -1});
    }
    std::vector<std::pair<int, TGroupEntry>> notLoaded;
    for (std::size_t i = 0; i < server.NotLoadedPackages.size(); ++i)
        if (server.NotLoadedPackages[i].Group == group)
            notLoaded.emplace_back(server.NotLoadedPackages[i].Position,
                                   TGroupEntry{nullptr, static_cast<int>(i)});
    std::stable_sort(notLoaded.begin(), notLoaded.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return Interleaved(std::move(loaded), std::move(notLoaded));
}

// The place of `record` among the entries of its group.
int PlaceOf(const TDynBPLServer& server, PPackageRec record) {
    const std::vector<TGroupEntry> entries = GroupEntries(server, record->Group);
    for (std::size_t e = 0; e < entries.size(); ++e)
        if (entries[e].Record == record)
            return static_cast<int>(e);
    return static_cast<int>(entries.size());
}

std::string MessageOf(const std::exception_ptr& error, const std::string& fileName) {
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Cannot load package " + QuotedForMessage(fileName) + ": it raised an error of unknown type";
    }
}

} // namespace

void TDynBPLServer::SwitchPackageOff(PPackageRec record, TDependantsPolicy dependants) {
    if (Packages == nullptr || Packages->IndexOf(record) < 0 || record->State != rsLoaded)
        throw EPackageError("Cannot switch off the package: it is not one of the loaded packages");
    if (!record->RequiredBy.empty())
        throw EPackageError("Cannot switch off package " + record->FileName +
                            ": it is no entry of the configuration, it was loaded because " +
                            ExtractFileName(record->RequiredBy) + " requires it");
    const std::vector<PPackageRec> needing = GetDependants(record);
    if (!needing.empty() && dependants == dpRefuse)
        throw EPackageError("Cannot switch off package " + record->FileName + ": " +
                            PackageFileNames(needing) + (needing.size() == 1 ? " needs" : " need") +
                            " it (switch off the packages that need it first)");
    // Each goes before what it needs; a package loaded only for a requirement goes with the
    // last that needs it, as an unload takes it.
    std::vector<PPackageRec> order = needing;
    order.push_back(record);
    for (const PPackageRec next : order) {
        const int index = Packages != nullptr ? Packages->IndexOf(next) : -1;
        if (index < 0)
            continue;
        if (!next->RequiredBy.empty()) {
            UnloadRecordAt(index);
            continue;
        }
        TNotLoadedPackage entry;
        entry.ConfiguredName = RelPath(next->FileName);
        entry.FileName = next->FileName;
        entry.Group = next->Group;
        entry.Position = PlaceOf(*this, next);
        entry.Reason = SwitchedOffMessage;
        entry.Description = next->Description;
        entry.SwitchedOff = true;
        try {
            UnloadRecordAt(index);
        } catch (...) {
            // A finalisation that raised still took the record: its entry stays configured.
            if (Packages == nullptr || Packages->IndexOf(next) < 0)
                NotLoadedPackages.push_back(std::move(entry));
            throw;
        }
        NotLoadedPackages.push_back(std::move(entry));
    }
}

PPackageRec TDynBPLServer::SwitchPackageOn(int notLoadedIndex) {
    if (notLoadedIndex < 0 || static_cast<std::size_t>(notLoadedIndex) >= NotLoadedPackages.size())
        throw EListError("List index out of bounds (" + IntToStr(notLoadedIndex) + ")");
    const TNotLoadedPackage entry = NotLoadedPackages[static_cast<std::size_t>(notLoadedIndex)];
    // The group's entries now, and where each entry of NotLoadedPackages stands once the
    // load has dropped those of this file.
    const std::vector<TGroupEntry> before = GroupEntries(*this, entry.Group);
    std::vector<int> indexAfter(NotLoadedPackages.size(), -1);
    int kept = 0;
    for (std::size_t i = 0; i < NotLoadedPackages.size(); ++i)
        if (AnsiCompareFileName(NotLoadedPackages[i].FileName, entry.FileName) != 0)
            indexAfter[i] = kept++;
    PPackageRec record = nullptr;
    try {
        record = LoadCustomPackage(entry.FileName, entry.Group);
    } catch (...) {
        // The entry stays, no longer switched off, with the reason it did not load.
        std::string reason = MessageOf(std::current_exception(), entry.FileName);
        for (TNotLoadedPackage& failed : NotLoadedPackages)
            if (failed.Group == entry.Group && failed.FileName == entry.FileName &&
                failed.ConfiguredName == entry.ConfiguredName) {
                failed.SwitchedOff = false;
                failed.Reason = std::move(reason);
                break;
            }
        throw;
    }
    if (static_cast<int>(NotLoadedPackages.size()) != kept)
        return record; // the load changed the list otherwise: the places cannot be told
    // The record takes the entry's place: the group's order with the entry replaced by it.
    std::vector<TGroupEntry> after;
    after.reserve(before.size());
    for (const TGroupEntry& e : before) {
        if (e.NotLoaded == notLoadedIndex)
            after.push_back({record, -1});
        else if (e.Record != nullptr && e.Record != record && Packages->IndexOf(e.Record) >= 0)
            after.push_back(e);
        else if (e.NotLoaded >= 0 && indexAfter[static_cast<std::size_t>(e.NotLoaded)] >= 0)
            after.push_back({nullptr, indexAfter[static_cast<std::size_t>(e.NotLoaded)]});
    }
    PPackageRec previous = nullptr;
    PPackageRec next = nullptr;
    bool passed = false;
    for (std::size_t e = 0; e < after.size(); ++e) {
        if (after[e].Record == record)
            passed = true;
        else if (after[e].Record != nullptr && !passed)
            previous = after[e].Record;
        else if (after[e].Record != nullptr && next == nullptr)
            next = after[e].Record;
        if (after[e].NotLoaded >= 0)
            NotLoadedPackages[static_cast<std::size_t>(after[e].NotLoaded)].Position = static_cast<int>(e);
    }
    const int from = Packages->IndexOf(record);
    int to = from;
    if (previous != nullptr) {
        const int at = Packages->IndexOf(previous);
        to = at < from ? at + 1 : at;
    } else if (next != nullptr) {
        const int at = Packages->IndexOf(next);
        to = at < from ? at : at - 1;
    }
    if (to != from) {
        Packages->Move(from, to);
        AdjustClientIDs();
    }
    return record;
}

} // namespace Tavik
