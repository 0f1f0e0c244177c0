#pragma once

#include <tavik/platform/packages/PackageLoader.h>

#include <string>
#include <vector>

namespace TavikTools {

/// Finds the libraries a package requires the way the dynamic loader does: DT_RPATH
/// (when there is no DT_RUNPATH), LD_LIBRARY_PATH, DT_RUNPATH, the folders of
/// /etc/ld.so.conf and its includes, then the default folders. $ORIGIN and ${ORIGIN}
/// stand for the package's folder; a folder naming another token is skipped. A
/// candidate counts only when it is an ELF file of the package's class and machine.
class TLibrarySearch {
public:
    /// Reads LD_LIBRARY_PATH and the loader's configuration once.
    TLibrarySearch();

    /// The file that `library` (a DT_NEEDED entry of the package `info`) resolves to;
    /// empty when the loader would not find it.
    [[nodiscard]] std::string Find(const std::string& library, const Tavik::TPackageInfo& info) const;

private:
    std::vector<std::string> FEnvironmentPath;
    std::vector<std::string> FConfiguredPath;
    std::vector<std::string> FDefaultPath;
};

} // namespace TavikTools
