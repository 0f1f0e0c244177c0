/*
 * Keeps an ordered list of texts, each paired with an object pointer, in one vector, and offers
 * the same entries as Name=Value lines. Access by index is range-checked before the vector is
 * touched, through At, Strings or the check in Insert. An edit also raises FChangeCount. The
 * Name=Value methods store nothing of their own: they search with IndexOfName and edit through
 * Add, Put and Delete.
 */
#include <tavik/platform/containers/StringList.h>

#include <tavik/platform/base/SysUtils.h>

namespace Tavik {

void TStringList::IndexError(int index) {
    throw EListError("List index out of bounds (" + IntToStr(index) + ")");
}

TStringList::TStringList(std::initializer_list<std::string> items) {
    for (const auto& s : items)
        Add(s);
}

TStringList::TStringList(const TStringList& other) = default;

// Takes over the entries but not the other list's count, which could bring back a number that a
// cache of this list has already seen. Assigning a list to itself changes nothing, so the count
// stays put.
TStringList& TStringList::operator=(const TStringList& other) {
    if (this != &other) {
        FItems = other.FItems;
        ++FChangeCount;
    }
    return *this;
}

TStringList::~TStringList() = default;

const TStringList::Item& TStringList::At(int index) const {
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

TStringList::Item& TStringList::At(int index) {
    if (index < 0 || index >= Count())
        IndexError(index);
    return FItems[static_cast<std::size_t>(index)];
}

void TStringList::Put(int index, const std::string& text) {
    // At throws before the count is raised, so a refused index leaves both the list and its count
    // as they were.
    At(index).Text = text;
    ++FChangeCount;
}
TObject* TStringList::Objects(int index) const {
    return At(index).Object;
}
void TStringList::PutObject(int index, TObject* object) {
    At(index).Object = object;
    ++FChangeCount;
}

int TStringList::Add(const std::string& text) {
    return AddObject(text, nullptr);
}

int TStringList::AddObject(const std::string& text, TObject* object) {
    FItems.push_back({text, object});
    ++FChangeCount;
    return Count() - 1;
}

void TStringList::Insert(int index, const std::string& text, TObject* object) {
    // Unlike At, this check lets index == Count() through, which appends.
    if (index < 0 || index > Count())
        IndexError(index);
    FItems.insert(FItems.begin() + index, Item{text, object});
    ++FChangeCount;
}

void TStringList::Delete(int index) {
    // Called for its range check alone: erase with an iterator outside the vector is undefined.
    At(index);
    FItems.erase(FItems.begin() + index);
    ++FChangeCount;
}

void TStringList::Move(int from, int to) {
    // A move onto itself still checks the index and counts as an edit.
    if (from == to) {
        At(from);
        ++FChangeCount;
        return;
    }
    // Both indexes are checked before the first change, so a bad `to` cannot lose the entry.
    Item item = At(from);
    At(to);
    FItems.erase(FItems.begin() + from);
    // `to` is the position in the finished list, after the removal has closed the gap. Move(0, 2)
    // on A, B, C, D leaves B, C, D and then inserts at 2, giving B, C, A, D.
    FItems.insert(FItems.begin() + to, std::move(item));
    ++FChangeCount;
}

int TStringList::IndexOf(std::string_view text) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (AnsiSameText(FItems[i].Text, text))
            return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfObject(const TObject* object) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Object == object)
            return static_cast<int>(i);
    return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        const std::string_view text = FItems[i].Text;
        const std::size_t equals = text.find('=');
        // The npos test has to come first: substr(0, npos) is the whole text, so a line without
        // "=" would otherwise match by its full text.
        if (equals != std::string_view::npos && AnsiSameText(text.substr(0, equals), name))
            return static_cast<int>(i);
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    const int i = IndexOfName(name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

void TStringList::SetValue(std::string_view name, std::string_view value) {
    const int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    std::string line;
    line.reserve(name.size() + 1 + value.size());
    // The line takes the caller's spelling of the name: SetValue("a", "5") turns "A=2" into "a=5".
    line.append(name).append("=").append(value);
    if (i < 0)
        Add(line);
    else
        Put(i, line);
}

std::string TStringList::Names(int index) const {
    const std::string& text = Strings(index);
    const std::size_t equals = text.find('=');
    return equals == std::string::npos ? std::string() : text.substr(0, equals);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& text = Strings(index);
    const std::size_t equals = text.find('=');
    // For "A=" the start equals the length, which substr accepts and answers with an empty string.
    return equals == std::string::npos ? std::string() : text.substr(equals + 1);
}

void TStringList::Assign(const TPersistent* source) {
    // The cast also yields null for a null `source`, which then goes to the base class like any
    // foreign type.
    if (const auto* list = dynamic_cast<const TStringList*>(source)) {
        *this = *list;
        return;
    }
    TPersistent::Assign(source);
}

std::string TStringList::Text() const {
    std::string out;
    for (const auto& item : FItems) {
        out += item.Text;
        out += '\n';
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    // The objects go with the old texts. `text` must not be a view of one of this list's own
    // entries, since they are destroyed here before it is read.
    FItems.clear();
    ++FChangeCount;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        // Steps over the "\n" of a "\r\n" pair, which would otherwise add an empty line. In
        // "a\r\nb" end moves from 1 to 2 and the next line starts at 3. A break at the very end
        // adds no empty entry, because start then equals the size.
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

std::vector<std::string> TStringList::ToVector() const {
    std::vector<std::string> out;
    out.reserve(FItems.size());
    for (const auto& item : FItems)
        out.push_back(item.Text);
    return out;
}

bool TStringList::operator==(const TStringList& other) const {
    // Objects are compared as pointers, and the change count plays no part.
    return FItems == other.FItems;
}

} // namespace Tavik
