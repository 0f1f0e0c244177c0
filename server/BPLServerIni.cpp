// The server's configuration file and its path policy.
#include "server/BPLServer.h"

#include "platform/base/FileNames.h"
#include "platform/base/SysUtils.h"
#include "platform/dialogs/Dialogs.h"
#include "platform/ini/IniFiles.h"

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace Tavik {

namespace {

const char* const SConfigSection = "Tavik ConfigDialog";
const char* const SGroupsSection = "Tavik Groups";
const char* const SGroupSectionPrefix = "Tavik_";
const char* const SDefaultGroup = "Packages";

bool IsIniBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

bool HasLineBreak(std::string_view text) {
    return text.find('\n') != std::string_view::npos || text.find('\r') != std::string_view::npos;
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

// One group as the file stores it, with its packages: stored path and description.
struct TStoredGroup {
    std::string Name;
    std::vector<std::pair<std::string, std::string_view>> Entries;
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

// Loads one package of the file, reporting its failure instead of passing it on.
void LoadListedPackage(TDynBPLServer& server, const std::string& fileName, const std::string& group) {
    try {
        // A listed name the system cannot open is refused before the registry makes a record for it.
        if (const std::string why = WhyNoSystemFileName(fileName); !why.empty())
            throw EPackageError("Cannot load package " + QuotedForMessage(fileName) + ": " + why);
        server.LoadCustomPackage(fileName, group);
    } catch (const Exception& error) {
        ShowMessage(error.Message);
    } catch (const std::exception& error) {
        ShowMessage(error.what());
    } catch (...) {
        ShowMessage("Cannot load package " + fileName + ": it raised an error of unknown type");
    }
}

} // namespace

std::string TDynBPLServer::FixPath(const std::string& path) const {
    std::string base;
    if (PathSaveType() == stRelativeToIni && !IniFileName().empty())
        base = ExtractFilePath(IniFileName());
    if (PathSaveType() == stRelativeToApp)
        base = ExtractFilePath(Application.ExeName());
    // The expansion happens against the folder that changing into the base folder
    // would give, without changing the process's current directory: other code of
    // the process may rely on it, and the folder is never left current by an error.
    const std::string current = FolderMadeCurrent(base);
    if (!path.empty())
        return ExpandIn(current, path);
    return ExtractFilePath(ExpandIn(current, "*"));
}

std::string TDynBPLServer::RelPath(const std::string& path) const {
    std::string base;
    if (PathSaveType() == stRelativeToIni && !IniFileName().empty())
        base = ExtractFilePath(IniFileName());
    if (PathSaveType() == stRelativeToApp && !IniFileName().empty())
        base = ExtractFilePath(Application.ExeName());
    return base.empty() ? path : ExtractRelativePath(base, path);
}

void TDynBPLServer::LoadFromIniFile() {
    // One read of the file: packages that load meanwhile see no half-read state.
    const TMemIniFile ini(IniFileName());
    DialogBounds.Left = ini.ReadInteger(SConfigSection, "Left", 0);
    DialogBounds.Top = ini.ReadInteger(SConfigSection, "Top", 0);
    DialogBounds.Right = ini.ReadInteger(SConfigSection, "Right", 0);
    DialogBounds.Bottom = ini.ReadInteger(SConfigSection, "Bottom", 0);
    PackagePath = FixPath(ini.ReadString(SConfigSection, "PackagePath", ""));
    ini.ReadSection(SGroupsSection, Groups);
    if (Groups.Count() == 0)
        Groups.Add(SDefaultGroup);

    // The file's groups are walked as read: a package's start-up or a handler may
    // edit Groups meanwhile without changing what the file asks to load.
    const std::vector<std::string> groups = Groups.ToVector();
    TStringList keys;
    for (const std::string& group : groups) {
        const std::string section = SGroupSectionPrefix + group;
        keys.Clear();
        if (ini.SectionExists(section))
            ini.ReadSection(section, keys);
        for (int k = 0; k < keys.Count(); ++k)
            LoadListedPackage(*this, FixPath(keys[k]), group);
    }
}

void TDynBPLServer::SaveToIniFile() {
    if (IniFileName().empty())
        return;
    const auto refuse = [this](const std::string& why) {
        throw EInOutError("Cannot save the configuration to " + QuotedForMessage(IniFileName()) + ": " + why);
    };

    // Group names that differ in letter case alone share one key and one section of
    // the file: the first spelling in Groups stands for all of them, and its section
    // holds the packages of every spelling, so none is lost.
    std::vector<TStoredGroup> stored;
    std::unordered_map<std::string_view, std::size_t, TFoldedHash, TFoldedEqual> slotOfFolded;
    std::unordered_map<std::string_view, std::size_t, TextHash, std::equal_to<>> slotOfGroup;
    for (int g = 0; g < Groups.Count(); ++g) {
        const std::string& name = Groups[g];
        if (const std::string why = WhyNoGroup(name); !why.empty())
            refuse("the group name " + QuotedForMessage(name) + " " + why);
        const auto [at, added] = slotOfFolded.try_emplace(name, stored.size());
        if (added)
            stored.push_back({name, {}});
        slotOfGroup.emplace(name, at->second);
    }

    // Every entry is made and checked before the file is touched.
    const std::string packageFolder = RelPath(PackagePath);
    if (HasLineBreak(packageFolder))
        refuse("the package folder " + QuotedForMessage(PackagePath) + " holds a line break");
    // Packages mostly share a few folders: the stored form of each folder is made once,
    // and a file's stored form is that of its folder followed by its name.
    std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> storedFolders;
    const auto storedPath = [this, &storedFolders](const std::string& fileName) {
        const std::size_t cut = fileName.rfind(PathDelim);
        if (cut == std::string::npos)
            return RelPath(fileName);
        const std::string_view name = std::string_view(fileName).substr(cut + 1);
        // These name a folder and steps out of it: only the whole path tells where.
        if (name.empty() || name == "." || name == "..")
            return RelPath(fileName);
        const std::string_view folderName = std::string_view(fileName).substr(0, cut + 1);
        auto folder = storedFolders.find(folderName);
        if (folder == storedFolders.end())
            folder = storedFolders.emplace(folderName, RelPath(std::string(folderName))).first;
        std::string path;
        path.reserve(folder->second.size() + name.size());
        path += folder->second;
        path += name;
        return path;
    };
    std::deque<std::string> mendedDescriptions;
    const TList* packages = GetPackages();
    for (int i = 0; packages != nullptr && i < packages->Count(); ++i) {
        const auto record = packages->Items<TPackageRec>(i);
        const auto slot = slotOfGroup.find(record->Group);
        if (slot == slotOfGroup.end())
            continue;
        std::string key = storedPath(record->FileName);
        if (const std::string why = WhyNoKey(key); !why.empty())
            refuse("the path " + QuotedForMessage(key) + " of package " + QuotedForMessage(record->FileName) +
                   " in group " + QuotedForMessage(record->Group) + " " + why);
        std::string_view description = record->Description;
        if (HasLineBreak(description))
            description = mendedDescriptions.emplace_back(WithoutLineBreaks(record->Description));
        stored[slot->second].Entries.emplace_back(std::move(key), description);
    }

    // The new content is built over the old one in memory, so that foreign sections,
    // keys and comments stay, and it replaces the file in one atomic write.
    TMemIniFile ini(IniFileName());
    ini.WriteInteger(SConfigSection, "Left", DialogBounds.Left);
    ini.WriteInteger(SConfigSection, "Top", DialogBounds.Top);
    ini.WriteInteger(SConfigSection, "Right", DialogBounds.Right);
    ini.WriteInteger(SConfigSection, "Bottom", DialogBounds.Bottom);
    ini.WriteString(SConfigSection, "PackagePath", packageFolder);
    ini.EraseSection(SGroupsSection);
    for (const TStoredGroup& group : stored)
        ini.EraseSection(SGroupSectionPrefix + group.Name);
    // The group sections are new sections at the end of the file.
    for (const TStoredGroup& group : stored) {
        ini.WriteString(SGroupsSection, group.Name, "");
        const std::string section = SGroupSectionPrefix + group.Name;
        ini.EraseSection(section);
        for (const auto& [key, description] : group.Entries)
            ini.WriteString(section, key, description);
    }
    ini.UpdateFile();
}

} // namespace Tavik
