#pragma once

/// \file
/// A list of untyped pointers.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <vector>

namespace Tavik {

/// An ordered list of untyped pointers; it owns nothing.
class TAVIK_API TList {
public:
    TList() = default;
    /// Copies the entries; the copy has no change stamp.
    TList(const TList& other) : FItems(other.FItems) {}
    /// Copies the entries; the change stamp stays this list's own and is bumped.
    TList& operator=(const TList& other);
    /// Bumps the change stamp, if one is attached.
    ~TList();

    /// Attaches a counter (not owned; nullptr detaches) that every change of the list and its
    /// destruction increment, so that an owner that walks lists of lists can tell with one
    /// comparison that nothing moved. The counter must outlive the list or be detached first.
    void SetChangeStamp(std::uint64_t* stamp) { FChangeStamp = stamp; }

    /// The number of entries.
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
    /// Removes every entry; what they point to is left alone.
    void Clear();

private:
    void Changed() {
        if (FChangeStamp != nullptr)
            ++*FChangeStamp;
    }

    std::vector<void*> FItems;
    std::uint64_t* FChangeStamp = nullptr;
};

} // namespace Tavik
