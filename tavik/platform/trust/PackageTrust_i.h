#pragma once

// The loader's question to the trust rule, asked for every package before any of its code
// is mapped.

#include <tavik/platform/base/Export.h>

#include <sys/stat.h>

#include <string>

namespace Tavik {

/// Why the package file open at `fd` (`status` its fstat) is not to be loaded under the
/// current trust, or empty when it may be: under ptSafeFiles the reason names the file or
/// folder that others can write and its mode ("the folder /tmp/x can be written by other
/// users (mode 0777)"), under ptAllFiles it is always empty. The loader asks it for every
/// package before any of its code is mapped. Raises std::bad_alloc only.
std::string WhyPackageNotTrusted(int fd, const struct stat& status);

} // namespace Tavik
