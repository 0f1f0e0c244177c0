// The cost of loading a package by hand, against what reading its records costs.

#include "platform/packages/PackageLoader.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::string SmallPackage = TAVIK_BENCH_PACKAGE_DIR "/bench_small.bpl";

bool IsMapped(const std::string& file) {
    const std::string real = std::filesystem::canonical(file).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(real) != std::string::npos)
            return true;
    return false;
}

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
    if (IsMapped(SmallPackage))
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
    if (IsMapped(SmallPackage))
        state.SkipWithError("the package stays mapped after UnloadPackage");
}
BENCHMARK(BM_LoadPackageUnloadPackage);

} // namespace
