/*
 * Reads INI text into blocks of lines, answers lookups and edits the lines where they stand, so
 * that comments and unknown lines survive into Text. Parse makes one block for the preamble and
 * one for each section line; a section name may occur in several blocks. Two indexes speed up
 * lookups: FSections maps a name to block positions, and each block's Keys maps a key's hash to a
 * line position. Both store plain positions, so an edit that moves blocks or key lines has to
 * rebuild the index concerned.
 */
#include <tavik/platform/ini/IniDocument_p.h>

#include <unordered_set>

namespace Tavik::IniDetail {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// An empty result means the name can be written. A "]" is refused because SectionLineName stops at
// the first one: "a]b" would be read back as "a".
std::string WhyUnwritableSection(std::string_view section) {
    if (HasLineBreak(section))
        return "the section name " + QuotedForMessage(section) + " holds a line break";
    if (section.find(']') != std::string_view::npos)
        return "the section name " + QuotedForMessage(section) + " holds \"]\"";
    return {};
}

std::string WhyUnwritableEntry(std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineBreak(key))
        return "the key " + QuotedForMessage(key) + " of section " + QuotedForMessage(section) +
               " holds a line break";
    // SplitKeyLine skips leading blanks before it looks for ";" or "[", so the key is trimmed here
    // too: " ;x" would be read back as no key at all.
    const std::string_view trimmed = TrimBlanks(key);
    if (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ';'))
        return "the key " + QuotedForMessage(key) + " of section " + QuotedForMessage(section) +
               " begins with \"" + trimmed.front() + "\"";
    if (HasLineBreak(value))
        return "the value of key " + QuotedForMessage(key) + " of section " + QuotedForMessage(section) +
               " holds a line break";
    return {};
}

std::string WhyUnwritable(std::string_view section, std::string_view key, std::string_view value) {
    std::string why = WhyUnwritableSection(section);
    return why.empty() ? WhyUnwritableEntry(section, key, value) : why;
}

std::string_view TrimBlanks(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// Cuts at the first "=" just as SplitKeyLine does, so a lookup matches what a written line parses
// to: "a=b" is looked up as "a". Without an "=", find gives npos and the whole key is taken.
std::string_view LookupKey(std::string_view key) {
    return TrimBlanks(key.substr(0, key.find('=')));
}

// The first "=" separates, so "a = b = c" gives the key "a" and the value "b = c". When the result
// is false, `key` and `value` are left untouched.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
    std::size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    if (begin == line.size() || line[begin] == ';' || line[begin] == '[')
        return false;
    const std::size_t eq = line.find('=', begin);
    if (eq == npos)
        return false;
    key = TrimBlanks(line.substr(begin, eq - begin));
    value = TrimBlanks(line.substr(eq + 1));
    return true;
}

bool SectionLineName(std::string_view line, std::string_view& name) {
    // Most lines are keys: the first character tells, before any search for "]".
    std::size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    if (begin == line.size() || line[begin] != '[')
        return false;
    // Text behind the first "]" is ignored. A line such as "[abc" names no section, and its "["
    // also keeps it from being a key, so Parse stores it as an ordinary line.
    const std::size_t close = line.find(']', begin);
    if (close == npos)
        return false;
    name = TrimBlanks(line.substr(begin + 1, close - begin - 1));
    return true;
}

// Has to accept exactly the lines SplitKeyLine accepts; it merely skips cutting out the parts.
bool IsKeyLine(std::string_view line) {
    std::size_t begin = 0;
    while (begin < line.size() && IsBlank(line[begin]))
        ++begin;
    return begin < line.size() && line[begin] != ';' && line[begin] != '[' && line.find('=', begin) != npos;
}

// Callers must check that `pos` is below the text's size before each call. After a last line
// without a line feed, `pos` ends at size + 1, where substr would throw.
std::string_view NextLine(std::string_view text, std::size_t& pos) {
    std::size_t end = text.find('\n', pos);
    if (end == npos)
        end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    // Carriage returns before the line feed end the line too; kept, a line
    // ending in one would lose it at the next read.
    while (!raw.empty() && raw.back() == '\r')
        raw.remove_suffix(1);
    pos = end + 1;
    return raw;
}

