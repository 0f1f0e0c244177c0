#pragma once

/// \file
/// A list of strings, each with an optional object, also read and written as Name=Value lines.

#include <tavik/platform/components/Persistent.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

/// An ordered list of texts, each with an optional object (not owned). Unsorted,
/// duplicates allowed; IndexOf ignores the case of ASCII letters.
///
/// A list also serves as a table of "Name=Value" lines (service arguments and answers,
/// for one): the first "=" of a line splits it, the name before it and the value after it,
/// so a value may hold "=" and a name cannot. Names compare as IndexOf compares texts,
/// without regard to ASCII case; a line without "=" has no name and never matches one.
class TAVIK_API TStringList : public TPersistent {
public:
    /// An empty list.
    TStringList() = default;
    /// The list of `items`, in order, without objects: TStringList{"A=2", "B=3"}.
    TStringList(std::initializer_list<std::string> items);
    /// A copy of the texts and objects of `other`, with a change count of its own.
    TStringList(const TStringList& other);
    /// Replaces the texts and objects by those of `other` and bumps ChangeCount.
    TStringList& operator=(const TStringList& other);
    ~TStringList() override;

    /// The number of entries.
    int Count() const { return static_cast<int>(FItems.size()); }
    /// The text at `index`. @throws EListError for an index outside 0..Count()-1.
    /// Inline: the service walk reads every entry of every component through it.
    const std::string& Strings(int index) const {
        if (index < 0 || index >= Count())
            IndexError(index);
        return FItems[static_cast<std::size_t>(index)].Text;
    }
    /// Strings(index). @throws EListError for an index out of range.
    const std::string& operator[](int index) const { return Strings(index); }
    /// Replaces the text at `index`. @throws EListError for an index out of range.
    void Put(int index, const std::string& text);
    /// The object at `index`. @throws EListError for an index out of range.
    TObject* Objects(int index) const;
    /// Replaces the object at `index`. @throws EListError for an index out of range.
    void PutObject(int index, TObject* object);

    /// Appends `text`; returns its position.
    int Add(const std::string& text);
    /// Appends `text` with `object`; returns its position.
    int AddObject(const std::string& text, TObject* object);
    /// Inserts at `index` (0..Count()). @throws EListError for an index out of range.
    void Insert(int index, const std::string& text, TObject* object = nullptr);
    /// Removes the entry at `index`. @throws EListError for an index out of range.
    void Delete(int index);
    /// Moves the entry (text and object) at `from` to `to`. @throws EListError for an index out of range.
    void Move(int from, int to);
    /// Removes every entry.
    void Clear() {
        FItems.clear();
        ++FChangeCount;
    }

    /// Position of the first entry equal to `text` without regard to ASCII case, or -1.
    int IndexOf(std::string_view text) const;
    /// Position of the first entry carrying `object`, or -1.
    int IndexOfObject(const TObject* object) const;

    // Name=Value lines.

    /// Position of the first line whose name (the text before its first "=") equals `name`
    /// without regard to ASCII case, or -1. Lines without "=" are passed over, so "" finds
    /// only a line that starts with "=".
    int IndexOfName(std::string_view name) const;
    /// The value (the text after the first "=") of the first line named `name`; empty when
    /// there is none, as for a line whose value is empty.
    std::string Values(std::string_view name) const;
    /// Gives the first line named `name` the value `value` ("name=value", keeping the line's
    /// place and its object); appends "name=value" when no line has that name. An empty
    /// `value` deletes the first line of that name instead (nothing when there is none).
    void SetValue(std::string_view name, std::string_view value);
    /// The name of the line at `index`: the text before its first "="; empty for a line
    /// without "=". @throws EListError for an index outside 0..Count()-1.
    std::string Names(int index) const;
    /// The value of the line at `index`: the text after its first "="; empty for a line
    /// without "=". @throws EListError for an index outside 0..Count()-1.
    std::string ValueFromIndex(int index) const;

    /// Replaces the contents with those of `source` (a TStringList). @throws EConvertError otherwise.
    void Assign(const TPersistent* source) override;
    /// Replaces the contents with those of `source`.
    void Assign(const TStringList& source) { *this = source; }

    /// The texts joined, each followed by "\n".
    std::string Text() const;
    /// Replaces the contents by the lines of `text` (split at "\n", "\r\n" or "\r").
    void SetText(std::string_view text);

    /// The texts as a vector.
    std::vector<std::string> ToVector() const;

    /// The same texts (letter case counts) with the same objects, in the same order.
    bool operator==(const TStringList& other) const;

    /// Bumped by every edit of the list (texts or objects, also one that leaves it equal):
    /// a cache of something derived from the entries is valid while it stays put. Copies
    /// start their own count; an assignment bumps the target's.
    std::uint64_t ChangeCount() const { return FChangeCount; }

private:
    struct Item {
        std::string Text;
        TObject* Object = nullptr;
        bool operator==(const Item&) const = default;
    };
    [[noreturn]] static void IndexError(int index);
    const Item& At(int index) const;
    Item& At(int index);

    std::vector<Item> FItems;
    std::uint64_t FChangeCount = 0;
};

} // namespace Tavik
