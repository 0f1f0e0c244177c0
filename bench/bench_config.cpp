// The server's configuration file. A save of N packages is measured against the
// floor of bench_ini.cpp (BM_FloorWriteIni: the same finished content written once,
// durably); a load from the file against the same packages loaded by direct calls.
#include "tests/support/TempFolder.h"
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>
#include <tavik/server/BPLServer_i.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace Tavik;

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

// The floor's configuration: ten groups, package i in group i % 10, stored relative
// to the file's folder.
std::string PackageKey(int i) {
    return "../Plugins/Group" + IntToStr(i % 10) + "/Package" + IntToStr(i) + ".bpl";
}

std::string Description(int i) {
    return "Description of package " + IntToStr(i);
}

// The content BM_FloorWriteIni writes for `packages` packages.
std::string FloorContent(int packages) {
    std::string text =
        "[Tavik ConfigDialog]\nLeft=300\nTop=200\nRight=713\nBottom=420\nPackagePath=../Plugins/\n"
        "[Tavik Groups]\n";
    for (int g = 0; g < 10; ++g)
        text += "Group" + IntToStr(g) + "=\n";
    for (int g = 0; g < 10; ++g) {
        text += "[Tavik_Group" + IntToStr(g) + "]\n";
        for (int i = g; i < packages; i += 10)
            text += PackageKey(i) + "=" + Description(i) + "\n";
    }
    return text;
}

// A server with `packages` real packages, the floor's content exactly: the packages are
// copies of the small package at the floor's paths, and their descriptions are set to
// the floor's texts (a save writes whatever the records hold).
struct SaveSetup {
    TavikTest::TTempFolder Folder{"bench"};
    std::unique_ptr<TDynBPLServer> Server = std::make_unique<TDynBPLServer>(nullptr);
    std::string Error;

    explicit SaveSetup(int packages) {
        std::filesystem::create_directories(Folder.File("config"));
        Server->SetPathSaveType(stRelativeToIni);
        Server->SetIniFileName(Folder.File("config/host.ini"));
        for (int g = 0; g < 10; ++g)
            Server->Groups.Add("Group" + IntToStr(g));
        try {
            for (int i = 0; i < packages; ++i) {
                const PPackageRec record = Server->LoadCustomPackage(
                    Folder.Copy(SmallPackage,
                                "Plugins/Group" + IntToStr(i % 10) + "/Package" + IntToStr(i) + ".bpl"),
                    "Group" + IntToStr(i % 10));
                record->Description = Description(i);
            }
        } catch (const std::exception& error) {
            Error = error.what();
            return;
        }
        // The copies are still being written back to the disk: a measured save would wait
        // for them in its flush.
        ::sync();
        Server->DialogBounds = TRect{300, 200, 713, 420};
        Server->PackagePath = Folder.File("Plugins/");
    }
};

void BM_SaveToIniFile(benchmark::State& state) {
    const int packages = static_cast<int>(state.range(0));
    SaveSetup setup(packages);
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    TDynBPLServer* server = setup.Server.get();
    // The first save creates the file; every measured one rewrites it, as a host does.
    server->SaveToIniFile();
    if (TavikTest::ReadFile(server->IniFileName()) != FloorContent(packages)) {
        state.SkipWithError("the save does not write the floor's content");
        return;
    }
    for (auto _ : state)
        server->SaveToIniFile();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FloorContent(packages).size()));
}
BENCHMARK(BM_SaveToIniFile)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The text a save writes, built in memory over the file's present content (read once,
// before the loop), as a save builds it before its atomic write.
void BM_BuildIniText(benchmark::State& state) {
    const int packages = static_cast<int>(state.range(0));
    SaveSetup setup(packages);
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    TDynBPLServer* server = setup.Server.get();
    server->SaveToIniFile();
    const std::string current = TavikTest::ReadFile(server->IniFileName());
    if (current != FloorContent(packages) ||
        Detail::TServerAccess::BuildIniText(*server, current) != current) {
        state.SkipWithError("the text built is not the file the save writes");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Detail::TServerAccess::BuildIniText(*server, current));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * current.size()));
}
// The pair warms up before it measures: the allocator then holds what this work leaves
// (its heap grown, its thresholds moved), whatever the benchmarks before it left.
BENCHMARK(BM_BuildIniText)->Arg(1000)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

// What BuildIniText does, written plainly, for the floor: the file's lines are copied
// except the dialog's keys, which take their new values in their section, and the sections
// the save writes anew (the groups' list, every group's section and its sections of marks,
// the old section of skip marks); then those sections follow, the sections of marks empty
// here and so erased. Every stored path is made relative to the file's folder and
// checked as a key, every description loses its line breaks. Section and key names compare
// without regard to case, as the file's reader does.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Appends to `text` the name of `file` relative to the folder `folder` (which ends in "/"),
// both absolute.
void AppendRelative(std::string& text, const std::string& folder, const std::string& file) {
    std::size_t common = 0;
    for (std::size_t i = 0; i < folder.size() && i < file.size() && folder[i] == file[i]; ++i)
        if (folder[i] == '/')
            common = i + 1;
    for (std::size_t i = common; i < folder.size(); ++i)
        if (folder[i] == '/')
            text += "../";
    text.append(file, common);
}

