// The package file reader on arbitrary bytes: every input is either read or refused
// with EPackageError; anything else (a crash, another exception, a hang, a giant
// allocation) is a finding.

#include <tavik/platform/packages/PackageLoader.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// One in-memory file for every input, read through its /proc name like any file.
int File() {
    static const int fd = ::memfd_create("fuzz_pkgdesc", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = File();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
        std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    std::string description;
    bool describedOk = false;
    try {
        description = Tavik::GetPackageDescription(path);
        describedOk = true;
    } catch (const Tavik::EPackageError&) {
    }
    try {
        const Tavik::TPackageInfo info = Tavik::ReadPackageInfo(path);
        if (describedOk && info.Description != description)
            std::abort();
        for (std::size_t i = 0; i < info.Resources.size(); ++i) {
            const Tavik::TPackageResource& r = info.Resources[i];
            if (r.Size > size)
                std::abort();
            // A look-up finds the first record of a name.
            std::size_t first = 0;
            while (!Tavik::AnsiSameText(info.Resources[first].Name, r.Name))
                ++first;
            if (first == i && Tavik::ReadPackageResource(path, r.Name).size() != r.Size)
                std::abort();
        }
    } catch (const Tavik::EPackageError&) {
    }
    return 0;
}
