#pragma once

// A load of a package into the registry as the server hands it down: the loader's request
// (platform/packages/PackageLoad_i.h) with what the registry's part of the load needs.
// Internal to the library.

#include <tavik/core/Registry.h>
#include <tavik/platform/packages/PackageLoad_i.h>

#include <string>
#include <utility>

namespace Tavik {

class TDynBPLBase;

/// One load of a package file into the registry.
struct TRegistryLoad : TPackageLoad {
    TRegistryLoad(std::string fileName, std::string group, TPackageTrust trust, TFileTrustCache* cache)
        : TPackageLoad(std::move(fileName), trust, cache), Group(std::move(group)) {}

    /// The configuration group of the record; "Packages" when empty.
    std::string Group;
};

/// TDynBPLBase::InternalLoadCustomPackage of the request: `requester` is the component
/// that loads (OnPackageLoaded is its). Raises as that does.
PPackageRec LoadPackageRecord(TDynBPLBase& requester, TRegistryLoad& load);

} // namespace Tavik
