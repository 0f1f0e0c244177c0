/*
 * Keeps components in an ownership tree, links pairs of them for notice of destruction, and
 * threads them on one list of live objects. Deleting a component first marks it and what it owns
 * as csDestroying, then runs the derived destructors; the base destructor leaves the live list,
 * tells linked components, deletes owned ones and finally leaves its owner. Listeners called from
 * there get a pointer whose derived part is already gone. LiveLock guards the live list alone, not
 * the owned lists or the links.
 */
#include <tavik/platform/components/Component.h>

#include <tavik/platform/base/SysUtils.h>

#include <algorithm>
#include <mutex>

namespace Tavik {

namespace {

// Components may live on any thread (only the registry's are bound to one), so the list
// of live ones has a lock of its own.
std::mutex LiveLock;
TComponent* LiveHead = nullptr;

} // namespace

TComponent::TComponent(TComponent* owner) {
    LinkLive();
    if (owner != nullptr) {
        try {
            owner->InsertComponent(this);
        } catch (...) {
            // The destructor does not run when this constructor throws, so without this step the
            // live list would keep a pointer to freed memory.
            UnlinkLive();
            throw;
        }
    }
}

void TComponent::LinkLive() noexcept {
    const std::lock_guard lock(LiveLock);
    FLiveNext = LiveHead;
    if (LiveHead != nullptr)
        LiveHead->FLivePrev = this;
    LiveHead = this;
}

void TComponent::UnlinkLive() noexcept {
    const std::lock_guard lock(LiveLock);
    // No predecessor means either the head or a component already off the list; the comparison
    // with LiveHead tells them apart. As the pointers are cleared at the end, a second call
    // changes nothing, so the destructor may call this for a component unlinked early.
    if (FLivePrev != nullptr)
        FLivePrev->FLiveNext = FLiveNext;
    else if (LiveHead == this)
        LiveHead = FLiveNext;
    if (FLiveNext != nullptr)
        FLiveNext->FLivePrev = FLivePrev;
    FLivePrev = FLiveNext = nullptr;
}

void TComponent::ForEachLive(void (*visit)(TComponent* component, void* context), void* context) {
    // Held for the whole walk and not recursive: a visit that creates or destroys a component
    // would lock it again on the same thread.
    const std::lock_guard lock(LiveLock);
    for (TComponent* c = LiveHead; c != nullptr; c = c->FLiveNext)
        visit(c, context);
}

void TComponent::VisitModuleCode(TModuleCodeVisitor&) {}

void* TComponent::operator new(std::size_t size) {
    return ::operator new(size);
}

void TComponent::operator delete(void* block) {
    ::operator delete(block);
}

void TComponent::operator delete(TComponent* component, std::destroying_delete_t) {
    component->Destroying();
    // The block starts at the most derived object, which need not be where the
    // TComponent part lies.
    void* block = dynamic_cast<void*>(component);
    component->~TComponent();
    ::operator delete(block);
}

TComponent::~TComponent() {
    UnlinkLive();
    // Returns at once after a normal delete; it sets the flag when a derived constructor threw and
    // only the base part is unwound.
    Destroying();
    // Links go before the owned components, so an owned one that was linked to this component has
    // no link back when it is deleted.
    RemoveFreeNotifications();
    DestroyComponents();
    if (FOwner != nullptr)
        FOwner->RemoveComponent(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return FComponents[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const {
    // Unnamed components have an empty name, so the search would otherwise return the first of
    // them.
    if (name.empty())
        return nullptr;
    for (TComponent* c : FComponents)
        if (AnsiSameText(c->FName, name))
            return c;
    return nullptr;
}

int TComponent::ComponentIndex() const {
    if (FOwner == nullptr)
        return -1;
    const auto& list = FOwner->FComponents;
    const auto it = std::find(list.begin(), list.end(), this);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetName(const std::string& name) {
    FName = name;
}

void TComponent::SetDesigning(bool value, bool children) {
    if (value)
        FState |= csDesigning;
    else
        FState &= ~static_cast<unsigned>(csDesigning);
    if (children)
        for (TComponent* c : FComponents)
            c->SetDesigning(value, true);
}

void TComponent::BeginLoading() {
    FState |= csLoading;
}

void TComponent::Loaded() {
    FState &= ~static_cast<unsigned>(csLoading);
}

void TComponent::Destroying() {
    if (IsDestroying())
        return;
    FState |= csDestroying;
    for (TComponent* c : FComponents)
        c->Destroying();
}

void TComponent::FreeNotification(TComponent* component) {
    // Links are stored on both sides, so looking at one is enough: after A links B, a call from B
    // for A finds A here and returns.
    if (component == nullptr || component == this || HasFreeNotification(component))
        return;
    FFreeNotifies.push_back(component);
    component->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (component == nullptr || component == this)
        return;
    UnlinkOneSide(component);
    component->UnlinkOneSide(this);
}

bool TComponent::HasFreeNotification(const TComponent* component) const {
    return std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component) != FFreeNotifies.end();
}

void TComponent::UnlinkOneSide(TComponent* component) {
    const auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), component);
    if (it != FFreeNotifies.end())
        FFreeNotifies.erase(it);
}

void TComponent::RemoveFreeNotifications() {
    // A notified component may link or unlink others while it is told, so the
    // list is read afresh after every call.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // Both sides are cut before the call, so a handler that calls RemoveFreeNotification for
        // this pair finds nothing left to remove.
        other->UnlinkOneSide(this);
        other->Notification(this, opRemove);
    }
}

void TComponent::DestroyComponents() {
    // The last created goes first; the owner is not told, since it is going itself.
    while (!FComponents.empty()) {
        TComponent* c = FComponents.back();
        FComponents.pop_back();
        c->FOwner = nullptr;
        delete c;
    }
}

void TComponent::InsertComponent(TComponent* component) {
    if (component == nullptr || component->FOwner == this)
        return;
    if (component->FOwner != nullptr)
        component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
    if (IsDesigning())
        component->SetDesigning(true);
    // For a component created with an owner this runs inside the TComponent constructor, before
    // its derived part exists, so an override may use it only as a plain TComponent.
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    const auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it == FComponents.end())
        return;
    // During this call the component is still listed and still has its owner.
    Notification(component, opRemove);
    // The notification may have changed the list.
    const auto again = std::find(FComponents.begin(), FComponents.end(), component);
    if (again != FComponents.end())
        FComponents.erase(again);
    component->FOwner = nullptr;
}

void TComponent::Notification(TComponent* component, TOperation operation) {}

} // namespace Tavik
