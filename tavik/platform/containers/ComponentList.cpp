#include <tavik/platform/containers/ComponentList.h>

#include <tavik/platform/base/SysUtils.h>

#include <algorithm>

namespace Tavik {

// The list hears of destroyed components through a component of its own that
// is linked to every listed component.
class TComponentList::TNexus final : public TComponent {
public:
    explicit TNexus(TComponentList* list) : TComponent(nullptr), FList(list) {}
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && FList != nullptr)
            FList->Forget(component);
    }
    TComponentList* FList;
};

TComponentList::TComponentList() : FNexus(new TNexus(this)) {
    // One list for each loaded package's clients: walking their nexus components on every
    // unload could never find package code, and would cost a visit for each package.
    FNexus->UnlinkLive();
}

TComponentList::~TComponentList() {
    Changed();
    FNexus->FList = nullptr;
    delete FNexus;
}

TComponent* TComponentList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + IntToStr(index) + ")");
    return FItems[static_cast<std::size_t>(index)];
}

int TComponentList::Add(TComponent* component) {
    Changed();
    FItems.push_back(component);
    if (component != nullptr)
        component->FreeNotification(FNexus);
    return Count() - 1;
}

int TComponentList::Remove(TComponent* component) {
    const auto it = std::find(FItems.begin(), FItems.end(), component);
    if (it == FItems.end())
        return -1;
    const int index = static_cast<int>(it - FItems.begin());
    Changed();
    FItems.erase(it);
    if (component != nullptr && std::find(FItems.begin(), FItems.end(), component) == FItems.end())
        component->RemoveFreeNotification(FNexus);
    return index;
}

int TComponentList::IndexOf(const TComponent* component) const {
    const auto it = std::find(FItems.begin(), FItems.end(), component);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TComponentList::Clear() {
    Changed();
    for (TComponent* c : FItems)
        if (c != nullptr)
            c->RemoveFreeNotification(FNexus);
    FItems.clear();
}

void TComponentList::Forget(TComponent* component) {
    Changed();
    FItems.erase(std::remove(FItems.begin(), FItems.end(), component), FItems.end());
}

} // namespace Tavik
