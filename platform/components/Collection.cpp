/*
 * Keeps an ordered list of items that enter it in their own constructor and leave it in their own
 * destructor. Deleting an item is therefore how it is removed, and Clear and Delete rely on that.
 * Inserting, removing and moving each raise FChangeCount.
 */
#include "platform/components/Collection.h"

#include "platform/base/SysUtils.h"

#include <algorithm>

namespace Tavik {

void TCollection::IndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

TCollection::TCollection(TCollectionItemClass itemClass) : FItemClass(itemClass) {}

TCollection::~TCollection() { Clear(); }

TCollectionItem* TCollection::Add() { return FItemClass(this); }

void TCollection::Clear() {
    // Each delete shrinks FItems through the item's destructor and RemoveItem, which is what ends
    // the loop.
    while (!FItems.empty())
        delete FItems.back();
}

void TCollection::Delete(int index) { delete GetItem(index); }

void TCollection::SetItem(int index, TCollectionItem* value) { GetItem(index)->Assign(value); }

void TCollection::InsertItem(TCollectionItem* item) {
    ++FChangeCount;
    FItems.push_back(item);
    item->FCollection = this;
}

void TCollection::RemoveItem(TCollectionItem* item) {
    ++FChangeCount;
    // Clearing goes from the end, so the search does too.
    const auto it = std::find(FItems.rbegin(), FItems.rend(), item);
    // A reverse iterator's base() lies one past its element, hence the extra step: for the last of
    // three items, base() alone would be end(), not position 2.
    if (it != FItems.rend())
        FItems.erase(std::next(it).base());
    item->FCollection = nullptr;
}

int TCollection::IndexOfItem(const TCollectionItem* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TCollection::MoveItem(int from, int to) {
    if (from < 0 || from >= Count())
        IndexError(from);
    if (to < 0 || to >= Count())
        IndexError(to);
    ++FChangeCount;
    TCollectionItem* item = FItems[static_cast<std::size_t>(from)];
    FItems.erase(FItems.begin() + from);
    // `to` is the final position, counted after the erase: moving 0 to 2 in A B C gives B C A.
    FItems.insert(FItems.begin() + to, item);
}

TCollectionItem::TCollectionItem(TCollection* collection) {
    if (collection != nullptr)
        collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem() {
    if (FCollection != nullptr)
        FCollection->RemoveItem(this);
}

int TCollectionItem::Index() const { return FCollection ? FCollection->IndexOfItem(this) : -1; }

void TCollectionItem::SetIndex(int index) {
    // Without a collection this does nothing; a bad index raises EListError before the order
    // changes.
    if (FCollection != nullptr)
        FCollection->MoveItem(Index(), index);
}

TPersistent* TCollectionItem::GetOwner() const { return FCollection; }

std::string TCollectionItem::GetDisplayName() const { return ClassName(); }

} // namespace Tavik
