#pragma once

// The registry walk shared by service calls, app-object notifications and
// queries: the server first, then every client of every package, packages in
// the order of Packages, clients in the order of their record's Clients.

#include <tavik/core/BPLBase.h>
#include <tavik/core/RegistryState_p.h>

#include <cstdint>

namespace Tavik::Detail {

/// The walk by position, from client `position` of record `record` on: every read goes
/// through the lists again and ends a list at its present end. `recordCount` and
/// `clientCount` (of `record`) are the counts the walk took when it reached them.
template <class Visit>
bool WalkByPosition(int record, int position, int recordCount, int clientCount, Visit& visit) {
    for (int i = record; i < recordCount; ++i) {
        const TList* packages = Registry.Packages;
        if (packages == nullptr || i >= packages->Count())
            return false;
        const TPackageRec* rec = packages->Items<TPackageRec>(i);
        if (!WalksVisit(*rec))
            continue;
        const int count = i == record ? clientCount : rec->Clients->Count();
        for (int j = i == record ? position : 0; j < count; ++j) {
            packages = Registry.Packages;
            if (packages == nullptr || i >= packages->Count())
                return false;
            rec = packages->Items<TPackageRec>(i);
            if (!WalksVisit(*rec) || j >= rec->Clients->Count())
                break;
            if (visit(static_cast<TDynBPLBase*>(rec->Clients->Items(j))))
                return true;
        }
    }
    return false;
}

/// Visits every registered client in walk order and stops as soon as `visit` returns true;
/// returns whether it stopped.
///
/// The number of records is taken once, the number of a record's clients when the walk
/// reaches it, as callers rely on. While no handler changes a list of the registry, the
/// walk reads a prepared order; as soon as one does (a handler that loads or unloads
/// packages or frees clients breaks the rule), the registry's ChangeStamp moves and the walk
/// goes on by position, reading every record and client again and ending a list at its
/// present end, so it may skip or stop but never reads freed memory or past an end. A
/// record in state rsUnloaded (its client list is gone) is passed over.
template <class Visit> bool ForEachRegisteredClient(Visit&& visit) {
    TRegistry& registry = Registry;
    if (registry.Packages == nullptr)
        return false;
    const TWalkOrderHold order(registry.CurrentWalkOrder());
    const std::uint64_t stamp = order->Stamp;
    const TWalkEntry* entries = order->Entries.data();
    const std::size_t count = order->Entries.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (visit(static_cast<TDynBPLBase*>(entries[k].Client)))
            return true;
        if (registry.ChangeStamp != stamp) {
            const TWalkEntry& entry = entries[k];
            return WalkByPosition(entry.Record, entry.Position + 1, order->RecordCount, entry.ClientCount,
                                  visit);
        }
    }
    return false;
}

/// True when `component` is the server or an attached client of some record.
bool IsInRegistry(const TDynBPLBase* component);

} // namespace Tavik::Detail
