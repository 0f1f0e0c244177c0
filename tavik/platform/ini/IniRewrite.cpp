// RewriteIniText: the edits of a save that replaces whole sections, made in one pass over
// the file's text instead of through the document's per-key look-ups.
#include <tavik/platform/ini/IniFiles.h>

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/ini/IniDocument_p.h>

namespace Tavik {

namespace {

using IniDetail::LookupKey;
using IniDetail::TrimBlanks;

// A set of texts compared without regard to ASCII case: open addressing in one array, sized
// once for the texts to come, so that an insert neither allocates nor rehashes.
class TFoldedSet {
public:
    void Reset(std::size_t expected) {
        std::size_t size = 8;
        while (size < 2 * expected)
            size *= 2;
        FSlots.assign(size, 0);
        FTexts.clear();
        FTexts.reserve(expected);
    }
    // False when an equal text is in already.
    bool Insert(std::string_view text) {
        const std::uint64_t hash = FoldedHash(text);
        std::size_t slot = Find(text, hash);
        if (FSlots[slot] != 0)
            return false;
        if (2 * (FTexts.size() + 1) > FSlots.size()) { // more texts than announced
            Grow();
            slot = Find(text, hash);
        }
        FTexts.emplace_back(hash, text);
        FSlots[slot] = FTexts.size();
        return true;
    }
    bool Contains(std::string_view text) const { return FSlots[Find(text, FoldedHash(text))] != 0; }

private:
    // The slot of `text`, or the free slot where it would go.
    std::size_t Find(std::string_view text, std::uint64_t hash) const {
        const std::size_t mask = FSlots.size() - 1;
        std::size_t slot = hash & mask;
        while (FSlots[slot] != 0) {
            const auto& [h, t] = FTexts[FSlots[slot] - 1];
            if (h == hash && AnsiSameText(t, text))
                break;
            slot = (slot + 1) & mask;
        }
        return slot;
    }
    void Grow() {
        FSlots.assign(2 * FSlots.size(), 0);
        for (std::size_t i = 0; i < FTexts.size(); ++i)
            FSlots[Find(FTexts[i].second, FTexts[i].first)] = i + 1;
    }

