// Packages that load on first use: a start that declares them against one that loads them,
// the first use of a declared command against a load and an execute, and the memory a
// declared package takes.
#include "tests/support/Mappings.h"
#include "tests/support/TempFolder.h"
#include <tavik/core/AppObject.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>
#include <tavik/server/BPLServer_i.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

const std::string CommandPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_ondemand.bpl";

// What bench_ondemand registers, as it declares it.
TPackageDeclarations CommandDeclarations() {
    TDeclaredClient client;
    client.Name = "BenchDemand";
    client.Services = {"BenchDemand.Run"};
    client.AppObjects.push_back(
        {"TAppObject", 0, {{"ObjectType", "otCommand"}, {"Caption", "Run"}, {"MenuPath", "Tools"}}});
    return {{client}};
}

std::int64_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// Load the package, execute its command; the unload is not measured.
void BM_LoadAndExecute(benchmark::State& state) {
    const TavikTest::TTempFolder folder("bench");
    const std::string file = folder.Copy(CommandPackage, "bench_ondemand.bpl");
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    for (auto _ : state) {
        server->LoadCustomPackage(file, "Packages");
        TAppObject* command = server->GetAppObjectByID("bench_ondemand_BenchDemand_Obj0");
        if (command == nullptr) {
            state.SkipWithError("the package registered no command");
            return;
        }
        command->Execute();
        state.PauseTiming();
        server->UnloadAllPackages();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadAndExecute)->Unit(benchmark::kMicrosecond);

// Execute the declared command of the package, not loaded yet: the activation loads it, its
// command takes over and runs. Its unload, which declares it again, is not measured.
void BM_FirstUse(benchmark::State& state) {
    const TavikTest::TTempFolder folder("bench");
    const std::string file = folder.Copy(CommandPackage, "bench_ondemand.bpl");
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    Detail::TServerAccess::DeclarePackage(
        *server, {"bench_ondemand.bpl", file, "Packages", 0, "On demand", CommandDeclarations()});
    for (auto _ : state) {
        TAppObject* declared = server->GetAppObjectByID("bench_ondemand_BenchDemand_Obj0");
        if (declared == nullptr || server->DeclaredPackages.size() != 1) {
            state.SkipWithError("the package is not declared");
            return;
        }
        declared->Execute();
        state.PauseTiming();
        const bool loaded = Packages != nullptr && Packages->Count() == 1;
        server->UnloadAllPackages();
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the execute did not load the package");
            return;
        }
    }
}
BENCHMARK(BM_FirstUse)->Unit(benchmark::kMicrosecond);

// LoadFromIniFile of `count` copies of the on-demand package, listed in one group: each is
// declared, none mapped. Against BM_LoadFromIniFile of as many packages loaded at start.
// Reports the heap a declared package takes.
void BM_StartDeclared(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TavikTest::TTempFolder folder("bench");
    std::vector<std::string> files;
    std::string text = "[Tavik Groups]\nPackages=\n[Tavik_Packages]\n";
    for (int i = 0; i < count; ++i) {
        files.push_back(folder.Copy(CommandPackage, "Plugins/Package" + IntToStr(i) + ".bpl"));
        text += "../Plugins/Package" + IntToStr(i) + ".bpl=\n";
    }
    const std::string ini = folder.Write("config/host.ini", text);
    const auto server = std::make_unique<TDynBPLServer>(nullptr);
    server->SetPathSaveType(stRelativeToIni);
    std::int64_t bytes = 0;
    for (auto _ : state) {
        server->SetIniFileName(ini);
        const std::int64_t before = HeapInUse();
        server->LoadFromIniFile();
        bytes = HeapInUse() - before;
        state.PauseTiming();
        const bool declared = server->DeclaredPackages.size() == files.size() &&
                              (Packages == nullptr || Packages->Count() == 0) &&
                              !TavikTest::IsMapped(files.back());
        // A read of no file withdraws every declared package.
        server->SetIniFileName("");
        server->LoadFromIniFile();
        state.ResumeTiming();
        if (!declared) {
            state.SkipWithError("the start did not declare every package, unmapped");
            return;
        }
    }
    state.counters["BytesPerDeclaredPackage"] = static_cast<double>(bytes) / count;
}
BENCHMARK(BM_StartDeclared)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
