// Packages that require others: loading one with two requirements against loading the
// three in order by hand, and listing a folder of packages with and without the cache.

#include "tests/support/TempFolder.h"
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string Leaf = TAVIK_BENCH_PACKAGE_DIR "/bench_dep_leaf.bpl";
const std::string Top = TAVIK_BENCH_PACKAGE_DIR "/bench_dep_top.bpl";

// Top.bpl requiring DepA.bpl and DepB.bpl, all in one folder.
struct TRequirementFolder {
    TavikTest::TTempFolder Folder{"bench-requires"};
    std::string A = Folder.Copy(Leaf, "DepA.bpl");
    std::string B = Folder.Copy(Leaf, "DepB.bpl");
    std::string TopFile = Folder.Copy(Top, "Top.bpl");
};

// The server loads Top.bpl, which loads DepA and DepB first; unloading Top takes them along.
void BM_LoadWithRequirements(benchmark::State& state) {
    const TRequirementFolder files;
    const auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    for (auto _ : state) {
        const Tavik::PPackageRec top = server->LoadCustomPackage(files.TopFile, "");
        if (Tavik::Packages->Count() != 3 || top->Needs.size() != 2) {
            state.SkipWithError("Top did not load with its two requirements");
            return;
        }
        server->UnloadCustomPackage(top);
        if (Tavik::Packages->Count() != 0) {
            state.SkipWithError("the requirements stayed loaded");
            return;
        }
    }
}
BENCHMARK(BM_LoadWithRequirements);

// The same three packages, loaded by hand in an order that satisfies Top, and unloaded by hand.
void BM_LoadThreeByHand(benchmark::State& state) {
    const TRequirementFolder files;
    const auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
    for (auto _ : state) {
        const Tavik::PPackageRec a = server->LoadCustomPackage(files.A, "");
        const Tavik::PPackageRec b = server->LoadCustomPackage(files.B, "");
        const Tavik::PPackageRec top = server->LoadCustomPackage(files.TopFile, "");
        if (Tavik::Packages->Count() != 3 || top->Needs.size() != 2) {
            state.SkipWithError("Top did not load against DepA and DepB");
            return;
        }
        server->UnloadCustomPackage(top);
        server->UnloadCustomPackage(b);
        server->UnloadCustomPackage(a);
    }
}
BENCHMARK(BM_LoadThreeByHand);

// A folder of `count` packages (copies of one), made once per size.
const TavikTest::TTempFolder& PackageFolder(int count) {
    static std::map<int, std::unique_ptr<TavikTest::TTempFolder>> folders;
    auto& folder = folders[count];
    if (!folder) {
        folder = std::make_unique<TavikTest::TTempFolder>("bench-folder");
        for (int i = 0; i < count; ++i)
            folder->Copy(Leaf, "pkgs/P" + std::to_string(i) + ".bpl");
    }
    return *folder;
}

bool AllPackages(const std::vector<Tavik::TDiscoveredPackage>& listing, int count) {
    if (static_cast<int>(listing.size()) != count)
        return false;
    for (const Tavik::TDiscoveredPackage& p : listing)
        if (p.Kind != Tavik::dkPackage || p.Info.Metadata.VersionText() != "1.0.0")
            return false;
    return true;
}

// The first listing: every file is read, and the cache is written.
void BM_ListFolder(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TavikTest::TTempFolder& folder = PackageFolder(count);
    const std::string cache = folder.File("host.pkgcache");
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(cache);
        state.ResumeTiming();
        std::size_t read = 0;
        const auto listing = Tavik::ListPackageFolder(folder.File("pkgs"), cache, &read);
        if (!AllPackages(listing, count) || read != static_cast<std::size_t>(count)) {
            state.SkipWithError("the listing is wrong");
            return;
        }
    }
}
BENCHMARK(BM_ListFolder)->Arg(1000)->Unit(benchmark::kMillisecond);

// The listing again: nothing changed, so every file's records come from the cache.
void BM_ListFolderCached(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const TavikTest::TTempFolder& folder = PackageFolder(count);
    const std::string cache = folder.File("host.pkgcache");
    Tavik::ListPackageFolder(folder.File("pkgs"), cache);
    for (auto _ : state) {
        std::size_t read = 1;
        const auto listing = Tavik::ListPackageFolder(folder.File("pkgs"), cache, &read);
        if (!AllPackages(listing, count) || read != 0) {
            state.SkipWithError("the cached listing is wrong or read files");
            return;
        }
    }
}
BENCHMARK(BM_ListFolderCached)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The folder's names read and every file's identity looked up once, on one thread, which a
// cache that notices changed files cannot skip: the floor under a cached listing.
void BM_FloorStatEach(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string folder = PackageFolder(count).File("pkgs");
    for (auto _ : state) {
        int found = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found += entry.is_regular_file() && entry.file_size() > 0 ? 1 : 0;
        if (found != count) {
            state.SkipWithError("the folder lost files");
            return;
        }
    }
}
BENCHMARK(BM_FloorStatEach)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
