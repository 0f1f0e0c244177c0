#include "core/AppObject.h"
#include "core/AppObjectWalk_p.h"
#include "core/BPLBase.h"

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

TAppObject* TDynBPLBase::GetAppObjectByID(const std::string& id) const {
    Detail::Registry.CheckThread("GetAppObjectByID");
    const std::size_t hash = TAppObject::HashObjectID(id);
    TAppObject* match = nullptr;
    Detail::ForEachWalkedComponent([&](TDynBPLBase* component) {
        match = TAppObject::FindObjectID(component->FAppObjects, id, hash);
        return match != nullptr;
    });
    return match;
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
