// A package loaded and unloaded through the server, against the raw dlopen cycle of the
// same file (BM_RawDlopenCycle, bench_packages.cpp): what the registry adds is the
// description, the version check and its own bookkeeping.

#include "tests/support/Mappings.h"
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

void BM_LoadUnloadPackage(benchmark::State& state) {
    const auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    for (auto _ : state) {
        const Tavik::PPackageRec record = server->LoadCustomPackage(SmallPackage, "Bench");
        server->UnloadCustomPackage(record);
    }
    // A module that stayed mapped would turn every load after the first into a
    // reference count.
    if (TavikTest::IsMapped(SmallPackage))
        state.SkipWithError("the package stays mapped after UnloadCustomPackage");
}
BENCHMARK(BM_LoadUnloadPackage);

} // namespace
