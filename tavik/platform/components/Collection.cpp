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
    while (!FItems.empty())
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
    const int index = IndexOfItem(item);
    if (index >= 0) {
        // Clearing goes from the end, where nothing is renumbered.
        FItems.erase(FItems.begin() + index);
        Renumber(static_cast<std::size_t>(index), FItems.size());
    }
    item->FCollection = nullptr;
}

int TCollection::IndexOfItem(const TCollectionItem* item) const {
    if (item->FCollection == this && item->FIndex < FItems.size() && FItems[item->FIndex] == item)
        return static_cast<int>(item->FIndex);
    return -1;
}

void TCollection::MoveItem(int from, int to) {
    if (from < 0 || from >= Count())
        IndexError(from);
    if (to < 0 || to >= Count())
        IndexError(to);
    Bump();
    TCollectionItem* item = FItems[static_cast<std::size_t>(from)];
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
    Renumber(static_cast<std::size_t>(std::min(from, to)), static_cast<std::size_t>(std::max(from, to)) + 1);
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
