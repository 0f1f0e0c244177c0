#pragma once

/// \file
/// A list of components that forgets each one destroyed.

#include <tavik/platform/components/Component.h>

#include <cstdint>
#include <vector>

namespace Tavik {

/// An ordered list of components that never owns them. A listed component that is
/// destroyed leaves the list by itself, so the list never holds a dangling entry.
class TAVIK_API TComponentList {
public:
    /// An empty list.
    TComponentList();
    /// Frees the list (bumping the change stamp, if one is attached); the listed components
    /// stay alive.
    ~TComponentList();
    TComponentList(const TComponentList&) = delete;
    TComponentList& operator=(const TComponentList&) = delete;

    /// The number of entries.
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
    /// Removes every entry; the components stay alive.
    void Clear();

    /// Attaches a counter (not owned; nullptr detaches) that every change of the list, also a
    /// listed component leaving by its destruction, and the list's destruction increment. The
    /// counter must outlive the list or be detached first.
    void SetChangeStamp(std::uint64_t* stamp) { FChangeStamp = stamp; }

private:
    class TNexus;
    void Forget(TComponent* component);
    void Changed() {
        if (FChangeStamp != nullptr)
            ++*FChangeStamp;
    }

    std::vector<TComponent*> FItems;
    TNexus* FNexus;
    std::uint64_t* FChangeStamp = nullptr;
};

} // namespace Tavik
