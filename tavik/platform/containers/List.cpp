/*
 * Keeps raw pointers in order in a vector and raises the attached counter, if there is one, ahead
 * of each modification. Methods that take an index check it against the current count and report a
 * bad one through IndexError, before the vector is touched.
 */
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/List.h>

#include <algorithm>

namespace Tavik {

namespace {
[[noreturn]] void IndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}
} // namespace

TList& TList::operator=(const TList& other) {
    if (this == &other)
        return *this;
    Changed();
    FItems = other.FItems;
    return *this;
}

TList::~TList() {
    Changed();
}

void TList::Clear() {
    Changed();
    FItems.clear();
}

void* TList::Get(int index) const {
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TList::Put(int index, void* item) {
    Changed();
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems[static_cast<std::size_t>(index)] = item;
}

int TList::Add(void* item) {
    Changed();
    FItems.push_back(item);
    return Count() - 1;
}

void TList::Insert(int index, void* item) {
    Changed();
    // Unlike in the other methods, an index equal to Count() is valid here and appends.
    if (index < 0 || index > Count())
        IndexError(index);
    FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index) {
    Changed();
    if (index < 0 || index >= Count())
        IndexError(index);
    FItems.erase(FItems.begin() + index);
}

int TList::Remove(void* item) {
    const int index = IndexOf(item);
    // A missing item never reaches Delete, so the counter stays as it was.
    if (index >= 0)
        Delete(index);
    return index;
}

int TList::IndexOf(const void* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TList::Move(int from, int to) {
    Changed();
    if (from < 0 || from >= Count())
        IndexError(from);
    if (to < 0 || to >= Count())
        IndexError(to);
    void* item = FItems[static_cast<std::size_t>(from)];
    FItems.erase(FItems.begin() + from);
    // The target is the position after the removal: Move(0, 2) on A B C D leaves B C D, then gives
    // B C A D.
    FItems.insert(FItems.begin() + to, item);
}

} // namespace Tavik
