#include <tavik/core/StandIns_i.h>

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLBase.h>
#include <tavik/core/RegistryState_p.h>

#include <algorithm>
#include <utility>

namespace Tavik::Detail {

void TAppObjectAccess::SetObjectID(TAppObject& object, std::string id) {
    object.FObjectID = std::move(id);
    // Hashes the member, since `id` has been moved from; the stored hash must match the new text.
    object.FObjectIDHash = TAppObject::HashObjectID(object.FObjectID);
    if (object.Collection() != nullptr)
        object.Collection()->MarkChanged();
}

void AddStandIn(TDynBPLBase* client, const TPackageRec* after) {
    Registry.AddStandIn(client, after, Registry.StandIns != nullptr ? Registry.StandIns->size() : 0);
}

void AddStandInBefore(TDynBPLBase* client, const TDynBPLBase* next) {
    std::vector<TRegistry::TStandIn>* const standIns = Registry.StandIns;
    const auto found = standIns == nullptr ? decltype(standIns->begin())()
                                           : std::find_if(standIns->begin(), standIns->end(),
                                                          [next](const auto& s) { return s.Client == next; });
    // Null is tested first: without a list there is no end() to compare `found` with.
    if (standIns == nullptr || found == standIns->end()) {
        // An unknown `next` leaves no record to copy, so the client follows none.
        AddStandIn(client, nullptr);
        return;
    }
    // If `next` is at index 2, the client gets index 2 and the same record.
    Registry.AddStandIn(client, found->After, static_cast<std::size_t>(found - standIns->begin()));
}

void RemoveStandIn(const TDynBPLBase* client) noexcept {
    Registry.RemoveStandIn(client);
}

const TPackageRec* StandInAfter(const TDynBPLBase* client) {
    if (Registry.StandIns != nullptr)
        for (const TRegistry::TStandIn& standIn : *Registry.StandIns)
            if (standIn.Client == client)
                return standIn.After;
    return nullptr;
}

std::vector<TDynBPLBase*> StandInsAfter(const TPackageRec* after) {
    std::vector<TDynBPLBase*> found;
    if (Registry.StandIns != nullptr)
        for (const TRegistry::TStandIn& standIn : *Registry.StandIns)
            if (standIn.After == after)
                found.push_back(static_cast<TDynBPLBase*>(standIn.Client));
    return found;
}

void PlaceRecordsAt(const TDynBPLBase* client, int first) {
    Registry.PlaceRecordsAt(client, first);
}

void SetActivateForCall(void (*hook)(const std::string& serviceText)) {
    Registry.ActivateForCall = hook;
}

TTakeOverHook SetTakeOverFor(TTakeOverHook hook) {
    return std::exchange(Registry.TakeOverFor, hook);
}

int DispatchDepth() {
    return Registry.DispatchDepth;
}

} // namespace Tavik::Detail