    std::vector<std::size_t> FSlots; // index + 1 in FTexts; 0: free
    std::vector<std::pair<std::uint64_t, std::string_view>> FTexts;
};

// WriteString's checks of the keys and values of one section, in order: the section name
// is checked once, with its first key; the keys only when `keysChecked` is false.
void CheckWritable(const std::string& fileName, std::string_view section,
                   const std::vector<std::pair<std::string_view, std::string_view>>& keys,
                   bool keysChecked = false) {
    if (keys.empty())
        return;
    std::string why = IniDetail::WhyUnwritableSection(section);
    for (std::size_t i = 0; !keysChecked && why.empty() && i < keys.size(); ++i)
        why = IniDetail::WhyUnwritableEntry(section, keys[i].first, keys[i].second);
    if (!why.empty())
        throw EInOutError("Cannot write to " + QuotedForMessage(fileName) + ": " + why);
}

// True when no edit can meet another one: the sections have names of their own, none is
// the section of Values, and no two keys of one section read back as the same key. Then a
// section written anew is a block of its own at the end, each key a line of its own.
bool EditsApart(const TIniRewrite& edits) {
    TFoldedSet names;
    names.Reset(edits.Sections.size() + 1);
    if (!edits.Values.empty())
        names.Insert(TrimBlanks(edits.Section));
    for (const TIniSectionText& section : edits.Sections)
        if (!names.Insert(TrimBlanks(section.Name)))
            return false;
    for (std::size_t i = 0; i < edits.Values.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (AnsiSameText(LookupKey(edits.Values[i].first), LookupKey(edits.Values[j].first)))
                return false;
    TFoldedSet keys;
    for (const TIniSectionText& section : edits.Sections) {
        keys.Reset(section.Keys.size());
        for (const auto& [key, value] : section.Keys)
            if (!keys.Insert(LookupKey(key)))
                return false;
    }
    return true;
}

// The same edits made one by one on the document: the meaning of RewriteIniText.
std::string RewriteThroughDocument(std::string_view text, const TIniRewrite& edits) {
    IniDetail::TIniDocument document;
    document.Parse(std::string(text));
    for (const auto& [key, value] : edits.Values)
        document.Write(edits.Section, key, value);
    for (const TIniSectionText& section : edits.Sections) {
        document.EraseSection(section.Name);
        for (const auto& [key, value] : section.Keys)
            document.Write(section.Name, key, value);
    }
    return document.Text();
}

void AppendKeyLine(std::string& out, std::string_view key, std::string_view value) {
    out += TrimBlanks(key);
    out += '=';
    out += value;
    out += '\n';
}

} // namespace

std::string RewriteIniText(const std::string& fileName, std::string_view text, const TIniRewrite& edits) {
    std::vector<std::pair<std::string_view, std::string_view>> values(edits.Values.begin(),
                                                                      edits.Values.end());
    CheckWritable(fileName, edits.Section, values);
    for (const TIniSectionText& section : edits.Sections)
        CheckWritable(fileName, section.Name, section.Keys, section.KeysChecked);
    if (!EditsApart(edits))
        return RewriteThroughDocument(text, edits);

    const std::string_view valuesSection = TrimBlanks(edits.Section);
    TFoldedSet replaced;
    replaced.Reset(edits.Sections.size());
    for (const TIniSectionText& section : edits.Sections)
        replaced.Insert(TrimBlanks(section.Name));

    // The lines of the text in order, as the document writes them back: a section written
    // anew loses its section lines and keys where it stood (its other lines stay); the first
    // line of each key of Values in a block of its section gets the new value; the keys
    // that have none go after the last key of that section's last block.
    // The lines are listed before any is copied, so that the content is built in a string of
    // its own size: one sized for the old text and the new sections would hold the replaced
    // sections twice.
    constexpr std::size_t none = std::string::npos;
    struct TLine {
        std::string_view Text; // a line of the text that stays
        std::size_t Value;     // else the index in Values of the key line written over it
    };
    std::vector<TLine> lines;
    enum { Preamble, Kept, Replaced, OfValues } block = Preamble;
    std::vector<bool> written(edits.Values.size(), false);
    std::size_t newKeysAt = none; // the index in `lines` before which Values' missing keys go
    for (std::size_t pos = 0; pos < text.size();) {
        const std::string_view line = IniDetail::NextLine(text, pos);
        std::string_view name;
        if (IniDetail::SectionLineName(line, name)) {
            if (!edits.Values.empty() && AnsiSameText(name, valuesSection))
                block = OfValues;
            else
                block = replaced.Contains(name) ? Replaced : Kept;
            if (block != Replaced)
                lines.push_back({line, none});
            if (block == OfValues)
                newKeysAt = lines.size();
            continue;
        }
        std::string_view key, value;
        const bool dropped = block == Replaced && IniDetail::IsKeyLine(line);
        if (dropped)
            continue;
        if (block != OfValues || !IniDetail::SplitKeyLine(line, key, value)) {
            lines.push_back({line, none});
            continue;
        }
        std::size_t j = 0;
        while (j < edits.Values.size() &&
               (written[j] || !AnsiSameText(key, LookupKey(edits.Values[j].first))))
            ++j;
        if (j < edits.Values.size()) {
            written[j] = true;
            lines.push_back({{}, j});
        } else {
            lines.push_back({line, none});
        }
        newKeysAt = lines.size();
    }

    // At most the content's size: keys are counted with their blanks.
    const auto valueLineSize = [&edits](std::size_t j) {
        return edits.Values[j].first.size() + edits.Values[j].second.size() + 2;
    };
    std::size_t size = 0;
    for (const TLine& line : lines)
        size += line.Value == none ? line.Text.size() + 1 : valueLineSize(line.Value);
    bool anyNewKey = false;
    for (std::size_t j = 0; j < edits.Values.size(); ++j)
        if (!written[j]) {
            anyNewKey = true;
            size += valueLineSize(j);
        }
    if (anyNewKey && newKeysAt == none)
        size += valuesSection.size() + 3;
    for (const TIniSectionText& section : edits.Sections) {
        if (section.Keys.empty())
            continue;
        size += section.Name.size() + 3;
        for (const auto& [key, value] : section.Keys)
            size += key.size() + value.size() + 2;
    }
    std::string out;
    out.reserve(size);

    const auto appendNewKeys = [&] {
        for (std::size_t j = 0; j < edits.Values.size(); ++j)
            if (!written[j])
                AppendKeyLine(out, edits.Values[j].first, edits.Values[j].second);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == newKeysAt)
            appendNewKeys();
        if (lines[i].Value == none) {
            out += lines[i].Text;
            out += '\n';
        } else {
            AppendKeyLine(out, edits.Values[lines[i].Value].first, edits.Values[lines[i].Value].second);
        }
    }
    if (newKeysAt == lines.size()) {
        appendNewKeys();
    } else if (anyNewKey && newKeysAt == none) {
        out += '[';
        out += valuesSection;
        out += "]\n";
        appendNewKeys();
    }
    for (const TIniSectionText& section : edits.Sections) {
        if (section.Keys.empty())
            continue;
        out += '[';
        out += TrimBlanks(section.Name);
        out += "]\n";
        for (const auto& [key, value] : section.Keys)
            AppendKeyLine(out, key, value);
    }
    return out;
}

} // namespace Tavik