// ---- KeyTable

void TIniDocument::KeyTable::Clear() {
    FSlots.clear();
    FCount = 0;
}

// Open addressing with linear probing: a slot holds a hash and a line position, and npos marks it
// free. Equal keys are not detected here, so callers run Find first.
void TIniDocument::KeyTable::Insert(std::size_t hash, std::size_t line) {
    // The table stays at most half full, so that every probe reaches a free slot and ends. The
    // ninth entry finds 16 slots, 18 > 16, and the size doubles until it is at least 36, which
    // gives 64.
    if (2 * (FCount + 1) > FSlots.size()) {
        std::size_t size = 16; // a power of two, so that a mask picks the slot
        while (size < 4 * (FCount + 1))
            size *= 2;
        std::vector<std::pair<std::size_t, std::size_t>> old(size, {0, npos});
        // After the swap `old` has the previous entries and FSlots the free slots. The nested
        // Insert calls count the entries again from 0 and cannot grow the table, which already has
        // room for them.
        old.swap(FSlots);
        FCount = 0;
        for (const auto& [h, l] : old)
            if (l != npos)
                Insert(h, l);
    }
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hash & mask;
    while (FSlots[i].second != npos)
        i = (i + 1) & mask;
    FSlots[i] = {hash, line};
    ++FCount;
}

std::size_t TIniDocument::KeyTable::Find(std::string_view key, std::size_t hash,
                                         const std::vector<Line>& lines) const {
    // With no slots the mask would wrap round to the largest value and index outside the vector.
    if (FSlots.empty())
        return npos;
    const std::size_t mask = FSlots.size() - 1;
    // The stored hash is compared first, so key texts are seldom compared. `lines` must belong to
    // the block this table was built for. FoldedHash has to agree for keys that AnsiSameText calls
    // equal, or the probe would miss them.
    for (std::size_t i = hash & mask; FSlots[i].second != npos; i = (i + 1) & mask)
        if (FSlots[i].first == hash && AnsiSameText(lines[FSlots[i].second].Key(), key))
            return FSlots[i].second;
    return npos;
}

// ---- TIniDocument

void TIniDocument::ParseKey(Line& line) {
    const std::string_view r = line.Raw();
    std::string_view key, value;
    line.IsKey = SplitKeyLine(r, key, value);
    if (!line.IsKey)
        return;
    // Offsets instead of views, because moving a line that owns a short string can move its
    // characters too. An empty key or value still points into the line, as TrimBlanks returns a
    // part of its argument, so the subtraction holds.
    line.KeyPos = static_cast<std::size_t>(key.data() - r.data());
    line.KeyLen = key.size();
    line.ValuePos = static_cast<std::size_t>(value.data() - r.data());
    line.ValueLen = value.size();
}

TIniDocument::Line TIniDocument::OwnedLine(std::string raw) {
    Line line;
    line.Own = std::move(raw);
    line.Owned = true;
    // ParseKey reads the text through Raw(), so the text has to be in place before this call.
    ParseKey(line);
    return line;
}

void TIniDocument::Reindex(Block& block) {
    block.Keys.Clear();
    block.EndOfKeys = 0;
    for (std::size_t i = 0; i < block.Lines.size(); ++i) {
        if (!block.Lines[i].IsKey)
            continue;
        const std::string_view key = block.Lines[i].Key();
        const std::size_t hash = FoldedHash(key);
        if (block.Keys.Find(key, hash, block.Lines) == npos) // the first one stays
            block.Keys.Insert(hash, i);
        // One past the last key line, duplicates included: the lines "a=1", "; note", "b=2" and a
        // blank one give 3.
        block.EndOfKeys = i + 1;
    }
}

void TIniDocument::ReindexSections() {
    FSections.clear();
    // Block 0 is the preamble and has no name. Going upwards keeps each list in document order,
    // which Find and Write rely on.
    for (std::size_t i = 1; i < FBlocks.size(); ++i)
        FSections[FBlocks[i].Name].push_back(i);
}

