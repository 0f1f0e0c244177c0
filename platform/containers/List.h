#pragma once

#include "platform/base/Export.h"

#include <cstdint>
#include <vector>

namespace Tavik {

/// Bumped by every change of any TList or TComponentList (and by their destruction), so
/// that a walk over lists of lists can tell with one comparison that nothing moved.
TAVIK_API extern std::uint64_t ListChangeCount;

/// An ordered list of untyped pointers; it owns nothing.
class TAVIK_API TList {
public:
    TList() = default;
    TList(const TList&) = default;
    TList& operator=(const TList& other);
    ~TList();

    int Count() const { return static_cast<int>(FItems.size()); }
    /// The pointer at `index`. @throws EListError for an index outside 0..Count()-1.
    void* Get(int index) const;
    /// Replaces the pointer at `index`. @throws EListError for an index out of range.
    void Put(int index, void* item);
    /// Typed read of the pointer at `index`. @throws EListError for an index out of range.
    template <class T> T* Items(int index) const { return static_cast<T*>(Get(index)); }
    /// Appends `item`; returns its position.
    int Add(void* item);
    /// Inserts `item` at `index` (0..Count()). @throws EListError for an index out of range.
    void Insert(int index, void* item);
    /// Removes the entry at `index`. @throws EListError for an index out of range.
    void Delete(int index);
    /// Removes the first entry equal to `item`; returns its former position or -1.
    int Remove(void* item);
    /// Position of the first entry equal to `item`, or -1.
    int IndexOf(const void* item) const;
    /// Moves the entry at `from` to `to`. @throws EListError for an index out of range.
    void Move(int from, int to);
    void Clear();

private:
    std::vector<void*> FItems;
};

} // namespace Tavik
