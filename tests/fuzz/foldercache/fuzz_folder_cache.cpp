// The folder cache on arbitrary bytes. The fuzzer's folder holds a package and a file that
// is no package; each input, followed by its checksum so that the entries behind it are
// read, is the cache file of a listing of that folder. Whatever the cache holds, the
// listing names each file of the folder once, in order, and leaves a cache from which the
// next listing reads nothing and lists the same.
//
// At its start the target lists its folder once and writes the cache that leaves into the
// corpus folder it is given, without the checksum: a seed of entries that the listing takes.

#include "fuzz/FuzzCheck.h"

#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packagefiles/PackageFolder_i.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The folder is named relative to the fuzzer's own temporary folder, so that the paths in
// the cache are the same in every run.
const std::string Folder = "folder";
const std::string CacheFile = "packages.cache";
const char* const Files[] = {"a-package.bpl", "b-no-package.bpl"};
// The fuzzer's temporary folder, entered for each input only: the fuzzer names its corpus
// and its findings relative to the folder it was started in.
std::string Work;

// Enters the temporary folder while it lives.
class TInWork {
public:
    TInWork() : FBack(std::filesystem::current_path()) { std::filesystem::current_path(Work); }
    ~TInWork() { std::filesystem::current_path(FBack); }
    TInWork(const TInWork&) = delete;
    TInWork& operator=(const TInWork&) = delete;

private:
    std::filesystem::path FBack;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    TavikFuzz::Check(out.good(), "the cache file is written");
}

bool SameListing(const std::vector<Tavik::TDiscoveredPackage>& a,
                 const std::vector<Tavik::TDiscoveredPackage>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const Tavik::TPackageInfo& x = a[i].Info;
        const Tavik::TPackageInfo& y = b[i].Info;
        if (a[i].FileName != b[i].FileName || a[i].Kind != b[i].Kind || a[i].Reason != b[i].Reason ||
            x.Description != y.Description || x.InterfaceVersion != y.InterfaceVersion ||
            x.Units != y.Units || x.Resources.size() != y.Resources.size() ||
            x.RequiredLibraries != y.RequiredLibraries || x.RPath != y.RPath || x.RunPath != y.RunPath ||
            x.FileId != y.FileId || x.Metadata.Requires.size() != y.Metadata.Requires.size() ||
            x.Metadata.Activation != y.Metadata.Activation || x.Declarations != y.Declarations)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    char work[] = "/tmp/fuzz_folder_cache.XXXXXX";
    TavikFuzz::Check(::mkdtemp(work) != nullptr, "a temporary folder is made");
    std::filesystem::create_directory(std::string(work) + "/" + Folder);
    std::filesystem::copy_file(TAVIK_FUZZ_PACKAGE, std::string(work) + "/" + Folder + "/" + Files[0]);
    WriteAll(std::string(work) + "/" + Folder + "/" + Files[1], "[Packages]\n");
    Work = work;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Work, ignored);
    });
    std::string cache;
    {
        const TInWork in;
        Tavik::ListPackageFolder(Folder, CacheFile);
        cache = ReadAll(CacheFile);
    }
    TavikFuzz::Check(cache.size() > 8, "the first listing leaves a cache");
    // The first folder among the arguments is the corpus.
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-' && std::filesystem::is_directory((*argv)[i])) {
            WriteAll(std::string((*argv)[i]) + "/listed",
                     std::string_view(cache).substr(0, cache.size() - 8));
            break;
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const TInWork in;
    std::string cache(reinterpret_cast<const char*>(data), size);
    const std::uint64_t sum = Tavik::Detail::FolderCacheChecksum(cache);
    cache.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    WriteAll(CacheFile, cache);

    std::size_t read = 0;
    const std::vector<Tavik::TDiscoveredPackage> listing = Tavik::ListPackageFolder(Folder, CacheFile, &read);
    TavikFuzz::Check(listing.size() == std::size(Files), "each file of the folder is listed");
    for (std::size_t i = 0; i < listing.size(); ++i)
        TavikFuzz::Check(listing[i].FileName == Folder + "/" + Files[i], "the files are listed in order");
    TavikFuzz::Check(read <= listing.size(), "no file is read twice");

    std::size_t readAgain = 0;
    const std::vector<Tavik::TDiscoveredPackage> again =
        Tavik::ListPackageFolder(Folder, CacheFile, &readAgain);
    TavikFuzz::Check(readAgain == 0, "the cache a listing leaves serves the next one");
    TavikFuzz::Check(SameListing(listing, again), "the cache a listing leaves lists the same");
    return 0;
}
