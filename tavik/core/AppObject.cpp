#include <tavik/core/AppObject.h>

#include <tavik/platform/components/ModuleCode.h>

#include <tavik/core/AppObjectWalk_p.h>
#include <tavik/core/BPLBase.h>
#include <tavik/core/BPLBase_p.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/components/ModuleCode.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

namespace Tavik {

namespace {

// Destructors and the removal of a watched component run where no caller can take
// an exception; a handler's error is reported instead, and the clean-up goes on.
template <class Step> void Reported(Step&& step) noexcept {
    ReportingErrors(step, "An app-object notification handler raised an unknown error");
}

/// Whether the walk tells `receiver`: it has a handler and is neither being destroyed nor loaded.
inline bool Told(const TDynBPLBase* receiver) {
    return receiver->OnAppObjectNotification &&
           (receiver->ComponentState() & (csDestroying | csLoading)) == 0;
}

} // namespace

TAppObject::TAppObject(TCollection* collection) : TCollectionItem(collection) {
    ComposeObjectID();
}

TAppObject::TAppObject(TCollection* collection, std::string caption)
    : TCollectionItem(collection), FCaption(std::move(caption)) {
    ComposeObjectID();
}

void TAppObject::ComposeObjectID() {
    TDynBPLBase* owner = GetBPLObject();
    if (owner == nullptr || owner->IsDesigning()) {
        FObjectIDHash = HashObjectID(FObjectID);
        if (Collection() != nullptr)
            Collection()->MarkChanged();
        return;
    }
    std::string id = owner->Name() + "_Obj" + IntToStr(Index());
    if (owner->IsClient()) {
        if (const PPackageRec record = owner->GetClientPackage(owner))
            id = ChangeFileExt(ExtractFileName(record->FileName), "") + "_" + id;
        if (!FCaption.empty())
            id += "_" + FCaption;
    }
    FObjectID = std::move(id);
    FObjectIDHash = HashObjectID(FObjectID);
    if (Collection() != nullptr)
        Collection()->MarkChanged();
}

std::size_t TAppObject::HashObjectID(const std::string& id) {
    return std::hash<std::string_view>{}(id);
}

TAppObject::~TAppObject() {
    Reported([this] { Changed(noUnregister); });
    Reported([this] { SetComponent(nullptr); });
    // What a failed announcement left held goes silently: nothing may refer to the
    // item's references once it is gone, nor the owner watch them for it.
    if (TComponent* held = FComponent) {
        FComponent = nullptr;
        StopWatching(held);
    }
    if (TImageList* held = FImageList) {
        FImageList = nullptr;
        StopWatching(held);
    }
}

std::string TAppObject::GetDisplayName() const {
    if (!FCaption.empty())
        return FCaption;
    return ClassName() + IntToStr(Index() + 1);
}

TDynBPLBase* TAppObject::GetBPLObject() const {
    const TCollection* collection = Collection();
    return collection != nullptr ? dynamic_cast<TDynBPLBase*>(collection->GetOwner()) : nullptr;
}

void TAppObject::RegisterObject() {
    // While a package that was declared loads, its objects take over from the declared ones.
    if (Detail::Registry.TakeOverFor != nullptr && !FRegistered)
        if (TAppObject* declared = Detail::Registry.TakeOverFor(*this);
            declared != nullptr && declared != this && declared->FRegistered) {
            FRegistered = true;
            FReplaces = declared;
            try {
                NotifyConsumers(noTakeOver);
            } catch (...) {
                FReplaces = nullptr;
                declared->FRegistered = false;
                throw;
            }
            FReplaces = nullptr;
            declared->FRegistered = false;
            return;
        }
    FRegistered = true;
    Changed(noRegister);
}

void TAppObject::UnregisterObject() {
    Changed(noUnregister);
    FRegistered = false;
}

void TAppObject::Changed(TAppObjectNotification notification) {
    if (FRegistered)
        NotifyConsumers(notification);
}

void TAppObject::NotifyConsumers(TAppObjectNotification notification) {
    const TDynBPLBase* owner = GetBPLObject();
    if (owner == nullptr || owner->IsDesigning())
        return;
    if (owner->IsDestroying() && notification != noUnregister && notification != noComponentUnassigning)
        return;
    Detail::Registry.CheckThread("An app-object notification");
    const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
    // NotifyBPLConsumers for each receiver, written out here: the walk runs once per
    // write and receiver, and a call through the library's interface costs more than the
    // test itself.
    Detail::ForEachWalkedComponent([this, notification](TDynBPLBase* receiver) {
        if (Told(receiver)) {
            try {
                receiver->OnAppObjectNotification(receiver, this, notification);
            } catch (...) {
                Detail::Registry.NoteHandlerFailure("OnAppObjectNotification", receiver);
                throw;
            }
        }
        return false;
    });
}

void TAppObject::NotifyBPLConsumers(TDynBPLBase* target, TAppObjectNotification notification) {
    if (target != nullptr && Told(target)) {
        const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
        try {
            target->OnAppObjectNotification(target, this, notification);
        } catch (...) {
            Detail::Registry.NoteHandlerFailure("OnAppObjectNotification", target);
            throw;
        }
    }
}

void TAppObject::Execute() {
    if (OnExecute) {
        const Detail::TDispatchScope dispatch(__builtin_frame_address(0));
        OnExecute(this);
    }
}

void TAppObject::SetMenuPath(const std::string& value) {
    FMenuPath = value;
    Changed(noChanged);
}

void TAppObject::SetText(const std::string& value) {
    FText = value;
    Changed(noChanged);
}

void TAppObject::SetCategory(const std::string& value) {
    FCategory = value;
    Changed(noChanged);
}

void TAppObject::SetCaption(const std::string& value) {
    FCaption = value;
    Changed(noChanged);
}

void TAppObject::SetAppObjectType(TAppObjectType value) {
    FObjectType = value;
}

void TAppObject::SetCustomType(const std::string& value) {
    FCustomType = value;
    Changed(noChanged);
}

void TAppObject::SetComponent(TComponent* value) {
    if (value == FComponent)
        return;
    if (FComponent != nullptr) {
        // Announced while the old component is still held and still watched: a handler
        // that raises leaves everything as it was, and one that destroys the component
        // has it cleared through the watch like any other removal.
        Changed(noComponentUnassigning);
        TComponent* const held = FComponent;
        FComponent = nullptr;
        if (held != nullptr && held != value)
            StopWatching(held);
        if (held == value) {
            // A handler stored the new component already, with its own announcement.
            FComponent = value;
            return;
        }
    }
    FComponent = value;
    if (value != nullptr) {
        if (TDynBPLBase* owner = GetBPLObject())
            owner->FreeNotification(value);
        Changed(noComponentAssigned);
    }
}

TBitmap* TAppObject::GetGlyph() {
    if (!FGlyph)
        FGlyph = std::make_unique<TBitmap>();
    FGlyph->SetTransparent(true);
    return FGlyph.get();
}

void TAppObject::SetGlyph(const TBitmap* value) {
    if (!FGlyph)
        FGlyph = std::make_unique<TBitmap>();
    FGlyph->Assign(value);
    Changed(noChanged);
}

void TAppObject::SetImageList(TImageList* value) {
    if (value == FImageList)
        return;
    TImageList* const old = FImageList;
    FImageList = value;
    if (old != nullptr)
        StopWatching(old);
    if (value != nullptr)
        if (TDynBPLBase* owner = GetBPLObject())
            owner->FreeNotification(value);
}

void TAppObject::SetImageIndex(std::int32_t value) {
    FImageIndex = value;
    Changed(noChanged);
}

void TAppObject::SetEnabled(bool value) {
    FEnabled = value;
    Changed(noChanged);
}

void TAppObject::SetVisible(bool value) {
    FVisible = value;
    Changed(noChanged);
}

void TAppObject::SetChecked(bool value) {
    FChecked = value;
    Changed(noChanged);
}

namespace {

// Whether an app object of `holder` still refers to `component`.
bool AppObjectsReferTo(const TDynBPLBase* holder, const TComponent* component) {
    const TAppObjects* objects = holder != nullptr ? holder->AppObjects() : nullptr;
    if (objects == nullptr)
        return false;
    for (int i = 0; i < objects->Count(); ++i) {
        const TAppObject* item = objects->GetObject(i);
        if (item->Component() == component || static_cast<const TComponent*>(item->ImageList()) == component)
            return true;
    }
    return false;
}

} // namespace

void TAppObject::StopWatching(TComponent* component) {
    TDynBPLBase* owner = GetBPLObject();
    if (owner == nullptr || component == nullptr)
        return;
    // One link per pair of components, shared by both: dropping it for this reference
    // would leave unguarded every other reference of the owner's app objects to the same
    // component, and every reference of the component's own app objects to the owner
    // (two clients whose app objects refer to each other).
    if (AppObjectsReferTo(owner, component) ||
        AppObjectsReferTo(dynamic_cast<TDynBPLBase*>(component), owner))
        return;
    owner->RemoveFreeNotification(component);
}

void TAppObject::ReleaseRemoved(TComponent* removed) noexcept {
    if (FComponent == removed) {
        Reported([this] { SetComponent(nullptr); });
        if (FComponent == removed) {
            FComponent = nullptr;
            StopWatching(removed);
        }
    }
    if (static_cast<TComponent*>(FImageList) == removed) {
        FImageList = nullptr;
        StopWatching(removed);
    }
}

TAppObjects::TAppObjects(TPersistent* owner, TCollectionItemClass itemClass)
    : TCollection(itemClass), FOwner(owner) {
    // The registry-wide identifier index learns of every change through this stamp.
    SetChangeStamp(&Detail::Registry.AppObjectStamp);
}

TAppObjects::~TAppObjects() {
    // TCollection's own clearing would run after this part is gone, when the items can no
    // longer find their owner through GetOwner.
    Clear();
}

TAppObject* TAppObjects::Add() {
    return static_cast<TAppObject*>(TCollection::Add());
}

TAppObject* TAppObjects::Add(const TAppObjectInit& init) {
    TAppObject* object = Add();
    // In streaming order, as a form would set them; the item is unregistered, so nothing is announced.
    object->SetMenuPath(init.MenuPath);
    object->SetText(init.Text);
    object->SetCategory(init.Category);
    object->SetCaption(init.Caption);
    object->SetAppObjectType(init.ObjectType);
    object->SetCustomType(init.CustomType);
    object->SetComponent(init.Component);
    if (!init.Glyph.Empty())
        object->SetGlyph(&init.Glyph);
    object->SetImageIndex(init.ImageIndex);
    object->SetEnabled(init.Enabled);
    object->SetVisible(init.Visible);
    object->SetChecked(init.Checked);
    object->OnExecute = init.OnExecute;
    return object;
}

TAppObject* TAppObjects::GetObject(int index) const {
    return static_cast<TAppObject*>(GetItem(index));
}

void TAppObjects::SetObject(int index, TAppObject* value) {
    SetItem(index, value);
}

void TAppObjects::RegisterObjects() {
    const int count = Count();
    for (int i = 0; i < count && i < Count(); ++i)
        GetObject(i)->RegisterObject();
}

void TAppObjects::UnregisterObjects() {
    const int count = Count();
    for (int i = 0; i < count && i < Count(); ++i)
        GetObject(i)->UnregisterObject();
}

namespace Detail {

TAppObjects* MakeAppObjects(TDynBPLBase* owner) {
    return new TAppObjects(owner, ItemClassOf<TAppObject>);
}

void FreeAppObjects(TAppObjects* objects) {
    delete objects;
}

void VisitAppObjectsCode(TAppObjects* objects, TDynBPLBase& owner, TModuleCodeVisitor& visitor) {
    if (objects == nullptr)
        return;
    for (int i = 0; i < objects->Count(); ++i) {
        TAppObject* item = objects->GetObject(i);
        if (visitor.HeldObject(owner, typeid(*item), dynamic_cast<const void*>(item), "app object"))
            continue;
        if (visitor.ClearInModule(item->OnExecute))
            visitor.HandlerCleared(owner, "AppObjects[" + std::to_string(i) + "].OnExecute");
    }
}

} // namespace Detail

void TDynBPLBase::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != opRemove || component == nullptr || FAppObjects == nullptr)
        return;
    const int count = FAppObjects->Count();
    for (int i = 0; i < count && FAppObjects != nullptr && i < FAppObjects->Count(); ++i)
        FAppObjects->GetObject(i)->ReleaseRemoved(component);
}

} // namespace Tavik