std::string RelativeTo(const std::string& folder, const std::string& file) {
    std::string relative;
    AppendRelative(relative, folder, file);
    return relative;
}

// Empty when `key` can be a key line of the file.
std::string WhyNotAKey(std::string_view key) {
    if (key.find_first_of("\r\n") != std::string_view::npos)
        return "holds a line break";
    const std::string_view first = Trimmed(key);
    if (!first.empty() && (first.front() == '[' || first.front() == ';'))
        return "begins with \"" + std::string(1, first.front()) + "\"";
    return {};
}

std::string PlainIniText(const TDynBPLServer& server, std::string_view current) {
    const std::string folder = ExtractFilePath(server.IniFileName());
    const std::pair<std::string, std::string> dialog[] = {
        {"Left", IntToStr(server.DialogBounds.Left)},
        {"Top", IntToStr(server.DialogBounds.Top)},
        {"Right", IntToStr(server.DialogBounds.Right)},
        {"Bottom", IntToStr(server.DialogBounds.Bottom)},
        {"PackagePath", RelativeTo(folder, server.PackagePath)}};
    const auto rewritten = [&server](std::string_view section) {
        if (SameText(section, "Tavik Groups") || SameText(section, "Tavik Skipped"))
            return true;
        for (int g = 0; g < server.Groups.Count(); ++g)
            for (const char* prefix : {"Tavik_", "Tavik Skipped_", "Tavik Off_", "Tavik Activation_"})
                if (SameText(section, prefix + server.Groups[g]))
                    return true;
        return false;
    };
    std::string text;
    bool inDialog = false;
    bool dialogSeen = false;
    bool written[std::size(dialog)] = {};
    // The dialog's keys that its section lacks join it at its end.
    const auto endDialog = [&] {
        for (std::size_t k = 0; k < std::size(dialog); ++k)
            if (!written[k])
                text.append(dialog[k].first).append("=").append(dialog[k].second).append("\n");
        inDialog = false;
    };
    bool dropping = false;
    while (!current.empty()) {
        const std::size_t end = current.find('\n');
        const std::string_view line = current.substr(0, end);
        current.remove_prefix(end == std::string_view::npos ? current.size() : end + 1);
        const std::string_view trimmed = Trimmed(line);
        bool replaced = false;
        if (trimmed.starts_with('[') && trimmed.ends_with(']')) {
            if (inDialog)
                endDialog();
            const std::string_view name = trimmed.substr(1, trimmed.size() - 2);
            inDialog = !dialogSeen && SameText(name, "Tavik ConfigDialog");
            dialogSeen |= inDialog;
            dropping = rewritten(name);
        } else if (const std::size_t equals = line.find('='); inDialog && equals != std::string_view::npos) {
            for (std::size_t k = 0; k < std::size(dialog) && !replaced; ++k)
                if (SameText(Trimmed(line.substr(0, equals)), dialog[k].first)) {
                    text.append(dialog[k].first).append("=").append(dialog[k].second).append("\n");
                    written[k] = replaced = true;
                }
        }
        if (!dropping && !replaced)
            text.append(line).append("\n");
    }
    if (inDialog)
        endDialog();
    if (!dialogSeen) {
        text += "[Tavik ConfigDialog]\n";
        endDialog();
    }
    text += "[Tavik Groups]\n";
    for (int g = 0; g < server.Groups.Count(); ++g)
        text.append(server.Groups[g]).append("=\n");
    // The records of each group, in their order, found in one pass.
    std::unordered_map<std::string_view, std::size_t> groupAt;
    for (int g = 0; g < server.Groups.Count(); ++g)
        groupAt.try_emplace(server.Groups[g], static_cast<std::size_t>(g));
    std::vector<std::vector<const TPackageRec*>> members(static_cast<std::size_t>(server.Groups.Count()));
    const TList* records = server.GetPackages();
    for (int i = 0; i < records->Count(); ++i) {
        const TPackageRec* record = records->Items<TPackageRec>(i);
        if (const auto at = groupAt.find(record->Group); at != groupAt.end() && record->RequiredBy.empty())
            members[at->second].push_back(record);
    }
    for (int g = 0; g < server.Groups.Count(); ++g) {
        const std::string& group = server.Groups[g];
        text.append("[Tavik_").append(group).append("]\n");
        for (const TPackageRec* record : members[static_cast<std::size_t>(g)]) {
            const std::size_t keyAt = text.size();
            AppendRelative(text, folder, record->FileName);
            if (const std::string why = WhyNotAKey(std::string_view(text).substr(keyAt)); !why.empty())
                throw std::runtime_error("the path " + text.substr(keyAt) + " " + why);
            text += '=';
            const std::size_t descriptionAt = text.size();
            text += record->Description;
            for (std::size_t c = descriptionAt; c < text.size(); ++c)
                if (text[c] == '\r' || text[c] == '\n')
                    text[c] = ' ';
            text += '\n';
        }
    }
    return text;
}

