// The cost of loading a package by hand, against what reading its records costs.

#include "tests/support/Mappings.h"
#include "tests/support/TempFolder.h"
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

// dlopen, dlsym, Initialize, Finalize, dlclose: the floor any loader stands on.
void BM_RawDlopenCycle(benchmark::State& state) {
    for (auto _ : state) {
        void* library = ::dlopen(SmallPackage.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            state.SkipWithError(::dlerror());
            return;
        }
        const auto initialize = reinterpret_cast<void (*)()>(::dlsym(library, "Initialize"));
        const auto finalize = reinterpret_cast<void (*)()>(::dlsym(library, "Finalize"));
        if (initialize == nullptr || finalize == nullptr) {
            ::dlclose(library);
            state.SkipWithError("the package has no entry points");
            return;
        }
        initialize();
        finalize();
        ::dlclose(library);
    }
    // A package that stayed mapped would make every cycle after the first a cheap
    // reference count.
    if (TavikTest::IsMapped(SmallPackage))
        state.SkipWithError("the package stays mapped after dlclose");
}
BENCHMARK(BM_RawDlopenCycle);

void BM_GetPackageDescription(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Tavik::GetPackageDescription(SmallPackage));
}
BENCHMARK(BM_GetPackageDescription);

void BM_ReadPackageInfo(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Tavik::ReadPackageInfo(SmallPackage));
}
BENCHMARK(BM_ReadPackageInfo);

// The raw cycle plus what LoadPackage and UnloadPackage add: one read of the records,
// the checks, the bookkeeping of loaded packages.
void BM_LoadPackageUnloadPackage(benchmark::State& state) {
    for (auto _ : state)
        Tavik::UnloadPackage(Tavik::LoadPackage(SmallPackage));
    if (TavikTest::IsMapped(SmallPackage))
        state.SkipWithError("the package stays mapped after UnloadPackage");
}
BENCHMARK(BM_LoadPackageUnloadPackage);

// `count` copies of the small package under names of their own: the registry refuses
// one file name twice, and the dynamic loader would share one file's mapping.
struct ManyPackages {
    TavikTest::TTempFolder Folder{"bench"};
    std::vector<std::string> Files;
    explicit ManyPackages(int count) {
        for (int i = 0; i < count; ++i)
            Files.push_back(Folder.Copy(SmallPackage, "Package" + std::to_string(i) + ".bpl"));
        ::sync();
    }
};

// The floor of BM_LoadPackages: dlopen of every copy and its Initialize, then its
// Finalize and dlclose, the last first.
bool RawOpenMany(const std::vector<std::string>& files, std::vector<void*>& libraries) {
    libraries.clear();
    for (const std::string& file : files) {
        void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return false;
        libraries.push_back(library);
        const auto initialize = reinterpret_cast<void (*)()>(::dlsym(library, "Initialize"));
        if (initialize == nullptr)
            return false;
        initialize();
    }
    return true;
}

void RawCloseMany(std::vector<void*>& libraries) {
    for (auto it = libraries.rbegin(); it != libraries.rend(); ++it) {
        if (const auto finalize = reinterpret_cast<void (*)()>(::dlsym(*it, "Finalize")))
            finalize();
        ::dlclose(*it);
    }
    libraries.clear();
}

void BM_RawDlopenMany(benchmark::State& state) {
    const ManyPackages packages(static_cast<int>(state.range(0)));
    std::vector<void*> libraries;
    for (auto _ : state) {
        const bool opened = RawOpenMany(packages.Files, libraries);
        RawCloseMany(libraries);
        if (!opened) {
            state.SkipWithError("a copy of the package did not open");
            return;
        }
    }
    if (TavikTest::IsMapped(packages.Files.back()))
        state.SkipWithError("a package stays mapped after dlclose");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawDlopenMany)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same copies loaded through the server and unloaded all together.
void BM_LoadPackages(benchmark::State& state) {
    const ManyPackages packages(static_cast<int>(state.range(0)));
    const auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    for (auto _ : state) {
        for (const std::string& file : packages.Files)
            server->LoadCustomPackage(file, "Bench");
        const bool complete = server->GetPackages()->Count() == static_cast<int>(packages.Files.size());
        server->UnloadAllPackages();
        if (!complete) {
            state.SkipWithError("not every copy was loaded");
            return;
        }
    }
    if (TavikTest::IsMapped(packages.Files.back()))
        state.SkipWithError("a package stays mapped after UnloadAllPackages");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPackages)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The heap in use (small blocks and mapped ones) as the allocator counts it.
std::int64_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// The memory a loaded package takes beyond what the dynamic loader takes for it: the heap
// grown by loading the copies through the server, less the heap grown by opening them raw.
void BM_PackageMemory(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const ManyPackages packages(count);
    const auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    std::vector<void*> libraries;
    libraries.reserve(packages.Files.size());
    std::int64_t raw = 0;
    std::int64_t loaded = 0;
    for (auto _ : state) {
        std::int64_t before = HeapInUse();
        const bool opened = RawOpenMany(packages.Files, libraries);
        raw = HeapInUse() - before;
        RawCloseMany(libraries);
        libraries.reserve(packages.Files.size());
        if (!opened) {
            state.SkipWithError("a copy of the package did not open");
            return;
        }
        before = HeapInUse();
        for (const std::string& file : packages.Files)
            server->LoadCustomPackage(file, "Bench");
        loaded = HeapInUse() - before;
        server->UnloadAllPackages();
    }
    state.counters["LoaderBytesPerPackage"] = static_cast<double>(raw) / count;
    state.counters["BytesPerPackage"] = static_cast<double>(loaded - raw) / count;
}
BENCHMARK(BM_PackageMemory)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
