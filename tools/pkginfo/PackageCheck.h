#pragma once

// tavik-pkginfo --check: what a load of a package would refuse, found without running any of
// its code.

#include "tools/pkginfo/LibrarySearch.h"

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <string>
#include <vector>

namespace TavikTools {

/// The answers of --check for one package; each entry of each list is one problem, except
/// StaysLoaded, which only warns.
struct TCheckAnswers {
    std::vector<std::string> Missing;     ///< required libraries the loader would not find
    std::string Incompatible;             ///< the interface version's refusal, or empty
    std::vector<std::string> Undefined;   ///< symbols it takes that no library it needs defines
    std::vector<std::string> Unsatisfied; ///< required packages that are not found or do not fit
    std::string Untrusted;                ///< why the trust rule refuses the file, or empty
    std::vector<std::string> StaysLoaded; ///< what keeps it in memory after its unload
    /// Whether anything would stop the load.
    [[nodiscard]] bool Refused() const {
        return !Missing.empty() || !Incompatible.empty() || !Undefined.empty() || !Unsatisfied.empty() ||
               !Untrusted.empty();
    }
};

/// Checks the package `info` (read from info.FileName) as its load would: its required
/// libraries found as the dynamic loader finds them, the symbols it takes from them resolved
/// against their dynamic symbol tables (and those of the libraries they need), its interface
/// version, its required packages found in its folder with the versions asked for (and
/// theirs in turn), and the trust rule on its file and folders.
TCheckAnswers CheckPackage(const Tavik::TPackageInfo& info, const TLibrarySearch& search);

} // namespace TavikTools