// The floor of BM_BuildIniText: PlainIniText over the same content and records, its answer
// checked against the save's own over that content and over a content that differs from
// it in every part the save rewrites or keeps.
void BM_FloorBuildIniText(benchmark::State& state) {
    const int packages = static_cast<int>(state.range(0));
    SaveSetup setup(packages);
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    const TDynBPLServer& server = *setup.Server;
    setup.Server->SaveToIniFile();
    const std::string current = TavikTest::ReadFile(server.IniFileName());
    const std::string other = "; kept\n[Host]\nWindow=1\n[tavik configdialog]\nleft=1\nColour=red\n"
                              "[Tavik_Group3]\nold.bpl=gone\n[Tavik Skipped]\nx.bpl=1\n[Host Tail]\nA=b\n";
    for (const std::string& text : {current, other, std::string("[Host]\nA=b\n")})
        if (PlainIniText(server, text) != Detail::TServerAccess::BuildIniText(server, text)) {
            state.SkipWithError("the floor does not build the save's text");
            return;
        }
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainIniText(server, current));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * current.size()));
}
BENCHMARK(BM_FloorBuildIniText)->Arg(1000)->MinWarmUpTime(0.2)->Unit(benchmark::kMicrosecond);

// The packages of the load benchmarks: copies of the small package, listed in one
// group of a file, relative to the file's folder.
struct LoadSetup {
    TavikTest::TTempFolder Folder{"bench"};
    std::vector<std::string> Files;
    std::string Ini;

    explicit LoadSetup(int packages) {
        std::string text = "[Tavik Groups]\nPackages=\n[Tavik_Packages]\n";
        for (int i = 0; i < packages; ++i) {
            Files.push_back(Folder.Copy(SmallPackage, "Plugins/Package" + IntToStr(i) + ".bpl"));
            text += "../Plugins/Package" + IntToStr(i) + ".bpl=\n";
        }
        Ini = Folder.Write("config/host.ini", text);
        ::sync();
    }
};

void BM_LoadFromIniFile(benchmark::State& state) {
    const LoadSetup setup(static_cast<int>(state.range(0)));
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    server->SetPathSaveType(stRelativeToIni);
    server->SetIniFileName(setup.Ini);
    for (auto _ : state) {
        server->LoadFromIniFile();
        state.PauseTiming();
        const bool complete = Packages->Count() == static_cast<int>(setup.Files.size()) &&
                              Packages->Items<TPackageRec>(0)->FileName == setup.Files.front();
        server->UnloadAllPackages();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("the load did not load every package of the file");
            return;
        }
    }
}
BENCHMARK(BM_LoadFromIniFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LoadCustomPackages(benchmark::State& state) {
    const LoadSetup setup(static_cast<int>(state.range(0)));
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    for (auto _ : state) {
        for (const std::string& file : setup.Files)
            server->LoadCustomPackage(file, "Packages");
        state.PauseTiming();
        server->UnloadAllPackages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadCustomPackages)->Arg(100)->Unit(benchmark::kMicrosecond);

// A save of many groups, each with one package, against the number of groups; items per
// second stay level when the save's cost per group does. The packages are configured
// entries that did not load (a share that is not mounted), so that the sweep needs no
// 100,000 loaded modules: the save gives each its stored path and place as for a loaded
// package.
std::string GroupsContent(int groups) {
    std::string text =
        "[Tavik ConfigDialog]\nLeft=300\nTop=200\nRight=713\nBottom=420\nPackagePath=../Plugins/\n"
        "[Tavik Groups]\n";
    for (int g = 0; g < groups; ++g)
        text += "Group" + IntToStr(g) + "=\n";
    for (int g = 0; g < groups; ++g)
        text += "[Tavik_Group" + IntToStr(g) + "]\n../Plugins/Group" + IntToStr(g) +
                "/Package.bpl=" + Description(g) + "\n";
    return text;
}

void BM_SaveGroups(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0));
    const TavikTest::TTempFolder folder("bench");
    std::filesystem::create_directories(folder.File("config"));
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    server->SetPathSaveType(stRelativeToIni);
    server->SetIniFileName(folder.File("config/host.ini"));
    server->DialogBounds = TRect{300, 200, 713, 420};
    server->PackagePath = folder.File("Plugins/");
    for (int g = 0; g < groups; ++g) {
        const std::string group = "Group" + IntToStr(g);
        server->Groups.Add(group);
        server->NotLoadedPackages.push_back({"../Plugins/" + group + "/Package.bpl",
                                             folder.File("Plugins/" + group + "/Package.bpl"), group, 0,
                                             "the share is not mounted", Description(g)});
    }
    // The first save creates the file; every measured one rewrites it, as a host does.
    server->SaveToIniFile();
    const std::string content = GroupsContent(groups);
    if (TavikTest::ReadFile(server->IniFileName()) != content) {
        state.SkipWithError("the save does not write one section per group");
        return;
    }
    for (auto _ : state)
        server->SaveToIniFile();
    state.SetItemsProcessed(state.iterations() * groups);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_SaveGroups)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
