#pragma once

/// \file
/// Which package files the loader trusts with the process: a package runs its code inside
/// the host, so a file that someone else than root and the user the process runs as owns or
/// could have changed, or one in a folder where someone else could have put it, is not
/// loaded (the guide's page on packages that do not load states the rule). A host that must load such files
/// says so through its server's PackageTrust; LoadPackage itself always follows ptSafeFiles.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

/// Which package files a load accepts.
enum TPackageTrust : std::uint8_t {
    ptSafeFiles, ///< only files that no one but root and the process's user can change (the default)
    ptAllFiles,  ///< every file, writable by others or not
};

/// Why a load under ptSafeFiles refuses `fileName`: the file, or a folder of its real path,
/// can be changed by others than root and its owner (the reason names which, and its mode);
/// empty when the rule lets it be loaded. Nothing of the file runs. Raises EPackageError
/// naming the file when it cannot be opened as a regular file.
TAVIK_API std::string WhyPackageFileUntrusted(const std::string& fileName);

/// The value names of TPackageTrust, by ordinal ("ptSafeFiles", "ptAllFiles").
TAVIK_API const std::vector<std::string>& PackageTrustNames();

} // namespace Tavik
