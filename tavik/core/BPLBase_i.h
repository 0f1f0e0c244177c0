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
#include <exception>
#include <string>
#include <utility>
#include <vector>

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

/// While one lives, the registry's unloads (TDynBPLBase::InternalUnloadCustomPackage) leave
/// their packages' closes to it, so that unloading many packages checks their leftovers in
/// one walk over the live components (TUnloadBatch, platform/packages/PackageLoad_i.h): each
/// record's OnPackageUnLoaded and its removal follow the close, in the order of the unloads,
/// so that the package is gone when the event runs. A load meanwhile closes the packages
/// pending first. One inside another leaves all to the outer one. The caller has checked the
/// registry's thread.
class TRegistryUnloadBatch {
public:
    TRegistryUnloadBatch();
    /// Finishes what is still pending, dropping the errors (one is already on its way).
    ~TRegistryUnloadBatch();
    TRegistryUnloadBatch(const TRegistryUnloadBatch&) = delete;
    TRegistryUnloadBatch& operator=(const TRegistryUnloadBatch&) = delete;

    /// Closes the packages, then runs each record's OnPackageUnLoaded and removes it; returns
    /// the reports of the closes and the errors of the events, in the order of the unloads.
    /// Empty for one inside another.
    std::vector<std::exception_ptr> Close();

    /// UnloadPackage of `module`, whose close the batch makes.
    void Unload(std::uintptr_t module);
    /// Notes that `record`, unloaded by `requester`, waits for its close.
    void Unloaded(TDynBPLBase* requester, PPackageRec record);
    /// Closes the packages pending, keeping their reports for Close.
    void Flush();

private:
    std::vector<std::exception_ptr> Finish() noexcept;

    TUnloadBatch FBatch;
    std::vector<std::pair<TDynBPLBase*, PPackageRec>> FUnloaded;
    bool FOwns;
};

} // namespace Tavik

namespace Tavik::Detail {

/// Writes of a base component's state that otherwise only the registry makes.
struct TBaseAccess {
    /// Sets the ClientID of `component`.
    TAVIK_API static void SetClientID(TDynBPLBase& component, std::int32_t value);
};

} // namespace Tavik::Detail
