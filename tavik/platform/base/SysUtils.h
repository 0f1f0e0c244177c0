#pragma once

/// \file
/// The framework's exceptions, the rule by which its names compare, and the application object.

#include <tavik/platform/base/Export.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>

namespace Tavik {

/// Base of every error the framework raises. `Message` is the text a user sees.
class TAVIK_API Exception : public std::exception {
public:
    /// An error whose text is `message`; derived classes take the constructor over.
    explicit Exception(std::string message) : Message(std::move(message)) {}
    ~Exception() override;
    /// Message, for code that catches std::exception.
    const char* what() const noexcept override { return Message.c_str(); }

    /// The text a user sees: what failed, on which file or name, and why.
    std::string Message;
};

/// A package that cannot be read, loaded, initialised or unloaded.
class TAVIK_API EPackageError : public Exception {
public:
    using Exception::Exception;
    ~EPackageError() override;
};

/// An index outside a list, or another misuse of a list.
class TAVIK_API EListError : public Exception {
public:
    using Exception::Exception;
    ~EListError() override;
};

/// An assignment between objects that cannot be copied into each other.
class TAVIK_API EConvertError : public Exception {
public:
    using Exception::Exception;
    ~EConvertError() override;
};

/// A file that cannot be read or written.
class TAVIK_API EInOutError : public Exception {
public:
    using Exception::Exception;
    ~EInOutError() override;
};

/// Decimal text of a number, without leading zeros.
TAVIK_API std::string IntToStr(std::int64_t value);

// Names of the framework (components, properties, classes, INI sections and keys, file
// names) match without regard to the case of ASCII letters; every other byte, UTF-8
// sequences included, must be equal. These are the one definition of that rule.

/// `c` with an ASCII upper-case letter made lower-case; every other byte unchanged.
constexpr char LowerCaseChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// `c` with an ASCII lower-case letter made upper-case; every other byte unchanged.
constexpr char UpperCaseChar(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

/// `text` with every ASCII letter made lower-case (LowerCaseChar of each byte).
TAVIK_API std::string LowerCase(std::string_view text);

/// `text` with every ASCII letter made upper-case (UpperCaseChar of each byte).
TAVIK_API std::string UpperCase(std::string_view text);

/// Compares two texts without regard to the case of ASCII letters; other bytes
/// compare by value. Returns <0, 0 or >0.
TAVIK_API int AnsiCompareText(std::string_view a, std::string_view b);

/// True when AnsiCompareText(a, b) == 0.
TAVIK_API bool AnsiSameText(std::string_view a, std::string_view b);

/// A hash of `text` without regard to the case of ASCII letters: texts that AnsiSameText
/// finds equal hash alike. Not stable across versions; for look-up tables only.
TAVIK_API std::size_t FoldedHash(std::string_view text);

/// `word` (eight bytes of text) with its ASCII upper-case letters made lower-case, all eight
/// at once: a byte gets 0x20 when it lies in 'A'..'Z'.
constexpr std::uint64_t FoldedWord(std::uint64_t word) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    const std::uint64_t low = word & (0x7f * ones);
    const std::uint64_t fromA = low + (0x80 - 'A') * ones; // bit 7 set from 'A' on
    const std::uint64_t pastZ = low + (0x7f - 'Z') * ones; // bit 7 set past 'Z'
    const std::uint64_t upper = fromA & ~pastZ & ~word & (0x80 * ones);
    return word | (upper >> 2);
}

/// A 64-bit hash of `text` for look-up tables, read eight bytes at a time, each word passed
/// through `fold` first: an identity for an exact hash, FoldedWord for one that ignores the
/// case of ASCII letters. Names that differ in a late byte only ("Group1", "Group2") still
/// differ in the low bits. Not stable across versions.
template <class TFold> std::uint64_t WordHash64(std::string_view text, TFold fold) noexcept {
    std::uint64_t h = 0x9e3779b97f4a7c15ull ^ text.size();
    const auto mix = [&h, &fold](std::uint64_t word) {
        h = (h ^ fold(word)) * 0xff51afd7ed558ccdull;
        h ^= h >> 32;
    };
    const auto load = [&text](std::size_t at) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        return word;
    };
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8)
        mix(load(at));
    if (at < text.size()) {
        // The last bytes in one load where the text has eight, else byte by byte: a copy of
        // a few bytes into the word would stall the load of it that follows.
        const std::size_t rest = text.size() - at;
        std::uint64_t word = 0;
        if (text.size() >= 8) {
            word = load(text.size() - 8) >> (8 * (8 - rest));
        } else {
            for (std::size_t i = 0; i < rest; ++i)
                word |= std::uint64_t{static_cast<unsigned char>(text[at + i])} << (8 * i);
        }
        mix(word);
    }
    // The steps move a word's bits up only: a last mix brings them down to the slot bits.
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    return h ^ (h >> 33);
}

/// Hash and equality of texts by AnsiSameText, for unordered containers keyed by names;
/// both are transparent, so a look-up by std::string_view makes no copy.
struct TFoldedHash {
    /// Marks the hash transparent: look-ups take any text, not only the key type.
    using is_transparent = void;
    /// FoldedHash of `text`.
    std::size_t operator()(std::string_view text) const { return FoldedHash(text); }
};
/// The equality that goes with TFoldedHash: AnsiSameText.
struct TFoldedEqual {
    /// Marks the equality transparent, as TFoldedHash.
    using is_transparent = void;
    /// AnsiSameText of `a` and `b`.
    bool operator()(std::string_view a, std::string_view b) const { return AnsiSameText(a, b); }
};

/// `text` as an error message shows a name: in double quotes, with line breaks, tabs and
/// other control characters spelled out (`\n`, `\r`, `\t`, `\xNN`), so it stays on one line.
TAVIK_API std::string QuotedForMessage(std::string_view text);

/// True when `text` holds a line break ("\r" or "\n").
TAVIK_API bool HasLineBreak(std::string_view text);

/// `text` as one line, for a list item, a status bar or a table cell: every run of line
/// breaks ("\r", "\n") becomes one blank (none after a blank already there).
TAVIK_API std::string OneLine(std::string_view text);

/// The one application object: what the framework needs to know of the host process.
class TAVIK_API TApplication {
public:
    /// Full file name of the running executable (read from /proc/self/exe), or the
    /// name set with SetExeName.
    std::string ExeName() const;
    /// Replaces the executable name that ExeName reports; an empty name restores the real one.
    void SetExeName(std::string name);

private:
    std::string FExeName;
};

/// The application object of the process.
TAVIK_API extern TApplication Application;

} // namespace Tavik
