/*
 * Keeps an ordered, owning list whose items join and leave it in their own constructors and
 * destructors. Add only calls the item class, and the new item inserts itself; Clear and Delete
 * only delete, and the dying item takes itself out. Each item stores its slot in the vector, so
 * its position is found without a search, and whatever shifts slots must renumber them. An index
 * counts from the first slot in use, not from the start of the vector.
 */
#include <tavik/platform/components/Collection.h>

#include <tavik/platform/base/SysUtils.h>

#include <algorithm>

namespace Tavik {

void TCollection::IndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

TCollection::TCollection(TCollectionItemClass itemClass) : FItemClass(itemClass) {}

TCollection::~TCollection() {
    Clear();
}

TCollectionItem* TCollection::Add() {
    return FItemClass(this);
}

void TCollection::Clear() {
    // The item's destructor shrinks the list, which ends the loop; the back is never an empty slot
    // while Count is above 0.
    while (Count() > 0)
        delete FItems.back();
}

void TCollection::Delete(int index) {
    delete GetItem(index);
}

void TCollection::SetItem(int index, TCollectionItem* value) {
    GetItem(index)->Assign(value);
}

void TCollection::InsertItem(TCollectionItem* item) {
    Bump();
    item->FIndex = FItems.size();
    FItems.push_back(item);
    item->FCollection = this;
}

void TCollection::Renumber(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < FItems.size(); ++i)
        FItems[i]->FIndex = i;
}

void TCollection::RemoveItem(TCollectionItem* item) {
    Bump();
    if (IndexOfItem(item) >= 0) {
        const std::size_t slot = item->FIndex;
        if (slot + 1 == FItems.size()) {
            // From the back (as Clear goes): nothing moves.
            FItems.pop_back();
        } else if (slot == FFirst) {
            // From the front: the slot stays behind, empty, and nothing moves.
            FItems[slot] = nullptr;
            ++FFirst;
        } else {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(slot));
            Renumber(slot, FItems.size());
        }
        if (FFirst == FItems.size()) {
            FItems.clear();
            FFirst = 0;
        } else if (FFirst > FItems.size() - FFirst) {
            // The empty slots outnumber the items: renumbering the items now costs no more
            // than the removals that left the slots did.
            FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(FFirst));
            // Five items less the first three: 3 empty slots exceed 2 items, so the slots go and
            // the items are renumbered 0 and 1.
            FFirst = 0;
            Renumber(0, FItems.size());
        }
    }
    item->FCollection = nullptr;
}

// Slot 5 with FFirst at 2 is index 3.
int TCollection::IndexOfItem(const TCollectionItem* item) const {
    if (item->FCollection == this && item->FIndex >= FFirst && item->FIndex < FItems.size() &&
        FItems[item->FIndex] == item)
        return static_cast<int>(item->FIndex - FFirst);
    return -1;
}

void TCollection::MoveItem(int from, int to) {
    if (from < 0 || from >= Count())
        IndexError(from);
    if (to < 0 || to >= Count())
        IndexError(to);
    // Bumped after both range checks, so a refused move leaves caches valid.
    Bump();
    const std::size_t a = FFirst + static_cast<std::size_t>(from);
    const std::size_t b = FFirst + static_cast<std::size_t>(to);
    TCollectionItem* item = FItems[a];
    // The target counts with the item already taken out: moving B in A B C D from 1 to 3 gives A C
    // D, then A C D B.
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(a));
    FItems.insert(FItems.begin() + static_cast<std::ptrdiff_t>(b), item);
    // Slots outside the two positions kept their items; the 1 is added because Renumber stops
    // before its end.
    Renumber(std::min(a, b), std::max(a, b) + 1);
}

TCollectionItem::TCollectionItem(TCollection* collection) {
    if (collection != nullptr)
        collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection != nullptr)
        FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const {
    return FCollection ? FCollection->IndexOfItem(this) : -1;
}

void TCollectionItem::SetIndex(int index) {
    if (FCollection != nullptr)
        FCollection->MoveItem(Index(), index);
}

TPersistent* TCollectionItem::GetOwner() const {
    return FCollection;
}

std::string TCollectionItem::GetDisplayName() const {
    return ClassName();
}

} // namespace Tavik
