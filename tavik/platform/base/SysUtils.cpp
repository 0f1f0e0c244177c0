/*
 * Gives the framework its byte-wise text helpers, the out-of-line parts of its exception classes
 * and the process-wide application object. Comparing and hashing share one folding of ASCII
 * letters, so a container keyed by names finds an entry whatever the case of the name asked for.
 * The text functions keep no state and return new values; the executable name set in Application
 * is the only state.
 */
#include <tavik/platform/base/SysUtils.h>

#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

namespace Tavik {

// Out-of-line destructors anchor each class's vtable and type information in
// the library, so a package that catches them compares against one identity.
Exception::~Exception() = default;
EPackageError::~EPackageError() = default;
EListError::~EListError() = default;
EConvertError::~EConvertError() = default;
EInOutError::~EInOutError() = default;

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = LowerCaseChar(c);
    return out;
}

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperCaseChar(c);
    return out;
}

// Bytes compare unsigned after folding to lower case, so UTF-8 sequences sort after ASCII, and "_"
// (0x5f) before "A" (folded to 0x61). When one text begins the other, the shorter comes first:
// "Box" before "box1".
int AnsiCompareText(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(LowerCaseChar(a[i]));
        const auto cb = static_cast<unsigned char>(LowerCaseChar(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool AnsiSameText(std::string_view a, std::string_view b) {
    // Folding maps one byte to one byte, so texts of different lengths cannot match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerCaseChar(a[i]) != LowerCaseChar(b[i]))
            return false;
    return true;
}

std::size_t FoldedHash(std::string_view text) {
    // Eight bytes a step, each word lower-cased whole: no folded copy is made.
    return static_cast<std::size_t>(WordHash64(text, [](std::uint64_t word) { return FoldedWord(word); }));
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

std::string OneLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            // "a\r\n\nb" gives "a b"; breaks at the start add nothing, one at the end leaves a
            // blank.
            if (!line.empty() && line.back() != ' ')
                line += ' ';
        } else {
            line += c;
        }
    }
    return line;
}

std::string QuotedForMessage(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : text) {
        // Unsigned, since a UTF-8 byte held in a signed char is negative and would pass for a
        // control character.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else
            out += ch;
    }
    return out + "\"";
}

TApplication Application;

std::string TApplication::ExeName() const {
    if (!FExeName.empty())
        return FExeName;
    std::vector<char> buf(PATH_MAX);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero: the length must come from its result.
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

void TApplication::SetExeName(std::string name) {
    FExeName = std::move(name);
}

} // namespace Tavik
