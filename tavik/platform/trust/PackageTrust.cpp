#include <tavik/platform/trust/PackageTrust.h>
#include <tavik/platform/trust/PackageTrust_i.h>

#include <tavik/platform/trust/FileTrust_i.h>

namespace Tavik {

namespace {

thread_local TPackageTrust Trust = ptSafeFiles;
thread_local TFileTrustCache* BatchCache = nullptr;

} // namespace

const std::vector<std::string>& PackageTrustNames() {
    static const std::vector<std::string> names{"ptSafeFiles", "ptAllFiles"};
    return names;
}

TPackageTrustScope::TPackageTrustScope(TPackageTrust trust) : FPreviousTrust(Trust) {
    if (BatchCache == nullptr) {
        FCache = std::make_unique<TFileTrustCache>();
        BatchCache = FCache.get();
    }
    Trust = trust;
}

TPackageTrustScope::~TPackageTrustScope() {
    Trust = FPreviousTrust;
    if (FCache)
        BatchCache = nullptr;
}

TPackageTrust CurrentPackageTrust() noexcept {
    return Trust;
}

std::string WhyPackageNotTrusted(int fd, const struct stat& status) {
    if (Trust == ptAllFiles)
        return {};
    if (BatchCache != nullptr)
        return WhyWritableByOthers(fd, status, *BatchCache);
    TFileTrustCache once;
    return WhyWritableByOthers(fd, status, once);
}

} // namespace Tavik