// The pointer leads into FSections and must not be used after that map changes. A list found here
// is not empty, since entries are made only by adding a position.
const std::vector<std::size_t>* TIniDocument::BlocksOf(std::string_view section) const {
    const auto it = FSections.find(TrimBlanks(section));
    return it == FSections.end() ? nullptr : &it->second;
}

void TIniDocument::Parse(std::string text) {
    FBlocks.clear();
    FErased = 0;
    // The text moves into its member before it is split, because the views cut below point into
    // that string.
    FSource = std::move(text);
    FBlocks.emplace_back().IsPreamble = true;
    const std::string_view source = FSource;
    std::size_t pos = 0;
    while (pos < source.size()) {
        const std::string_view raw = NextLine(source, pos);
        std::string_view name;
        if (SectionLineName(raw, name)) {
            Block& block = FBlocks.emplace_back();
            block.Header = raw;
            block.Name = name;
            continue;
        }
        Block& block = FBlocks.back();
        Line& line = block.Lines.emplace_back();
        line.Source = raw;
        // Entries ahead of the first section line stay unparsed, so lookups do not find them.
        if (!block.IsPreamble)
            ParseKey(line);
    }
    for (Block& block : FBlocks)
        Reindex(block);
    ReindexSections();
}

std::string TIniDocument::Text() const {
    std::size_t size = 0;
    for (const Block& block : FBlocks) {
        // Counts the headers of erased blocks as well, so the sum is an upper bound and the string
        // does not grow while it is filled.
        size += block.Header.size() + 1;
        for (const Line& line : block.Lines)
            size += line.Raw().size() + 1;
    }
    std::string out;
    out.reserve(size);
    for (const Block& block : FBlocks) {
        if (!block.IsPreamble && !block.Erased) {
            out += block.Header;
            out += '\n';
        }
        // An erased block loses its header but still writes its remaining lines. Each line gets a
        // single line feed, whatever ended it in the source.
        for (const Line& line : block.Lines) {
            out += line.Raw();
            out += '\n';
        }
    }
    return out;
}

std::optional<std::string_view> TIniDocument::Find(std::string_view section, std::string_view key) const {
    const auto* blocks = BlocksOf(section);
    if (blocks == nullptr)
        return std::nullopt;
    const std::string_view wanted = LookupKey(key);
    const std::size_t hash = FoldedHash(wanted);
    // The first block that has the key wins, and within a block its first line, as Reindex enters
    // no later duplicate.
    for (std::size_t b : *blocks) {
        const Block& block = FBlocks[b];
        const std::size_t at = block.Keys.Find(wanted, hash, block.Lines);
        if (at != npos)
            return block.Lines[at].Value();
    }
    return std::nullopt;
}

std::vector<std::string> TIniDocument::Keys(std::string_view section) const {
    std::vector<std::string> keys;
    const auto* blocks = BlocksOf(section);
    if (blocks == nullptr)
        return keys;
    std::unordered_set<std::string_view, TFoldedHash, TFoldedEqual> seen;
    for (std::size_t b : *blocks)
        for (const Line& line : FBlocks[b].Lines)
            if (line.IsKey && seen.insert(line.Key()).second)
                keys.emplace_back(line.Key());
    return keys;
}

bool TIniDocument::HasKeys(std::string_view section) const {
    const auto* blocks = BlocksOf(section);
    if (blocks == nullptr)
        return false;
    for (std::size_t b : *blocks)
        if (!FBlocks[b].Keys.Empty())
            return true;
    return false;
}

