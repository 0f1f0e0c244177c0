#pragma once

/// \file
/// Which package files the loader trusts with the process: a package runs its code inside
/// the host, so a file that someone else than root and its owner could have changed, or one
/// in a folder where someone else could have put it, is not loaded (the rule is the one of
/// platform/base/FileTrust.h). A host that must load such files says so through a scope.

#include <tavik/platform/base/Export.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik {

class TFileTrustCache;

/// Which package files LoadPackage loads.
enum TPackageTrust : std::uint8_t {
    ptSafeFiles, ///< only files that no one but root and their owners can change (the default)
    ptAllFiles,  ///< every file, writable by others or not
};

/// The value names of TPackageTrust, by ordinal ("ptSafeFiles", "ptAllFiles").
TAVIK_API const std::vector<std::string>& PackageTrustNames();

/// While it lives, the package loads of this thread follow `trust`, and the loads of one
/// batch (a host's LoadFromIniFile, say) check each folder once: the verdicts on folders
/// are kept from the outermost scope's creation to its end. Scopes nest; the innermost
/// one's trust applies. Outside any scope loads follow ptSafeFiles and check every folder
/// each time. Raises std::bad_alloc only.
class TAVIK_API TPackageTrustScope {
public:
    /// Makes `trust` the rule of this thread's loads; the outermost scope starts the batch's
    /// cache of folder verdicts. @throws std::bad_alloc only.
    explicit TPackageTrustScope(TPackageTrust trust);
    /// Restores the rule that applied before; the outermost scope drops the cache.
    ~TPackageTrustScope();
    TPackageTrustScope(const TPackageTrustScope&) = delete;
    TPackageTrustScope& operator=(const TPackageTrustScope&) = delete;

private:
    TPackageTrust FPreviousTrust;
    std::unique_ptr<TFileTrustCache> FCache; ///< the batch's, when this scope is the outermost
};

/// The trust the innermost scope of this thread sets, ptSafeFiles outside any.
TAVIK_API TPackageTrust CurrentPackageTrust() noexcept;

/// Why the package file open at `fd` (`status` its fstat) is not to be loaded under the
/// current trust, or empty when it may be: under ptSafeFiles the reason names the file or
/// folder that others can write and its mode ("the folder /tmp/x can be written by other
/// users (mode 0777)"), under ptAllFiles it is always empty. The loader asks it for every
/// package before any of its code is mapped. Raises std::bad_alloc only.
TAVIK_API std::string WhyPackageNotTrusted(int fd, const struct stat& status);

} // namespace Tavik
