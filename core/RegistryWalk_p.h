#pragma once

// The registry walk shared by service calls, app-object notifications and
// queries: the server first, then every client of every package, packages in
// the order of Packages, clients in the order of their record's Clients.

#include "core/BPLBase.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tavik::Detail {

/// Bumped whenever a base component is destroyed, so that a walk can tell cheaply
/// whether a handler it ran may have freed a component the walk still refers to.
extern std::uint64_t BaseDestroyGeneration;

/// One registered client with its place in the registry.
struct TWalkEntry {
    TDynBPLBase* Client;
    int Record;      ///< position of its record in Packages
    int Position;    ///< position in the record's Clients
    int ClientCount; ///< number of clients of its record
};

/// The registered clients in walk order, as the registry stood when ListChangeCount had
/// the value `Stamp`.
struct TWalkOrder {
    std::vector<TWalkEntry> Entries;
    int RecordCount = 0;
    std::uint64_t Stamp = 0;
};
/// The order for the registry as it stands now, made anew when a list changed since the
/// last one was made. A walk keeps its own reference, so a nested walk that makes a new
/// order leaves the outer walk's one intact.
std::shared_ptr<const TWalkOrder> CurrentWalkOrder();

/// The walk by position, from client `position` of record `record` on: every read goes
/// through the lists again and ends a list at its present end. `recordCount` and
/// `clientCount` (of `record`) are the counts the walk took when it reached them.
template <class Visit>
bool WalkByPosition(int record, int position, int recordCount, int clientCount, Visit& visit) {
    for (int i = record; i < recordCount; ++i) {
        if (Packages == nullptr || i >= Packages->Count())
            return false;
        const TPackageRec* rec = Packages->Items<TPackageRec>(i);
        if (rec->Clients == nullptr)
            continue;
        const int count = i == record ? clientCount : rec->Clients->Count();
        for (int j = i == record ? position : 0; j < count; ++j) {
            if (Packages == nullptr || i >= Packages->Count())
                return false;
            rec = Packages->Items<TPackageRec>(i);
            if (rec->Clients == nullptr || j >= rec->Clients->Count())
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
/// packages or frees clients breaks the rule), it goes on by position, reading every
/// record and client again and ending a list at its present end, so it may skip or stop
/// but never reads freed memory or past an end. A record whose client list is gone (a
/// package being unloaded) is passed over.
template <class Visit> bool ForEachRegisteredClient(Visit&& visit) {
    if (Packages == nullptr)
        return false;
    const std::shared_ptr<const TWalkOrder> order = CurrentWalkOrder();
    const std::uint64_t stamp = order->Stamp;
    const TWalkEntry* entries = order->Entries.data();
    const std::size_t count = order->Entries.size();
    for (std::size_t k = 0; k < count; ++k) {
        if (visit(entries[k].Client))
            return true;
        if (ListChangeCount != stamp) {
            const TWalkEntry& entry = entries[k];
            return WalkByPosition(entry.Record, entry.Position + 1, order->RecordCount, entry.ClientCount, visit);
        }
    }
    return false;
}

/// True when `component` is the server or an attached client of some record.
bool IsInRegistry(const TDynBPLBase* component);

} // namespace Tavik::Detail
