// The package records reader from the note segment on: the notes of either alignment,
// the records note and the records it points to, in a file whose ELF frame is sound
// (RecordsImage.h). Every input is read or refused with EPackageError; anything else is a
// finding.

#include "fuzz/FuzzCheck.h"
#include "fuzz/records/RecordsImage.h"

#include <tavik/platform/packages/PackageLoader.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int File() {
    static const int fd = ::memfd_create("fuzz_records", MFD_CLOEXEC);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string image = TavikFuzz::RecordsImage({reinterpret_cast<const char*>(data), size});
    if (image.empty())
        return 0;
    const int fd = File();
    if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size()))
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
        // The dynamic section is empty: what refuses one reader refuses the other.
        TavikFuzz::Check(describedOk && info.Description == description,
                         "the description reads as the records do");
        for (const Tavik::TPackageResource& r : info.Resources) {
            TavikFuzz::Check(r.Size <= image.size(), "a record lies within the file");
            // The look-up of a name finds its first record, which need not be this one.
            TavikFuzz::Check(Tavik::ReadPackageResource(path, r.Name).size() <= image.size(),
                             "a record read lies within the file");
        }
    } catch (const Tavik::EPackageError& e) {
        // Declarations are read from the records' texts, which the description does not need.
        TavikFuzz::Check(!describedOk || e.Message.find("declarations") != std::string::npos,
                         "records that give a description give the rest but their declarations");
    }
    return 0;
}
