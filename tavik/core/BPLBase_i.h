#pragma once

// What the tree's own parts do to the base component that no host or plug-in does: a load of
// a package into the registry as the server hands it down (the loader's request,
// platform/packages/PackageLoad_i.h, with what the registry's part of the load needs), and
// the tests' spoiling of a client's ClientID, which only the registry writes, to see that the
// registry puts it right.

#include <tavik/core/Registry.h>
#include <tavik/platform/base/Export.h>
#include <tavik/platform/packages/PackageLoad_i.h>

#include <cstdint>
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

    /// The record registered under FileName as RegisteredFile last found it, and the
    /// registry's ChangeStamp then: the answer holds while the stamp has not moved.
    PPackageRec Registered = nullptr;
    std::uint64_t LookedUpAt = 0;
    bool LookedUp = false;
};

/// The record registered under the load's file name (AnsiCompareFileName), or nullptr. The
/// registry is asked once for as long as it does not change, so that the server's question
/// whether the file is loaded and the load's refusal of a duplicate share one look-up. The
/// caller has checked the registry's thread.
PPackageRec RegisteredFile(TRegistryLoad& load);

/// TDynBPLBase::InternalLoadCustomPackage of the request: `requester` is the component
/// that loads (OnPackageLoaded is its). Raises as that does.
PPackageRec LoadPackageRecord(TDynBPLBase& requester, TRegistryLoad& load);

} // namespace Tavik

namespace Tavik::Detail {

/// Writes of a base component's state that otherwise only the registry makes.
struct TBaseAccess {
    /// Sets the ClientID of `component`.
    TAVIK_API static void SetClientID(TDynBPLBase& component, std::int32_t value);
};

} // namespace Tavik::Detail
