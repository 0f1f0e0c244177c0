// What the check for leftovers adds to a load and unload: one walk over the live components,
// each tested against the package's segments, with 100 components alive in the registry
// (clients of a host form, each with a handler and an app object). The pair runs the same
// cycle with the check and without it.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packages/ModuleLeftovers_i.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

void LoadUnloadWithComponents(benchmark::State& state, bool checked) {
    auto form = std::make_unique<Tavik::TComponent>(nullptr);
    auto* server = new Tavik::TDynBPLServer(form.get());
    for (int i = 1; i < state.range(0); ++i) {
        auto* client = new Tavik::TDynBPLClient(form.get());
        client->OnServiceCall = [](Tavik::TObject*, const std::string&, std::int32_t, Tavik::TObject*,
                                   bool& handled) { handled = true; };
        client->AppObjects()->Add();
    }
    Tavik::PackageLoading::SetLeftoverCheck(checked);
    for (auto _ : state)
        server->UnloadCustomPackage(server->LoadCustomPackage(SmallPackage, ""));
    Tavik::PackageLoading::SetLeftoverCheck(true);
}

void BM_LoadUnloadPackageChecked(benchmark::State& state) {
    LoadUnloadWithComponents(state, true);
}
BENCHMARK(BM_LoadUnloadPackageChecked)->Arg(100);

void BM_LoadUnloadPackageUnchecked(benchmark::State& state) {
    LoadUnloadWithComponents(state, false);
}
BENCHMARK(BM_LoadUnloadPackageUnchecked)->Arg(100);

} // namespace
