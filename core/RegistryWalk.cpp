/*
 * Flattens the registry's nested lists into one vector that walks can read without touching the
 * lists, and hands out the same vector until the registry changes.
 */
#include "core/RegistryWalk_p.h"

namespace Tavik::Detail {

std::shared_ptr<const TWalkOrder> CurrentWalkOrder() {
    // Never destroyed: a component that outlives static destruction may still walk.
    static auto& current = *new std::shared_ptr<const TWalkOrder>;
    static const TList* currentPackages = nullptr;
    // The stamp catches a changed list, the pointer comparison a Packages that now points to
    // another list.
    if (current && current->Stamp == ListChangeCount && currentPackages == Packages)
        return current;
    auto order = std::make_shared<TWalkOrder>();
    order->RecordCount = Packages ? Packages->Count() : 0;
    for (int i = 0; i < order->RecordCount; ++i) {
        const TPackageRec* record = Packages->Items<TPackageRec>(i);
        // The record still counts in RecordCount: client counts 2, null, 1 give entries for
        // records 0, 0 and 2.
        if (record->Clients == nullptr)
            continue;
        const int clients = record->Clients->Count();
        for (int j = 0; j < clients; ++j)
            order->Entries.push_back({static_cast<TDynBPLBase*>(record->Clients->Items(j)), i, j, clients});
    }
    order->Stamp = ListChangeCount;
    current = std::move(order);
    currentPackages = Packages;
    return current;
}

} // namespace Tavik::Detail
