#pragma once

#include "platform/Export.h"

#include <vector>

namespace Tavik {

/// An ordered list of untyped pointers; it owns nothing.
class TAVIK_API TList {
public:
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
    void Clear() { FItems.clear(); }

private:
    std::vector<void*> FItems;
};

} // namespace Tavik
