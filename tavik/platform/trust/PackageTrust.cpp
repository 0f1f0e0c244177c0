/*
 * Opens a package file and puts the trust rule's question to that open descriptor, so the answer
 * concerns the file opened, whatever its name leads to later.
 */
#include <tavik/platform/trust/PackageTrust.h>

#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/trust/FileTrust_i.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Tavik {

const std::vector<std::string>& PackageTrustNames() {
    static const std::vector<std::string> names{"ptSafeFiles", "ptAllFiles"};
    return names;
}

std::string WhyPackageFileUntrusted(const std::string& fileName) {
    struct stat status {};
    std::string why;
    const int fd = OpenRegularFile(fileName, status, why);
    if (fd < 0)
        throw EPackageError("Cannot open package " + fileName + ": " + why);
    TFileTrustCache cache;
    // Building the reason can run out of memory; the descriptor must be closed then too.
    try {
        why = WhyWritableByOthers(fd, status, cache);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return why;
}

} // namespace Tavik
