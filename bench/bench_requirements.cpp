// Packages that require others: loading one with two requirements against loading the
// three in order by hand, and listing a folder of packages with and without the cache.

#include "tests/support/TempFolder.h"
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/server/BPLServer.h>

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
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

// The folder read and every file's identity looked up once, on one thread, which a cache
// that notices changed files cannot skip: the floor under a cached listing of a folder of
// at most ParallelStatThreshold names. Above that the listing reads the identities on a few
// threads, and BM_ListFolderStatFloorParallel is its floor.
void BM_ListFolderStatFloor(benchmark::State& state) {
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
BENCHMARK(BM_ListFolderStatFloor)->Arg(1000)->Unit(benchmark::kMillisecond);

// The floor under the cached listing of a large folder: the folder read, then the status of
// every ".bpl" name through the folder's handle, split over as many threads as the listing
// uses (at most 4 with the calling one, which takes a share itself), started afresh each time.
void BM_ListFolderStatFloorParallel(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string folder = PackageFolder(count).File("pkgs");
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    for (auto _ : state) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) {
            state.SkipWithError("the folder cannot be read");
            return;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).ends_with(".bpl"))
                names.emplace_back(entry->d_name);
        std::vector<char> regular(names.size(), 0);
        const std::size_t chunk = (names.size() + threads - 1) / threads;
        const auto stat = [&](std::size_t part) {
            for (std::size_t i = part * chunk; i < std::min(names.size(), (part + 1) * chunk); ++i) {
                struct stat st {};
                regular[i] = ::fstatat(::dirfd(dir), names[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                             S_ISREG(st.st_mode) && st.st_size > 0;
            }
        };
        std::vector<std::thread> workers;
        for (std::size_t part = 1; part < threads; ++part)
            workers.emplace_back(stat, part);
        stat(0);
        for (std::thread& worker : workers)
            worker.join();
        ::closedir(dir);
        if (std::count(regular.begin(), regular.end(), 1) != count) {
            state.SkipWithError("the folder lost files");
            return;
        }
    }
}
BENCHMARK(BM_ListFolderStatFloorParallel)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
