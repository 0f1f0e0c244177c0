// Loading N copies of a small package through the server and unloading them all, at
// several sizes: the cost per package must stay flat as N grows (the registry's lookups by
// file name, by file identity and by app group, the lowest free app-group number and the
// removal of a record all have to stay independent of the number of packages).
//
// Sizes. Every loaded library costs the process several memory mappings (its segments,
// about five for a small package), and the kernel's vm.max_map_count is 65530 by default:
// 10,000 copies fit (about 50,000 mappings), 100,000 cannot, so the sweep stops at 10,000.
//
// The dynamic loader itself is not flat: each dlopen compares the name with every loaded
// object and each dlclose sorts every loaded object again, so its cost per package grows
// with N. BM_DlopenPackages measures that floor over the same copies (dlopen, the entry
// points, Initialize, Finalize, dlclose, last first); the difference between the two per
// package is what the framework adds, and it is that difference that has to stay flat.

#include "tests/support/TempFolder.h"
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

// The copies, made once for the largest size and shared by every size: a copy is a
// module of its own for the dynamic loader.
class TCopies {
public:
    const std::vector<std::string>& Files(std::size_t count) {
        while (FFiles.size() < count)
            FFiles.push_back(FFolder.Copy(
                SmallPackage, "Copy" + Tavik::IntToStr(static_cast<std::int64_t>(FFiles.size())) + ".bpl"));
        return FFiles;
    }

private:
    TavikTest::TTempFolder FFolder{"bench-sweep"};
    std::vector<std::string> FFiles;
};

TCopies& Copies() {
    static TCopies copies;
    return copies;
}

void BM_LoadAndUnloadPackages(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& files = Copies().Files(count);
    for (auto _ : state) {
        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        for (std::size_t i = 0; i < count; ++i)
            server->LoadCustomPackage(files[i], "");
        server->UnloadAllPackages();
        if (Tavik::Packages->Count() != 0) {
            state.SkipWithError("packages stayed loaded");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_LoadAndUnloadPackages)
    ->Arg(1000)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_DlopenPackages(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::vector<std::string>& files = Copies().Files(count);
    std::vector<void*> libraries(count);
    for (auto _ : state) {
        for (std::size_t i = 0; i < count; ++i) {
            libraries[i] = ::dlopen(files[i].c_str(), RTLD_NOW | RTLD_LOCAL);
            const auto initialize =
                libraries[i] ? reinterpret_cast<void (*)()>(::dlsym(libraries[i], "Initialize")) : nullptr;
            if (initialize == nullptr) {
                state.SkipWithError("a copy does not load");
                return;
            }
            initialize();
        }
        for (std::size_t i = count; i-- > 0;) {
            reinterpret_cast<void (*)()>(::dlsym(libraries[i], "Finalize"))();
            ::dlclose(libraries[i]);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_DlopenPackages)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
