#include <tavik/platform/trust/PackageTrust.h>

namespace Tavik {

const std::vector<std::string>& PackageTrustNames() {
    static const std::vector<std::string> names{"ptSafeFiles", "ptAllFiles"};
    return names;
}

} // namespace Tavik
