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

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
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
BENCHMARK(BM_BuildIniText)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The floor of BM_BuildIniText: the same text by plain appends, from the same records
// (file name, group, description), the stored path made by cutting the base folder off.
void BM_FloorBuildIniText(benchmark::State& state) {
    const int packages = static_cast<int>(state.range(0));
    SaveSetup setup(packages);
    if (!setup.Error.empty()) {
        state.SkipWithError(setup.Error.c_str());
        return;
    }
    const TDynBPLServer& server = *setup.Server;
    const std::string base = setup.Folder.File("");
    const auto build = [&] {
        std::string text = "[Tavik ConfigDialog]\nLeft=" + IntToStr(server.DialogBounds.Left) +
                           "\nTop=" + IntToStr(server.DialogBounds.Top) +
                           "\nRight=" + IntToStr(server.DialogBounds.Right) +
                           "\nBottom=" + IntToStr(server.DialogBounds.Bottom) + "\nPackagePath=../" +
                           server.PackagePath.substr(base.size()) + "\n[Tavik Groups]\n";
        for (int g = 0; g < server.Groups.Count(); ++g) {
            text += server.Groups[g];
            text += "=\n";
        }
        const TList* records = server.GetPackages();
        for (int g = 0; g < server.Groups.Count(); ++g) {
            const std::string& group = server.Groups[g];
            text += "[Tavik_";
            text += group;
            text += "]\n";
            for (int i = 0; i < records->Count(); ++i) {
                const TPackageRec* record = records->Items<TPackageRec>(i);
                if (record->Group != group)
                    continue;
                text += "../";
                text.append(record->FileName, base.size());
                text += '=';
                text += record->Description;
                text += '\n';
            }
        }
        return text;
    };
    if (build() != FloorContent(packages)) {
        state.SkipWithError("the floor does not build the save's text");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(build());
}
BENCHMARK(BM_FloorBuildIniText)->Arg(1000)->Unit(benchmark::kMicrosecond);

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
BENCHMARK(BM_LoadFromIniFile)->Arg(100)->Unit(benchmark::kMicrosecond);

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
