#pragma once

// The in-memory form of an INI file, shared by TIniFile and TMemIniFile.
//
// Every line of the file is kept as it was read, so that whatever the object
// does not change (unknown sections, comments, blank lines, foreign keys and
// lines it cannot make sense of) is written back byte for byte. An edit
// changes, adds or removes whole lines only, and every line it produces is
// parsed exactly as a later read of the file will parse it: the object
// always holds what reading back the file it would write gives.

#include <tavik/platform/base/SysUtils.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik::IniDetail {

/// Section and key names with leading and trailing blanks removed: how the
/// file object takes every name it is given.
std::string_view TrimBlanks(std::string_view text);

/// The key a line written for `key` holds when it is read back: a key holding "=" ends at
/// its first "=".
std::string_view LookupKey(std::string_view key);

/// True when `line` (of a section, without its line end) is a key line; `key` and `value`
/// are then its trimmed key and value.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value);

/// True when `line` is a key line (what SplitKeyLine answers), without splitting it.
bool IsKeyLine(std::string_view line);

/// True when `line` is a section line; `name` is then the trimmed section name.
bool SectionLineName(std::string_view line, std::string_view& name);

/// The line of `text` that starts at `pos`, without its line end and the carriage returns
/// before it; `pos` moves to the next line. Call while `pos` < text.size().
std::string_view NextLine(std::string_view text, std::size_t& pos);

/// What makes WriteString(section, key, value) unfit for the saved file (a later read would
/// find other sections or keys than the ones written); empty when the write is fine.
std::string WhyUnwritable(std::string_view section, std::string_view key, std::string_view value);
/// The part of WhyUnwritable that concerns the section name alone.
std::string WhyUnwritableSection(std::string_view section);
/// The part of WhyUnwritable that concerns the key and the value.
std::string WhyUnwritableEntry(std::string_view section, std::string_view key, std::string_view value);

class TIniDocument {
public:
    TIniDocument() = default;
    // Unedited lines point into the text read, so a document does not move.
    TIniDocument(const TIniDocument&) = delete;
    TIniDocument& operator=(const TIniDocument&) = delete;

    /// Replaces the content by that of `text` (the bytes of a file).
    void Parse(std::string text);
    /// The content as it is written to the file: every line ends in "\n".
    std::string Text() const;

    /// The value of the first line that holds `key` in `section`, if any; it
    /// stays valid until the next edit.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;
    /// The key names of `section` in file order, each once (in its first spelling).
    std::vector<std::string> Keys(std::string_view section) const;
    /// True when `section` holds at least one key.
    bool HasKeys(std::string_view section) const;

    // The edits return true when the content changed. Names must have passed the
    // file object's checks (no line break, no ']' in a section name, no key
    // beginning with '[' or ';').
    bool Write(std::string_view section, std::string_view key, std::string_view value);
    bool EraseSection(std::string_view section);
    bool DeleteKey(std::string_view section, std::string_view key);

private:
    struct Line {
        std::string_view Source; // the line in the text read, while no edit replaced it
        std::string Own;         // the line as an edit wrote it
        bool Owned = false;
        bool IsKey = false;
        // For key lines: where the trimmed key and value lie in the line.
        std::size_t KeyPos = 0, KeyLen = 0, ValuePos = 0, ValueLen = 0;

        std::string_view Raw() const { return Owned ? std::string_view(Own) : Source; }
        std::string_view Key() const { return Raw().substr(KeyPos, KeyLen); }
        std::string_view Value() const { return Raw().substr(ValuePos, ValueLen); }
    };

    // The first line of each key of a block, by the hash of its case-folded
    // name: open addressing in one array, so that neither a read nor an edit
    // allocates per key.
    class KeyTable {
    public:
        void Clear();
        bool Empty() const { return FCount == 0; }
        void Insert(std::size_t hash, std::size_t line);
        /// The line of `key` among `lines`, or npos.
        std::size_t Find(std::string_view key, std::size_t hash, const std::vector<Line>& lines) const;

    private:
        std::vector<std::pair<std::size_t, std::size_t>> FSlots; // (hash, line); line npos: free
        std::size_t FCount = 0;
    };

    struct Block {
        bool IsPreamble = false; // the lines before the first section line
        // An erased section keeps its place until the blocks are compacted: its
        // header and keys are gone, its other lines are written where they stood.
        bool Erased = false;
        std::string Header; // the section line as read
        std::string Name;   // the section name in it, trimmed
        std::vector<Line> Lines;
        KeyTable Keys;
        std::size_t EndOfKeys = 0; // one past the last key line
    };

    static void ParseKey(Line& line);
    static Line OwnedLine(std::string raw);
    static void Reindex(Block& block);
    void ReindexSections();
    void DropErasedBlocks();
    const std::vector<std::size_t>* BlocksOf(std::string_view section) const;

    std::string FSource;        // the text read; unedited lines point into it
    std::vector<Block> FBlocks; // FBlocks[0] is the preamble
    std::size_t FErased = 0;    // blocks of FBlocks that are Erased
    // Section names hash and compare without regard to ASCII case, so that a
    // look-up needs no folded copy.
    std::unordered_map<std::string, std::vector<std::size_t>, TFoldedHash, TFoldedEqual>
        FSections; // name -> blocks
};

} // namespace Tavik::IniDetail
