#include <tavik/core/AppObject.h>
#include <tavik/core/AppObjectWalk_p.h>
#include <tavik/core/BPLBase.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Tavik {

TAppObject* TDynBPLBase::GetNextAppObject(TAppObject* previous, TAppObjectType objectType,
                                          const std::string& customType) const {
    Detail::Registry.CheckThread("GetNextAppObject");
    // One flag for the whole walk: once `previous` has been passed in one component,
    // the next match may lie in any component after it.
    bool found = previous == nullptr;
    TAppObject* next = nullptr;
    Detail::ForEachWalkedComponent([&](TDynBPLBase* component) {
        next = GetNextBPLAppObject(component, found, previous, objectType, customType);
        return next != nullptr;
    });
    return next;
}

TAppObject* TDynBPLBase::GetNextBPLAppObject(TDynBPLBase* component, bool& found, TAppObject* previous,
                                             TAppObjectType objectType, const std::string& customType) const {
    if (component == nullptr || component->FAppObjects == nullptr)
        return nullptr;
    const TAppObjects& objects = *component->FAppObjects;
    const int count = objects.Count();
    for (int i = 0; i < count; ++i) {
        TAppObject* object = objects.GetObject(i);
        if (!found) {
            found = object == previous;
            continue;
        }
        if (object->ObjectType() == objectType &&
            (customType.empty() || AnsiCompareText(object->CustomType(), customType) == 0))
            return object;
    }
    return nullptr;
}

// GetBPLAppObjectByID with the identifier's hash already made: a lookup walks every app
// object of the registry, and the hash spares it reading the bytes of all that differ.
TAppObject* TAppObject::FindObjectID(const TAppObjects* objects, const std::string& id, std::size_t hash) {
    return objects == nullptr ? nullptr : objects->FindID(id, hash);
}

TAppObject* TAppObjects::FindID(const std::string& id, std::size_t hash) const {
    const int count = Count();
    if (FIDHashesMadeAt != ChangeCount()) {
        FIDHashes.resize(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            FIDHashes[static_cast<std::size_t>(i)] = GetObject(i)->FObjectIDHash;
        FIDHashesMadeAt = ChangeCount();
    }
    const std::size_t* hashes = FIDHashes.data();
    for (int i = 0; i < count; ++i)
        if (hashes[i] == hash) {
            TAppObject* object = GetObject(i);
            if (object->FObjectID == id)
                return object;
        }
    return nullptr;
}

namespace {

// The registry's app objects by identifier, the first in walk order for each: what a
// look-up by identifier finds. It describes the registry while the stamps it was made
// under stay put: the walk order (packages and clients, ChangeStamp), every AppObjects
// collection (items joining, leaving, moving; AppObjectStamp), the components
// (DestroyGeneration) and the server. The keys are the objects' own identifiers, which
// never change while the objects live, and no object leaves without a stamp moving.
struct TIDIndex {
    struct TState {
        std::uint64_t Walk = 0;
        std::uint64_t Items = 0;
        std::uint64_t Destroyed = 0;
        const TDynBPLBase* Server = nullptr;
        bool operator==(const TState&) const = default;
    };
    TState State;
    /// Whether Objects describes State. A look-up under a new state scans the walk and
    /// only notes the state; the next one under the same state makes the index. So a host
    /// that changes app objects between every two look-ups pays the scan, never the build.
    bool Made = false;
    std::unordered_map<std::string_view, TAppObject*> Objects;

    static TState Now() {
        const Detail::TRegistry& registry = Detail::Registry;
        return {registry.ChangeStamp, registry.AppObjectStamp, registry.DestroyGeneration, registry.Server};
    }
};

// Never freed, like the registry, so that a component that outlives static destruction
// may still look up; stale entries are never read, since the stamps never go back.
TIDIndex* IDIndex = nullptr;

} // namespace

// A look-up in the index is the map's find with the calls it makes laid out in this function
// (flatten), as where the map is a local; what a change costs stays out of line.
__attribute__((flatten)) TAppObject* TDynBPLBase::GetAppObjectByID(const std::string& id) const {
    Detail::Registry.CheckThread("GetAppObjectByID");
    if (IDIndex != nullptr && IDIndex->Made && IDIndex->State == TIDIndex::Now()) {
        const auto at = IDIndex->Objects.find(id);
        return at == IDIndex->Objects.end() ? nullptr : at->second;
    }
    const auto changed = [&id]() __attribute__((noinline))->TAppObject* {
        if (IDIndex == nullptr)
            IDIndex = new TIDIndex;
        TIDIndex& index = *IDIndex;
        const TIDIndex::TState now = TIDIndex::Now();
        if (!(index.State == now)) {
            index.State = now;
            index.Made = false;
            // Given back whole: clearing keeps the buckets, which a look-up after every
            // change would then sweep.
            if (!index.Objects.empty())
                index.Objects = {};
            const std::size_t hash = TAppObject::HashObjectID(id);
            TAppObject* match = nullptr;
            Detail::ForEachWalkedComponent([&](TDynBPLBase* component) {
                match = TAppObject::FindObjectID(component->FAppObjects, id, hash);
                return match != nullptr;
            });
            return match;
        }
        // No handler runs here: the walk reads a registry that stands still. An identifier
        // met again keeps the object met first.
        std::vector<const TAppObjects*> lists;
        std::size_t count = 0;
        Detail::ForEachWalkedComponent([&](TDynBPLBase* component) {
            if (const TAppObjects* objects = component->FAppObjects) {
                lists.push_back(objects);
                count += static_cast<std::size_t>(objects->Count());
            }
            return false;
        });
        index.Objects.reserve(count);
        for (const TAppObjects* objects : lists)
            for (int i = 0; i < objects->Count(); ++i) {
                TAppObject* object = objects->GetObject(i);
                index.Objects.try_emplace(object->FObjectID, object);
            }
        index.Made = true;
        const auto at = index.Objects.find(id);
        return at == index.Objects.end() ? nullptr : at->second;
    };
    return changed();
}

TAppObject* TDynBPLBase::GetBPLAppObjectByID(TDynBPLBase* component, const std::string& id) const {
    if (component == nullptr)
        return nullptr;
    return TAppObject::FindObjectID(component->FAppObjects, id, TAppObject::HashObjectID(id));
}

void TDynBPLBase::IterateAppObjects() {
    Detail::Registry.CheckThread("IterateAppObjects");
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    Detail::ForEachWalkedComponent([this](TDynBPLBase* source) {
        IterateBPLAppObjects(this, source);
        return false;
    });
}

void TDynBPLBase::IterateBPLAppObjects(TDynBPLBase* receiver, TDynBPLBase* source) {
    if (receiver == nullptr || source == nullptr || source->FAppObjects == nullptr)
        return;
    const TAppObjects& objects = *source->FAppObjects;
    const int count = objects.Count();
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    for (int i = 0; i < count && i < objects.Count(); ++i) {
        TAppObject* object = objects.GetObject(i);
        // The owner is the Sender of a replay; the receiver's state does not matter.
        if (object->Registered() && receiver->OnAppObjectNotification) {
            try {
                receiver->OnAppObjectNotification(source, object, noIterate);
            } catch (...) {
                Detail::Registry.NoteHandlerFailure("OnAppObjectNotification", receiver);
                throw;
            }
        }
    }
}

} // namespace Tavik
