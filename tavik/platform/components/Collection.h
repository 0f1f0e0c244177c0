#pragma once

/// \file
/// Collections: lists of items that belong to one owner and stream with it.

#include <tavik/platform/components/Persistent.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

class TCollection;
class TCollectionItem;

/// How a collection makes its items: the item class of the collection.
using TCollectionItemClass = TCollectionItem* (*)(TCollection* collection);

/// The item class of T: makes a new T inside the given collection.
template <class T> TCollectionItem* ItemClassOf(TCollection* collection) {
    return new T(collection);
}

/// An ordered set of items of one class, which it owns.
class TAVIK_API TCollection : public TPersistent {
public:
    /// An empty collection whose Add makes items with `itemClass`.
    explicit TCollection(TCollectionItemClass itemClass);
    ~TCollection() override;
    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    /// Makes a new item of the item class at the end and returns it.
    TCollectionItem* Add();
    /// Destroys every item, the last first.
    void Clear();
    /// Destroys the item at `index`. @throws EListError for an index out of range.
    void Delete(int index);
    /// The number of items.
    int Count() const { return static_cast<int>(FItems.size() - FFirst); }
    /// The item at `index`. @throws EListError for an index out of range.
    TCollectionItem* GetItem(int index) const {
        if (index < 0 || index >= Count())
            IndexError(index);
        return FItems[FFirst + static_cast<std::size_t>(index)];
    }
    /// Copies `value` into the item at `index` with Assign.
    /// @throws EListError for an index out of range; EConvertError when the item cannot take the copy.
    void SetItem(int index, TCollectionItem* value);
    /// The item class given to the constructor.
    TCollectionItemClass ItemClass() const { return FItemClass; }
    /// Bumped whenever an item joins, leaves or moves, and by MarkChanged: a cache of
    /// something derived from the items is valid while it stays put.
    std::uint64_t ChangeCount() const { return FChangeCount; }
    /// Tells caches of the collection that an item changed what they derive from it.
    void MarkChanged() { Bump(); }
    /// Has every change of the collection (those that bump ChangeCount) also bump `*stamp`,
    /// a counter shared by many collections; nullptr stops it. `stamp` must outlive the
    /// collection.
    void SetChangeStamp(std::uint64_t* stamp) { FChangeStamp = stamp; }

private:
    friend class TCollectionItem;
    [[noreturn]] static void IndexError(int index);
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    int IndexOfItem(const TCollectionItem* item) const;
    void MoveItem(int from, int to);
    void Renumber(std::size_t from, std::size_t to);
    void Bump() {
        ++FChangeCount;
        if (FChangeStamp != nullptr)
            ++*FChangeStamp;
    }

    TCollectionItemClass FItemClass;
    /// The items from FFirst on. The slots before it are left by items removed from the
    /// front, which so renumber nothing; they are given back once they outnumber the items.
    std::vector<TCollectionItem*> FItems;
    std::size_t FFirst = 0;
    std::uint64_t FChangeCount = 0;
    std::uint64_t* FChangeStamp = nullptr;
};

/// An element of a TCollection. Creating one appends it to its collection;
/// destroying one removes it.
class TAVIK_API TCollectionItem : public TPersistent {
public:
    /// Appends the new item to `collection` (none when nullptr), which owns it from then on.
    explicit TCollectionItem(TCollection* collection);
    ~TCollectionItem() override;
    TCollectionItem(const TCollectionItem&) = delete;
    TCollectionItem& operator=(const TCollectionItem&) = delete;

    /// The collection the item belongs to, or nullptr.
    TCollection* Collection() const { return FCollection; }
    /// 0-based position in the collection, -1 when it has none.
    int Index() const;
    /// Moves the item to position `index` of its collection.
    void SetIndex(int index);
    /// The collection.
    TPersistent* GetOwner() const override;
    /// The text that shows the item in a list: by default its class name.
    virtual std::string GetDisplayName() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    /// Slot in FCollection's items, kept by the collection so that Index costs nothing: the
    /// index is the slot less the collection's first slot in use.
    std::size_t FIndex = 0;
};

} // namespace Tavik
