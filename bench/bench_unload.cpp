// Unloading many packages at once, each a client with a service and an app object: what
// each unload adds beyond the system loader's own work must not grow with the number of
// packages that are still loaded. The system loader's share (the time inside dlopen,
// dlclose, dladdr, dladdr1 and dlinfo) is shown beside, counted by the wrappers below, and
// so is the load of the same packages.

#include "tests/support/Mappings.h"
#include "tests/support/TempFolder.h"
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The time spent inside the system loader's functions while Counting is set. Calls made
// from inside one of them (a library's constructors and destructors run inside dlopen and
// dlclose) count once, with the outer one.
bool Counting = false;
int Depth = 0;
std::int64_t LoaderNanoseconds = 0;

template <class Call> auto Timed(Call&& call) {
    if (!Counting || Depth > 0)
        return call();
    ++Depth;
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    LoaderNanoseconds +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
            .count();
    --Depth;
    return result;
}

template <class Function> Function Real(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

// The executable's definitions come before the C library's for every library of the
// process, the framework's included (the build hides symbols by default: these are shown);
// each passes the call on to the C library's own.
#pragma GCC visibility push(default)
extern "C" {

void* dlopen(const char* file, int mode) noexcept {
    static const auto real = Real<void* (*)(const char*, int)>("dlopen");
    return Timed([&] { return real(file, mode); });
}

int dlclose(void* handle) noexcept {
    static const auto real = Real<int (*)(void*)>("dlclose");
    return Timed([&] { return real(handle); });
}

int dladdr(const void* address, Dl_info* info) noexcept {
    static const auto real = Real<int (*)(const void*, Dl_info*)>("dladdr");
    return Timed([&] { return real(address, info); });
}

int dladdr1(const void* address, Dl_info* info, void** extra, int flags) noexcept {
    static const auto real = Real<int (*)(const void*, Dl_info*, void**, int)>("dladdr1");
    return Timed([&] { return real(address, info, extra, flags); });
}

int dlinfo(void* handle, int request, void* arg) noexcept {
    static const auto real = Real<int (*)(void*, int, void*)>("dlinfo");
    return Timed([&] { return real(handle, request, arg); });
}

} // extern "C"
#pragma GCC visibility pop

namespace {

const std::string UnloadPackage = TAVIK_BENCH_PACKAGE_DIR "/unload_bench.bpl";

// The copies, made once for the largest size and shared by every size: a copy is a module
// of its own for the system loader.
const std::vector<std::string>& Copies(std::size_t count) {
    static TavikTest::TTempFolder folder{"bench-unload"};
    static std::vector<std::string> files;
    while (files.size() < count)
        files.push_back(folder.Copy(
            UnloadPackage, "Unload" + Tavik::IntToStr(static_cast<std::int64_t>(files.size())) + ".bpl"));
    return files;
}

std::int64_t Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

// Loads the copies through one server (not measured), then measures UnloadAllPackages.
// The counters give per package, in microseconds, the load and the unload, each in all
// and the system loader's share of it.
void BM_UnloadAllPackages(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    // Each loaded package holds one descriptor.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    const std::vector<std::string>& files = Copies(count);
    std::int64_t load = 0;
    std::int64_t loadLoader = 0;
    std::int64_t unload = 0;
    std::int64_t unloadLoader = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        LoaderNanoseconds = 0;
        Counting = true;
        auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < count; ++i)
            server->LoadCustomPackage(files[i], "Bench");
        load += Since(start);
        loadLoader += LoaderNanoseconds;
        const bool complete = server->GetPackages()->Count() == static_cast<int>(count);
        LoaderNanoseconds = 0;
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        server->UnloadAllPackages();
        unload += Since(start);
        state.PauseTiming();
        Counting = false;
        unloadLoader += LoaderNanoseconds;
        server.reset();
        state.ResumeTiming();
        if (!complete) {
            state.SkipWithError("not every copy was loaded");
            return;
        }
    }
    if (TavikTest::IsMapped(files[0]) || TavikTest::IsMapped(files[count - 1])) {
        state.SkipWithError("a package stays mapped after UnloadAllPackages");
        return;
    }
    const double packages = static_cast<double>(state.iterations()) * static_cast<double>(count) * 1000.0;
    state.counters["LoadUs"] = static_cast<double>(load) / packages;
    state.counters["LoadLoaderUs"] = static_cast<double>(loadLoader) / packages;
    state.counters["LoadOwnUs"] = static_cast<double>(load - loadLoader) / packages;
    state.counters["UnloadUs"] = static_cast<double>(unload) / packages;
    state.counters["UnloadLoaderUs"] = static_cast<double>(unloadLoader) / packages;
    state.counters["UnloadOwnUs"] = static_cast<double>(unload - unloadLoader) / packages;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UnloadAllPackages)->Arg(500)->Arg(3000)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