// Checks nothing itself: names and values should have passed WhyUnwritable. False means that the
// line already read exactly so; replacing "a = 1" by "a=1" counts as a change.
bool TIniDocument::Write(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view trimmedKey = TrimBlanks(key);
    std::string raw;
    raw.reserve(trimmedKey.size() + 1 + value.size());
    raw += trimmedKey;
    raw += '=';
    raw += value;
    const std::string_view wanted = LookupKey(key);
    const std::size_t hash = FoldedHash(wanted);

    if (const auto* blocks = BlocksOf(section)) {
        for (std::size_t b : *blocks) {
            Block& block = FBlocks[b];
            const std::size_t at = block.Keys.Find(wanted, hash, block.Lines);
            if (at == npos)
                continue;
            Line& line = block.Lines[at];
            if (line.Raw() == raw)
                return false;
            // The new line has the same key at the same position, so the block's index stays
            // right.
            line = OwnedLine(std::move(raw));
            return true;
        }
        // A new key goes after the last key of the section's last block; only
        // lines that are no keys follow it, so no key's position moves.
        Block& block = FBlocks[blocks->back()];
        block.Lines.insert(block.Lines.begin() + static_cast<std::ptrdiff_t>(block.EndOfKeys),
                           OwnedLine(std::move(raw)));
        block.Keys.Insert(hash, block.EndOfKeys);
        ++block.EndOfKeys;
        return true;
    }

    const std::string_view name = TrimBlanks(section);
    Block& block = FBlocks.emplace_back();
    block.Header = "[" + std::string(name) + "]";
    block.Name = name;
    block.Lines.push_back(OwnedLine(std::move(raw)));
    // The block's only line is at position 0, so it is indexed directly instead of through
    // Reindex.
    block.Keys.Insert(hash, 0);
    block.EndOfKeys = 1;
    FSections[std::string(name)].push_back(FBlocks.size() - 1);
    return true;
}

bool TIniDocument::EraseSection(std::string_view section) {
    const auto found = FSections.find(TrimBlanks(section));
    if (found == FSections.end())
        return false;
    // The section line and its keys go; comments, blank lines and other lines that
    // are no keys stay where they stand, now after the section before. The block
    // stays in place, so that erasing costs what the section holds, not the file.
    for (const std::size_t b : found->second) {
        Block& block = FBlocks[b];
        std::erase_if(block.Lines, [](const Line& line) { return line.IsKey; });
        block.Keys.Clear();
        block.EndOfKeys = 0;
        block.Erased = true;
        ++FErased;
    }
    // This must follow the loop, which reads the entry, and precede DropErasedBlocks, which
    // rebuilds the map and would invalidate `found`. A later Write to this section then starts a
    // new block at the end.
    FSections.erase(found);
    // Erased blocks are dropped once they are the larger part, so that a document
    // edited for long does not grow by them; each drop is paid by as many erases.
    if (2 * FErased > FBlocks.size())
        DropErasedBlocks();
    return true;
}

void TIniDocument::DropErasedBlocks() {
    std::vector<Block> kept;
    kept.reserve(FBlocks.size() - FErased);
    for (Block& block : FBlocks) {
        if (!block.Erased) {
            kept.push_back(std::move(block));
            continue;
        }
        // Only lines that are no keys are left; they join the block before, after its
        // keys, which keeps every key line where it is.
        Block& target = kept.back(); // the preamble is never erased
        for (Line& line : block.Lines)
            target.Lines.push_back(std::move(line));
    }
    FBlocks = std::move(kept);
    FErased = 0;
    // Blocks behind a dropped one have moved up, so the positions in FSections are stale. The key
    // tables moved along with their blocks and still hold.
    ReindexSections();
}

bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
    const auto* blocks = BlocksOf(section);
    if (blocks == nullptr)
        return false;
    const std::string_view wanted = LookupKey(key);
    const std::size_t hash = FoldedHash(wanted);
    bool changed = false;
    for (std::size_t b : *blocks) {
        Block& block = FBlocks[b];
        if (block.Keys.Find(wanted, hash, block.Lines) == npos)
            continue;
        // Removes duplicates too, in each block of the section; otherwise a later one would
        // surface at the next Find.
        std::erase_if(block.Lines,
                      [&](const Line& line) { return line.IsKey && AnsiSameText(line.Key(), wanted); });
        // Lines behind the removed ones have moved up, so the stored positions are worked out
        // anew.
        Reindex(block);
        changed = true;
    }
    return changed;
}

} // namespace Tavik::IniDetail
