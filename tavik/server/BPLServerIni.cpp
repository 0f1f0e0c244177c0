// The server's configuration file and its path policy.
#include <tavik/server/BPLServer.h>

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
#include <filesystem>
#include <functional>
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
// The packages skipped since the host stopped while loading them: the framework's own section,
// apart from the group sections ("Tavik_" and a name), which keep listing them for any reader.
const char* const SSkippedSection = "Tavik Skipped";
// The value of a key of SSkippedSection that marks its package; any other value marks nothing.
const char* const SHostStoppedMark = "the host stopped while loading it";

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

// One group as the file stores it, with its packages.
struct TStoredGroup {
    std::string Name;
    std::vector<TStoredEntry> Entries;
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
TListedLoad LoadListedPackage(TDynBPLServer& server, const std::string& fileName, const std::string& group,
                              TStartupJournal& journal, const TSkippedFiles& skipped,
                              TClaimedRecords& claimed) {
    if (!skipped.empty() && skipped.contains(fileName) && server.GetPackage(fileName) == nullptr) {
        if (!AnsiSameText(fileName, journal.Stopped()))
            return {false, StillSkippedMessage(fileName), true};
        std::string failure = StoppedWhileLoadingMessage(fileName);
        ShowMessage(failure);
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
            ShowMessage(error.Message);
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
    ShowMessage(failure);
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

bool OnDemandPackage(const TDynBPLServer& server, const std::string& fileName, const TSkippedFiles& skipped,
                     std::optional<TOpenedPackage>& opened) {
    if (!Declarable(server, fileName, skipped))
        return false;
    try {
        opened.emplace(fileName);
    } catch (const std::exception&) {
        return false;
    }
    const TPackageInfo& info = opened->Info();
    return server.ActivationPolicy() == apFromPackage && info.Metadata.Activation == paOnDemand &&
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
std::vector<TStoredEntry> Interleaved(std::vector<TStoredEntry> loaded,
                                      std::vector<std::pair<int, TStoredEntry>> notLoaded) {
    std::vector<TStoredEntry> all;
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

std::vector<std::string> Detail::SkipMarkedKeys(const TMemIniFile& ini) {
    std::vector<std::string> marked;
    TStringList keys;
    ini.ReadSection(SSkippedSection, keys);
    for (int k = 0; k < keys.Count(); ++k)
        if (!keys[k].empty() && ini.ReadString(SSkippedSection, keys[k], "") == SHostStoppedMark)
            marked.push_back(keys[k]);
    return marked;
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
    TSkippedFiles skipped(journal.Skipped().begin(), journal.Skipped().end());
    for (const std::string& key : Detail::SkipMarkedKeys(ini))
        skipped.insert(FixPathIn(current, key));
    // The requirements of the packages loaded meanwhile do not load a skipped one either.
    const TSkippingScope skipping(FSkippedFiles, skipped);
    TStringList keys;

    // The file's groups are walked as read: a package's start-up or a handler may
    // edit Groups meanwhile without changing what the file asks to load.
    const std::vector<std::string> groups = Groups.ToVector();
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
    for (const std::string& group : groups) {
        const std::string section = SGroupSectionPrefix + group;
        keys.Clear();
        if (ini.SectionExists(section))
            ini.ReadSection(section, keys);
        const auto before = loadedBefore.find(group);
        int place = before == loadedBefore.end() ? 0 : before->second;
        for (int k = 0; k < keys.Count(); ++k) {
            std::string fileName = FixPathIn(current, keys[k]);
            // A file the folder cache knows to load on first use is declared without opening it.
            if (const TPackageInfo* cached =
                    FActivationPolicy == apFromPackage && Declarable(*this, fileName, skipped)
                        ? declared.Cached(fileName)
                        : nullptr;
                cached != nullptr && cached->Metadata.Activation == paOnDemand &&
                cached->InterfaceVersion == LibraryInterfaceVersion()) {
                DeclarePackage({keys[k], std::move(fileName), group, place++, cached->Description,
                                cached->Declarations});
                continue;
            }
            std::optional<TOpenedPackage> opened;
            if (OnDemandPackage(*this, fileName, skipped, opened)) {
                // What it declares, through the folder cache when the file is the one the cache
                // read; its failure is the load's to report.
                try {
                    TPackageDeclarations declarations = declared.Of(fileName, opened->Info());
                    DeclarePackage({keys[k], std::move(fileName), group, place++, opened->Info().Description,
                                    std::move(declarations)});
                    continue;
                } catch (const std::exception&) {
                }
            }
            const TPreopenedScope preopened(FPreopened, opened);
            TListedLoad load = LoadListedPackage(*this, fileName, group, journal, skipped, claimed);
            if (load.Loaded) {
                ++place;
            } else if (!load.Failure.empty()) {
                failures.push_back({keys[k], std::move(fileName), group, place++, std::move(load.Failure),
                                    ini.ReadString(section, keys[k], ""), load.HostStopped});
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
    std::vector<std::string_view> Skipped;      ///< the keys of the entries skipped since the host stopped
    std::deque<TNotLoadedPackage> Declared;     ///< the declared packages as entries to place
};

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
            stored.push_back({name, {}});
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
                out.Skipped.push_back(key);
            placed.emplace_back(entry.Position, TStoredEntry(key, description));
        }
        stored[slot].Entries = Interleaved(std::move(stored[slot].Entries), std::move(placed));
    }
}

// The edits that write `stored` and the dialog's bounds over the content of the file, so
// that foreign sections, keys and comments stay: the bounds and the package folder are set
// in their section, the groups' list and every group's section are written anew at the
// end of the file, and the skipped packages' marks after them. The edits take over the
// groups' entry lists of `stored` and refer to the rest of it and to `sectionNames`, which
// hold the group sections' names.
TIniRewrite ConfigurationEdits(const TDynBPLServer& server, TStoredConfiguration& stored,
                               std::vector<std::string>& sectionNames) {
    TIniRewrite edits;
    edits.Section = SConfigSection;
    edits.Values = {{"Left", IntToStr(server.DialogBounds.Left)},
                    {"Top", IntToStr(server.DialogBounds.Top)},
                    {"Right", IntToStr(server.DialogBounds.Right)},
                    {"Bottom", IntToStr(server.DialogBounds.Bottom)},
                    {"PackagePath", stored.PackageFolder}};
    edits.Sections.reserve(stored.Groups.size() + 2);
    TIniSectionText& groups = edits.Sections.emplace_back();
    groups.Name = SGroupsSection;
    // Every key and value was checked as it was collected, with the save's own messages.
    groups.KeysChecked = true;
    groups.Keys.reserve(stored.Groups.size());
    sectionNames.reserve(stored.Groups.size());
    for (TStoredGroup& group : stored.Groups) {
        groups.Keys.emplace_back(group.Name, std::string_view());
        TIniSectionText& section = edits.Sections.emplace_back();
        section.Name = sectionNames.emplace_back(SGroupSectionPrefix + group.Name);
        section.Keys = std::move(group.Entries);
        section.KeysChecked = true;
    }
    // Without keys the section is erased, so the marks go with the last skipped entry.
    TIniSectionText& skipped = edits.Sections.emplace_back();
    skipped.Name = SSkippedSection;
    skipped.KeysChecked = true;
    for (const std::string_view key : stored.Skipped)
        skipped.Keys.emplace_back(key, SHostStoppedMark);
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

} // namespace Tavik
