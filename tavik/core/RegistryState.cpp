/*
 * Keeps the process-wide table of loaded packages and answers, for each change, whether walks over
 * the registered clients may go on using the order they last built. Records live in Packages; the
 * name, app-group and file-identity indexes point to the same records without owning them, so a
 * record has to leave them before it is freed. Create comes first, then AddRecord, SetKeys, client
 * changes and at last RemoveRecord. Changes move ChangeStamp, and PatchLast either brings the
 * cached walk order up to the new stamp or leaves it stale for MakeWalkOrder. Unloads asked for
 * while handlers run wait in a queue that RunPendingUnloads empties.
 */
#include <tavik/core/RegistryState_p.h>

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/dialogs/Dialogs.h>

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iterator>
#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace Tavik {

namespace Detail {

// Constant initialisation puts the registry in place before any dynamic initialiser runs, so
// static objects in other units can use it whatever order they are constructed in.
constinit TRegistry Registry;

} // namespace Detail

// These public names are references to the registry's own fields: a write through one changes the
// field itself. Such a plain assignment does not move ChangeStamp.
TDynBPLBase*& Server = Detail::Registry.Server;
TList*& Packages = Detail::Registry.Packages;
TBits*& AppGroups = Detail::Registry.AppGroups;
std::int32_t& CurrentAppGroup = Detail::Registry.CurrentAppGroup;
std::int32_t& BaseInstanceCount = Detail::Registry.BaseInstanceCount;
std::int32_t& ServerInstanceCount = Detail::Registry.ServerInstanceCount;

