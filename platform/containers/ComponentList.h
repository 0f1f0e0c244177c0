#pragma once

#include "platform/components/Component.h"

#include <vector>

namespace Tavik {

/// An ordered list of components that never owns them. A listed component that is
/// destroyed leaves the list by itself, so the list never holds a dangling entry.
class TAVIK_API TComponentList {
public:
    TComponentList();
    /// Frees the list; the listed components stay alive.
    ~TComponentList();
    TComponentList(const TComponentList&) = delete;
    TComponentList& operator=(const TComponentList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    /// The component at `index`. @throws EListError for an index outside 0..Count()-1.
    TComponent* Items(int index) const;
    /// Appends `component` (duplicates allowed); returns its position.
    int Add(TComponent* component);
    /// Removes the first entry of `component`; returns its former position, or -1 when it
    /// was not listed (the list is then unchanged).
    int Remove(TComponent* component);
    /// Position of the first entry of `component`, or -1.
    int IndexOf(const TComponent* component) const;
    void Clear();

private:
    class TNexus;
    void Forget(TComponent* component);

    std::vector<TComponent*> FItems;
    TNexus* FNexus;
};

} // namespace Tavik