namespace Detail {

namespace {

std::string WrongThreadMessage(const char* call) {
    return std::string(call) +
           " was called from another thread than the one that created the package registry";
}

// Takes `record` out of `map`, where it is filed under `key` unless a caller changed the
// field since; then every entry is searched.
template <class Map, class Key> void Unindex(Map* map, const Key& key, PPackageRec record) {
    // An index is made on first use, so a record can be removed before one exists.
    if (map == nullptr)
        return;
    // Quick way: only the entries under the current key are searched. The function returns right
    // after the erase because `it` is no longer valid then.
    for (auto [it, end] = map->equal_range(key); it != end; ++it)
        if (it->second == record) {
            map->erase(it);
            return;
        }
    // Slow way for a changed key: a record filed as "a" whose FileName now reads "b" is not in the
    // range for "b". Left behind, its entry would point to freed memory.
    for (auto it = map->begin(); it != map->end(); ++it)
        if (it->second == record) {
            map->erase(it);
            return;
        }
}

// Frees memory only and leaves Packages and the indexes alone, so the caller must remove or
// discard those pointers itself. A record already unloaded has a null Clients, which delete
// accepts.
void DestroyRecord(PPackageRec record) {
    delete record->Clients;
    delete record;
}

} // namespace

const void* TRegistry::CurrentThreadSlow() {
    return reinterpret_cast<const void*>(::pthread_self());
}

void TRegistry::WrongThread(const char* call) {
    throw EPackageError(WrongThreadMessage(call));
}

void TRegistry::WrongThreadAbort(const char* call) noexcept {
    std::fprintf(stderr, "Tavik: %s; the process ends, since the registry cannot be left consistent\n",
                 WrongThreadMessage(call).c_str());
    // std::abort need not flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

void TRegistry::Create() {
    // Ownership is settled only when Packages is made; a second call, even from another thread,
    // leaves the owner as it is.
    if (Packages == nullptr) {
        Packages = new TList;
        Packages->SetChangeStamp(&ChangeStamp);
        // A walk order can be made while Packages is null. Moving the stamp keeps CurrentWalkOrder
        // from handing out that order for the new registry.
        ++ChangeStamp;
        FOwner = CurrentThread();
    }
    // Tested apart from Packages, so a missing set is supplied without disturbing records that
    // exist.
    if (AppGroups == nullptr)
        AppGroups = new TBits;
}

void TRegistry::Free() {
    if (Packages != nullptr) {
        // Records remain when no server outside design state unloaded them, or when an
        // OnPackageUnLoad handler refused; their modules stay loaded, the bookkeeping goes
        // with the registry.
        for (int i = 0; i < Packages->Count(); ++i)
            DestroyRecord(Packages->Items<TPackageRec>(i));
        // The list goes only after the loop above has read every record pointer from it.
        delete Packages;
        Packages = nullptr;
        // Tells a walk under way that its order no longer describes the registry.
        ++ChangeStamp;
        FOwner = nullptr;
    }
    delete AppGroups;
    AppGroups = nullptr;
    delete StandIns;
    StandIns = nullptr;
    // A run of these unloads may be what led here; RunPendingUnloads tests this pointer again each
    // round and stops when it is null.
    delete FPendingUnloads;
    FPendingUnloads = nullptr;
    delete FByIdentity;
    FByIdentity = nullptr;
    delete FByName;
    FByName = nullptr;
    delete FByAppGroup;
    FByAppGroup = nullptr;
    // Only the registry's own hold is given back. With one walk also holding the order, Holders
    // goes from 2 to 1 and the walk frees it when it ends.
    TWalkOrder* const order = FWalkOrder;
    FWalkOrder = nullptr;
    TWalkOrderHold::Release(order);
}

PPackageRec TRegistry::AddRecord() {
    auto* record = new TPackageRec;
    try {
        record->Clients = new TComponentList;
        record->Clients->SetChangeStamp(&ChangeStamp);
        // Read immediately before the list changes: PatchLast accepts only an order that was
        // current at this value.
        const std::uint64_t stamp = ChangeStamp;
        Packages->Add(record);
        // The new record has no entries before or after, so a successful patch updates just the
        // order's RecordCount and Stamp.
        PatchLast(stamp, Packages->Count() - 1, 0, record->Clients);
    } catch (...) {
        // PatchLast raises nothing, so an error comes from before the record is in Packages and
        // freeing it leaves no pointer there.
        DestroyRecord(record);
        throw;
    }
    return record;
}

void TRegistry::SetState(PPackageRec record, TRecordState state) {
    record->State = state;
    // The test for a null Clients makes a repeated move to rsUnloaded harmless.
    if (state == rsUnloaded && record->Clients != nullptr) {
        const std::uint64_t stamp = ChangeStamp;
        const int entries = LastEntryCount(record);
        TComponentList* const clients = record->Clients;
        // Cleared before the delete, so the record never shows a pointer to a list that is being
        // destroyed.
        record->Clients = nullptr;
        delete clients; // bumps ChangeStamp: walks pass over the record from here on
        PatchLast(stamp, Packages != nullptr ? Packages->Count() - 1 : -1, entries, nullptr);
    }
}

// `record` must still have its client list, so it may not be rsUnloaded, and Packages must exist.
void TRegistry::AddClient(PPackageRec record, TComponent* client) {
    const std::uint64_t stamp = ChangeStamp;
    // Counted before the Add. If the last record has 2 clients, this is 2, and PatchLast then
    // replaces those two entries with three. All are rewritten because each one carries the
    // record's client count.
    const int entries = LastEntryCount(record);
    record->Clients->Add(client);
    PatchLast(stamp, Packages->Count() - 1, entries, record->Clients);
}

void TRegistry::RemoveClient(PPackageRec record, TComponent* client) {
    const std::uint64_t stamp = ChangeStamp;
    const int entries = LastEntryCount(record);
    // A negative result means the client was not listed, so there is nothing to patch. After a
    // removal the later clients move up one position, which is why the patch rewrites all the
    // record's entries.
    if (record->Clients->Remove(client) >= 0)
        PatchLast(stamp, Packages->Count() - 1, entries, record->Clients);
}

void TRegistry::SetKeys(PPackageRec record, const std::string& fileName, std::int32_t appGroup) {
    // Both indexes are made before the record is touched, so running out of memory here leaves its
    // fields unchanged.
    if (FByName == nullptr)
        FByName = new TNameIndex;
    if (FByAppGroup == nullptr)
        FByAppGroup = new std::unordered_multimap<std::int32_t, PPackageRec>;
    record->FileName = fileName;
    record->AppGroup = appGroup;
    // Call this once for a record: a second call would file it twice, while RemoveRecord takes out
    // one entry from each index.
    FByName->emplace(fileName, record);
    try {
        FByAppGroup->emplace(appGroup, record);
    } catch (...) {
        // Undoes the first entry, so that the record ends up in both indexes or in neither.
        Unindex(FByName, std::string_view(fileName), record);
        throw;
    }
}

void TRegistry::RemoveRecord(PPackageRec record, int at) {
    if (Packages != nullptr) {
        // Unloads go mostly from the end (the server unloads the last first), so the search
        // starts there.
        int index = at >= 0 && at < Packages->Count() && Packages->Items<TPackageRec>(at) == record ? at : -1;
        // The condition on `index` skips the search when the hint was right and ends it at the
        // first match.
        for (int i = Packages->Count() - 1; index < 0 && i >= 0; --i)
            if (Packages->Items<TPackageRec>(i) == record)
                index = i;
        if (index >= 0) {
            const std::uint64_t stamp = ChangeStamp;
            // Must precede the Delete. For a record that is not the last it is -1 and no patch is
            // made, since the records behind it move down one and their entries would carry the
            // wrong positions.
            const int entries = LastEntryCount(record);
            Packages->Delete(index);
            // A record that still has its client list (a failed load) moves the stamp once
            // more when it is destroyed below; the next walk then makes a new order.
            PatchLast(stamp, index, entries, nullptr);
        }
    }
    // A load that failed before SetKeys left no entries; both calls then find nothing and change
    // nothing.
    Unindex(FByName, std::string_view(record->FileName), record);
    Unindex(FByAppGroup, record->AppGroup, record);
    // Zeroes take the record out of the identity index, which would otherwise keep a pointer to
    // it.
    SetFileIdentity(record, 0, 0);
    // The stand-ins that followed the record follow the one before it now.
    if (HasStandIns()) {
        const TPackageRec* before = nullptr;
        for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i) {
            const TPackageRec* const r = Packages->Items<TPackageRec>(i);
            if (r == record)
                break;
            before = r;
        }
        for (TStandIn& standIn : *StandIns)
            if (standIn.After == record)
                standIn.After = before;
        ++ChangeStamp;
    }
    // A queued unload holds a bare record pointer, so it has to go before the record is freed.
    if (FPendingUnloads != nullptr) {
        std::erase_if(*FPendingUnloads, [record](const TPendingUnload& p) { return p.Record == record; });
        // Freeing the emptied queue makes HasPendingUnloads false again. During a run it is left
        // to RunPendingUnloads, which frees it at its end.
        if (FPendingUnloads->empty() && !FRunningPendingUnloads) {
            delete FPendingUnloads;
            FPendingUnloads = nullptr;
        }
    }
    // Last of all, because the steps above still read the record's keys and compare its address.
    DestroyRecord(record);
}

void TRegistry::AddStandIn(TComponent* client, const TPackageRec* after, std::size_t at) {
    if (StandIns == nullptr)
        StandIns = new std::vector<TStandIn>;
    StandIns->insert(StandIns->begin() + static_cast<std::ptrdiff_t>(std::min(at, StandIns->size())),
                     TStandIn{client, after});
    ++ChangeStamp;
}

void TRegistry::RemoveStandIn(const TComponent* client) noexcept {
    if (StandIns == nullptr)
        return;
    if (std::erase_if(*StandIns, [client](const TStandIn& s) { return s.Client == client; }) > 0)
        ++ChangeStamp;
    // An empty vector is dropped to keep the rule that StandIns is null while there are none.
    if (StandIns->empty()) {
        delete StandIns;
        StandIns = nullptr;
    }
}

void TRegistry::PlaceRecordsAt(const TComponent* client, int first) {
    if (StandIns == nullptr || Packages == nullptr)
        return;
    const auto self = std::find_if(StandIns->begin(), StandIns->end(),
                                   [client](const TStandIn& s) { return s.Client == client; });
    if (self == StandIns->end())
        return;
    const TPackageRec* const after = self->After;
    int to = 0;
    if (after != nullptr)
        to = Packages->IndexOf(const_cast<TPackageRec*>(after)) + 1;
    const int count = Packages->Count();
    if (first >= count)
        return;
    // Read before the moves, since afterwards another record may stand at the end.
    const TPackageRec* const last = Packages->Items<TPackageRec>(count - 1);
    if (to < first)
        for (int i = first; i < count; ++i)
            Packages->Move(i, to++);
    for (auto it = self + 1; it != StandIns->end(); ++it)
        if (it->After == after)
            it->After = last;
    // The After fields are no part of the lists that carry the stamp, so their change has to be
    // announced here.
    ++ChangeStamp;
}

template <class Range> PPackageRec TRegistry::FirstInPackages(const Range& candidates) const {
    const auto [first, end] = candidates;
    if (first == end)
        return nullptr;
    // A single candidate is returned without looking at Packages or at its current key; the
    // lookups therefore compare the key again.
    if (std::next(first) == end)
        return first->second;
    // Several (numbers reused while a record with the old one is being unloaded): the walk
    // order decides, as a scan of Packages would.
    for (int i = 0; i < Packages->Count(); ++i) {
        auto* const record = Packages->Items<TPackageRec>(i);
        for (auto it = first; it != end; ++it)
            if (it->second == record)
                return record;
    }
    return nullptr;
}

PPackageRec TRegistry::FindFileName(const std::string& fileName) const {
    if (Packages == nullptr || FByName == nullptr)
        return nullptr;
    const auto candidates = FByName->equal_range(std::string_view(fileName));
    if (candidates.first == candidates.second)
        return nullptr;
    const PPackageRec found = FirstInPackages(candidates);
    // The index may still file a renamed record under its old name. This comparison rejects such a
    // hit.
    if (found != nullptr && AnsiCompareFileName(found->FileName, fileName) == 0)
        return found;
    // A caller changed a registered record's name: the scan decides.
    for (int i = 0; i < Packages->Count(); ++i)
        if (const auto record = Packages->Items<TPackageRec>(i);
            AnsiCompareFileName(record->FileName, fileName) == 0)
            return record;
    return nullptr;
}

void TRegistry::SetFileIdentity(PPackageRec record, std::uint64_t device, std::uint64_t inode) {
    if (FByIdentity != nullptr && (record->FileDevice != 0 || record->FileInode != 0)) {
        const auto it = FByIdentity->find({record->FileDevice, record->FileInode});
        // The entry is erased only if it names this record. Two records given the identity (5, 77)
        // share one entry, that of the first; clearing the second must not hide the first.
        if (it != FByIdentity->end() && it->second == record)
            FByIdentity->erase(it);
    }
    record->FileDevice = device;
    record->FileInode = inode;
    // Only both zero means no identity; a zero in just one of the two is filed like any other
    // value.
    if (device == 0 && inode == 0)
        return;
    if (FByIdentity == nullptr)
        FByIdentity =
            new std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, PPackageRec, TIdentityHash>;
    // emplace keeps an entry that is already there, so the record filed first under an identity
    // goes on being the one found.
    FByIdentity->emplace(std::make_pair(device, inode), record);
}

PPackageRec TRegistry::FindFileIdentity(std::uint64_t device, std::uint64_t inode) const {
    if (FByIdentity == nullptr || (device == 0 && inode == 0))
        return nullptr;
    const auto it = FByIdentity->find({device, inode});
    return it != FByIdentity->end() ? it->second : nullptr;
}

PPackageRec TRegistry::FindAppGroup(std::int32_t appGroup) const {
    if (Packages == nullptr)
        return nullptr;
    if (FByAppGroup != nullptr) {
        const PPackageRec found = FirstInPackages(FByAppGroup->equal_range(appGroup));
        if (found != nullptr && found->AppGroup == appGroup)
            return found;
    }
    // Not filed under that number, or filed there before a caller changed the record's
    // AppGroup (the public field is writable): the scan decides. Registered clients ask
    // for numbers that are filed, so this is the rare way.
    for (int i = 0; i < Packages->Count(); ++i)
        if (const auto record = Packages->Items<TPackageRec>(i); record->AppGroup == appGroup)
            return record;
    return nullptr;
}

void TRegistry::DeferUnload(TDynBPLBase* requester, PPackageRec record, TUnloadProc unload) {
    if (UnloadPending(record))
        return;
    if (FPendingUnloads == nullptr)
        FPendingUnloads = new std::vector<TPendingUnload>;
    // Appended at the end and taken from the front, which gives the oldest-first order. The record
    // is not owned; RemoveRecord withdraws the entry if the record goes earlier.
    FPendingUnloads->push_back({requester, record, unload});
}

bool TRegistry::UnloadPending(const TPackageRec* record) const {
    return FPendingUnloads != nullptr &&
           std::any_of(FPendingUnloads->begin(), FPendingUnloads->end(),
                       [record](const TPendingUnload& p) { return p.Record == record; });
}

void TRegistry::DropPendingUnloads(const TDynBPLBase* requester) noexcept {
    // The vector may stay behind empty, so HasPendingUnloads can still be true; the next run then
    // just frees it.
    if (FPendingUnloads != nullptr)
        std::erase_if(*FPendingUnloads,
                      [requester](const TPendingUnload& p) { return p.Requester == requester; });
}

void TRegistry::RunPendingUnloads() noexcept {
    // A dispatch scope that ends inside an unload can call this again. The inner call returns and
    // the outer loop picks up whatever was added.
    if (FRunningPendingUnloads)
        return;
    FRunningPendingUnloads = true;
    // An unload runs package events and finalisations, which may note further unloads,
    // remove records or even free the registry: the list is read afresh every round.
    while (FPendingUnloads != nullptr && !FPendingUnloads->empty()) {
        // Copied and taken off the queue before it runs, because the unload may grow, shrink or
        // free the vector and a reference into it would dangle.
        const TPendingUnload next = FPendingUnloads->front();
        FPendingUnloads->erase(FPendingUnloads->begin());
        // The position is looked up only now, since earlier unloads shift it: with records at 2
        // and 4 queued, unloading the first moves the other to 3.
        const int index = Packages != nullptr ? Packages->IndexOf(next.Record) : -1;
        // The order of the tests matters: next.Record is read only once IndexOf has shown that it
        // is still registered.
        if (index < 0 || next.Record->State != rsLoaded)
            continue;
        ReportingErrors([&next, index] { next.Unload(next.Requester, index); },
                        "Unloading a package failed with an unknown error");
    }
    delete FPendingUnloads;
    FPendingUnloads = nullptr;
    FRunningPendingUnloads = false;
}

namespace {

// The error being handled as its class and text; both nullptr for one that is no
// std::exception.
std::pair<const std::type_info*, const char*> CurrentError() noexcept {
    try {
        // Rethrowing is how the current error's class is learnt. It needs an error being handled;
        // with none, the process would terminate. The same exception object is thrown on, so its
        // text address can serve to recognise it later.
        throw;
    } catch (const std::exception& e) {
        return {&typeid(e), e.what()};
    } catch (...) {
    }
    return {nullptr, nullptr};
}

} // namespace

void TRegistry::NoteHandlerFailure(const char* event, const TComponent* component) noexcept {
    if (LoadDepth == 0)
        return;
    const auto [type, what] = CurrentError();
    // The text is compared by address, not by content. When an error from an inner handler passes
    // through an outer one, class and address match and the inner handler's note stays; a
    // different error replaces it.
    if (type == nullptr ||
        (FHandlerFailure != nullptr && FHandlerFailure->Type == type && FHandlerFailure->What == what))
        return;
    try {
        if (FHandlerFailure == nullptr)
            FHandlerFailure = new THandlerFailure;
        const std::string& name = component->Name();
        FHandlerFailure->Handler = std::string("the ") + event + " handler of component " +
                                   (name.empty() ? "(unnamed " + component->ClassName() + ")" : name) +
                                   " raised: ";
        FHandlerFailure->Type = type;
        FHandlerFailure->What = what;
    } catch (...) {
        ClearHandlerFailure(); // out of memory: the error goes on without the handler's name
    }
}

std::string TRegistry::TakeHandlerFailure() noexcept {
    std::string handler;
    if (FHandlerFailure != nullptr) {
        const auto [type, what] = CurrentError();
        // If a handler's error was swallowed and the load then failed with another one, the two do
        // not match and the result is empty, so the wrong handler is not blamed.
        if (type != nullptr && FHandlerFailure->Type == type && FHandlerFailure->What == what)
            handler.swap(FHandlerFailure->Handler);
    }
    ClearHandlerFailure();
    return handler;
}

void TRegistry::ClearHandlerFailure() noexcept {
    delete FHandlerFailure;
    FHandlerFailure = nullptr;
}

std::int32_t TRegistry::NewAppGroup() {
    if (AppGroups == nullptr)
        throw EPackageError("Cannot allocate an app-group number: no package registry exists");
    const int n = AppGroups->OpenBit();
    CurrentAppGroup = n;
    // The bit keeps the number taken until FreeAppGroup clears it.
    AppGroups->Set(n, true);
    return n;
}

void TRegistry::FreeAppGroup(std::int32_t appGroup) {
    // The range test also covers -1, the value CurrentAppGroup starts with. CurrentAppGroup itself
    // is not changed by a release.
    if (AppGroups != nullptr && appGroup >= 0 && appGroup < AppGroups->Size())
        AppGroups->Set(appGroup, false);
}

void TRegistry::EnterLiveServer(TDynBPLBase* server) {
    if (FLiveServers == nullptr)
        FLiveServers = new std::vector<TDynBPLBase*>;
    FLiveServers->push_back(server);
}

TDynBPLBase* TRegistry::LeaveLiveServer(TDynBPLBase* server) noexcept {
    if (FLiveServers == nullptr)
        return nullptr;
    // std::remove keeps the order of the others, so back() below is still the newest: of A, B, C,
    // the result is B when C leaves and C when A leaves.
    FLiveServers->erase(std::remove(FLiveServers->begin(), FLiveServers->end(), server), FLiveServers->end());
    if (FLiveServers->empty()) {
        delete FLiveServers;
        FLiveServers = nullptr;
        return nullptr;
    }
    return FLiveServers->back();
}

// 0 and -1 differ: 0 is the last record with no entries, which can be patched, and -1 is a record
// PatchLast must not handle. Clients is read only behind WalksVisit, as an unloaded record has
// none.
int TRegistry::LastEntryCount(const TPackageRec* record) const {
    const int count = Packages != nullptr ? Packages->Count() : 0;
    if (count == 0 || Packages->Items<TPackageRec>(count - 1) != record)
        return -1;
    return WalksVisit(*record) ? record->Clients->Count() : 0;
}

void TRegistry::PatchLast(std::uint64_t stamp, int index, int oldCount,
                          const TComponentList* clients) noexcept {
    TWalkOrder* const order = FWalkOrder;
    // A second holder is a walk still reading the entries, which must not change under it. A stamp
    // other than the one before the change means the order was stale already.
    if (oldCount < 0 || order == nullptr || order->Stamp != stamp || order->Holders != 1)
        return;
    std::vector<TWalkEntry>& entries = order->Entries;
    const auto old = static_cast<std::size_t>(oldCount);
    if (entries.size() < old)
        return;
    const std::size_t start = entries.size() - old;
    for (std::size_t k = start; k < entries.size(); ++k)
        if (entries[k].Record != index || entries[k].Position != static_cast<int>(k - start))
            return;
    if (start > 0 && entries[start - 1].Record >= index)
        return;
    try {
        entries.resize(start);
        const int count = clients != nullptr ? clients->Count() : 0;
        for (int j = 0; j < count; ++j)
            entries.push_back({clients->Items(j), index, j, count});
    } catch (...) {
        return; // out of memory: stale, so the next walk makes a new order
    }
    order->RecordCount = Packages != nullptr ? Packages->Count() : 0;
    // Stamped last: had an error cut the rewriting short, the old stamp would keep the partial
    // entries from being used.
    order->Stamp = ChangeStamp;
}

TWalkOrder* TRegistry::MakeWalkOrder() {
    auto* order = new TWalkOrder;
    order->Holders = 1; // the registry's own hold
    try {
        const TList* const packages = Packages;
        order->RecordCount = packages != nullptr ? packages->Count() : 0;
        // The stand-ins by the record they follow; a walk that has to go on by position after
        // one goes on with the next record.
        std::unordered_map<const TPackageRec*, std::vector<TComponent*>> standIns;
        if (HasStandIns())
            for (const TStandIn& standIn : *StandIns)
                standIns[standIn.After].push_back(standIn.Client);
        const auto addStandIns = [&](const TPackageRec* after, int next) {
            if (standIns.empty())
                return;
            const auto found = standIns.find(after);
            if (found == standIns.end())
                return;
            const TPackageRec* const following = packages != nullptr && next < order->RecordCount
                                                     ? packages->Items<TPackageRec>(next)
                                                     : nullptr;
            const int clients =
                following != nullptr && WalksVisit(*following) ? following->Clients->Count() : 0;
            for (TComponent* client : found->second)
                order->Entries.push_back({client, next, -1, clients});
        };
        addStandIns(nullptr, 0);
        for (int i = 0; packages != nullptr && i < order->RecordCount; ++i) {
            const TPackageRec* record = packages->Items<TPackageRec>(i);
            if (WalksVisit(*record)) {
                const int clients = record->Clients->Count();
                for (int j = 0; j < clients; ++j)
                    order->Entries.push_back({record->Clients->Items(j), i, j, clients});
            }
            addStandIns(record, i + 1);
        }
    } catch (...) {
        // Nobody else has seen this order yet, so it is deleted directly; the previous one stays
        // in FWalkOrder.
        delete order;
        throw;
    }
    order->Stamp = ChangeStamp;
    // The new order is in place before the hold on the old one is given back; an outer walk that
    // holds the old one goes on reading it.
    TWalkOrder* const old = FWalkOrder;
    FWalkOrder = order;
    TWalkOrderHold::Release(old);
    return order;
}

} // namespace Detail

} // namespace Tavik
