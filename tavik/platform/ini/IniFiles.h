#pragma once

/// \file
/// INI files: sections of Name=Value keys, read and written with their comments kept.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// INI files: a text file of sections. A line "[name]" opens a section; each
// line "key=value" in it is an entry.
//
// How a file is read:
// - Lines end in "\n" or "\r\n" (any carriage returns before the line feed
//   end the line; so do they at the end of the file). Text is taken byte for byte; NUL bytes and
//   other binary content are read as text and never fail a read.
// - Section and key names are matched without regard to the case of ASCII
//   letters; every other byte must be equal.
// - Blanks (space, tab, CR, FF, VT) around a section name, a key and a value are
//   not part of it. Values are taken literally: no quotes, escapes or comments
//   inside a value.
// - A line whose first non-blank character is ';' is a comment. A line that
//   begins with '[' and has no ']' is no section line. Lines before the first
//   section line, and lines in a section that hold no "=", belong to no entry.
//   All of these are kept and written back unchanged.
// - A key is the text before the first "=" of its line: a key written with an
//   "=" in it is read back as a shorter key with a longer value.
// - Duplicates: when a section name occurs more than once, its sections are read
//   as one, in file order; when a key occurs more than once in a section, the
//   first occurrence wins for reads and writes, and ReadSection lists it once.
//
// How a file is written:
// - Only the lines an edit concerns change; everything else in the file
//   (unknown sections, comments, blank lines, foreign keys) is written back
//   byte for byte, each line ended by "\n".
// - A rewritten key keeps its place and is written as "key=value" with the key
//   as the caller spelled it; a new key goes after the last key of its section
//   (the last section of that name); a new section goes at the end of the file.
// - Names are taken without their leading and trailing blanks.
// - Every save replaces the file as a whole, atomically (WriteFileAtomically):
//   an error or a crash leaves the old content or the new one, never a mix.
//
// What is read at all: a regular file of at most MaxIniFileSize bytes. A FIFO, a
// device, a folder or a larger file is a read error (EInOutError naming the file and
// why), never a wait or an unbounded read; a missing file is no error.
//
// Neither class is meant to be shared between threads.

namespace Tavik {

/// The largest INI file that is read: 64 MiB, far beyond any configuration, so that a
/// wrong or damaged file cannot take the process's memory.
inline constexpr std::uint64_t MaxIniFileSize = std::uint64_t{64} << 20;

class TStringList;

namespace IniDetail {
class TIniDocument;
}

/// What TIniFile and TMemIniFile have in common: the reads and edits of one INI file.
class TAVIK_API TCustomIniFile {
public:
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;
    virtual ~TCustomIniFile();

    /// The name of the file, as given.
    const std::string& FileName() const { return FFileName; }

    /// The value of `key` in `section`, or `defaultValue` when there is no such key.
    /// @throws EInOutError when the file exists but cannot be read (TIniFile only).
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view defaultValue) const;
    /// The value of `key` as a decimal whole number (an optional sign, then
    /// digits), or `defaultValue` when the key is missing or its value is no
    /// such number, or one out of the range of int.
    /// @throws EInOutError as ReadString.
    int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
    /// ReadInteger of the key, true when it is not 0; `defaultValue` when it is no number.
    /// @throws EInOutError as ReadString.
    bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
    /// Replaces the whole content of `keys` by the key names of `section`, in file
    /// order; a missing section gives an empty list.
    /// @throws EInOutError as ReadString.
    void ReadSection(std::string_view section, TStringList& keys) const;
    /// True when `section` holds at least one key.
    /// @throws EInOutError as ReadString.
    bool SectionExists(std::string_view section) const;

    /// Sets `key` of `section` to `value`, adding the key or the section when missing.
    /// @throws EInOutError, with nothing changed, when the section name holds a
    ///         line break or "]", the key holds a line break or begins with "[" or
    ///         ";", or the value holds a line break (each would break the file);
    ///         and, for TIniFile, when the file cannot be read or written.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    /// WriteString of the decimal text of `value`. @throws EInOutError as WriteString.
    void WriteInteger(std::string_view section, std::string_view key, int value);
    /// WriteString of "1" or "0". @throws EInOutError as WriteString.
    void WriteBool(std::string_view section, std::string_view key, bool value);
    /// Removes every section line named `section` and the keys under it; the
    /// comments and other lines in them stay. A missing section is no error.
    /// @throws EInOutError, for TIniFile, when the file cannot be read or written.
    void EraseSection(std::string_view section);
    /// Removes every occurrence of `key` in `section`. A missing key is no error.
    /// @throws EInOutError as EraseSection.
    void DeleteKey(std::string_view section, std::string_view key);

protected:
    /// Binds the object to `fileName`; a derived class reads the file with Load.
    explicit TCustomIniFile(std::string fileName);

    /// Replaces the content by that of the file; a missing file gives no content.
    /// @throws EInOutError when the file exists but cannot be read, is no regular file
    ///         or holds more than MaxIniFileSize bytes.
    void Load() const;
    /// Called before every read and edit.
    virtual void BeforeAccess() const {}
    /// Called after an edit that changed the content.
    virtual void Changed() = 0;

    /// The file's content as the library's INI code holds it (lines, sections and keys); for
    /// the classes of this header, which write it back with its comments.
    IniDetail::TIniDocument& Document() const { return *FDocument; }

private:
    std::string FFileName;
    std::unique_ptr<IniDetail::TIniDocument> FDocument;
};

/// An INI file whose every change reaches the disk before the call returns.
///
/// Each read and edit first checks whether the file changed on the disk since
/// this object last read or wrote it, and reads it again if so; so other
/// writers (another object, another process) are seen, and an edit never
/// writes back an old state of the file over a newer one. A missing file is no
/// error: reads give their defaults, the first write creates the file.
class TAVIK_API TIniFile : public TCustomIniFile {
public:
    /// Binds the object to `fileName` and reads the file if it exists.
    /// @throws EInOutError when the file exists but cannot be read.
    explicit TIniFile(std::string fileName);
    ~TIniFile() override;

protected:
    void BeforeAccess() const override;
    /// Saves the whole content to the file. @throws EInOutError when that fails.
    void Changed() override;

private:
    struct Stamp {
        bool Exists = false;
        std::uint64_t Device = 0, Inode = 0, Size = 0;
        std::int64_t ModifiedSec = 0, ModifiedNsec = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp CurrentStamp() const;

    mutable Stamp FStamp;
    mutable bool FStale = false;
};

/// An INI file read once and edited in memory; UpdateFile writes it in one go.
/// The destructor does not save.
class TAVIK_API TMemIniFile : public TCustomIniFile {
public:
    /// Binds the object to `fileName` and reads the file if it exists.
    /// @throws EInOutError when the file exists but cannot be read.
    explicit TMemIniFile(std::string fileName);
    ~TMemIniFile() override;

    /// Writes the whole content to the file (creating it when missing).
    /// @throws EInOutError naming the file and the reason when that fails; the
    ///         file then holds what it held before.
    void UpdateFile();

    /// The content as UpdateFile writes it.
    std::string Text() const;
    /// Replaces the content by `text`, read as if it were the file's.
    void SetText(std::string_view text);

protected:
    void Changed() override {}
};

/// One section that RewriteIniText writes whole: its name and its keys with their values,
/// in order.
struct TAVIK_API TIniSectionText {
    std::string_view Name; ///< the section's name, without brackets
    /// Its keys and their values, in the order they are written; they replace the section's old lines.
    std::vector<std::pair<std::string_view, std::string_view>> Keys;
    /// True when the caller has made sure that WriteString takes every one of Keys (no line
    /// break in a key or a value, no key whose first non-blank character is "[" or ";"), as a
    /// caller that checks its keys with messages of its own does: RewriteIniText then checks
    /// only the section's name, and a key that breaks the rule makes a file that reads back
    /// other keys.
    bool KeysChecked = false;
};

/// The edits RewriteIniText makes: keys set in one section, then whole sections replaced.
struct TAVIK_API TIniRewrite {
    std::string_view Section;                                     ///< the section whose keys Values set
    std::vector<std::pair<std::string_view, std::string>> Values; ///< keys and values set in Section
    std::vector<TIniSectionText> Sections;                        ///< sections erased and written anew
};

/// The content of the INI file `text` after `edits`, byte for byte what a TMemIniFile
/// holding `text` gives after WriteString(edits.Section, key, value) for each of Values,
/// then, for each of Sections in order, EraseSection of its name and WriteString of each
/// of its keys. Built in one pass over `text`, without the file object's per-key look-ups,
/// so that a save of many keys costs about what copying them costs. Nothing is read or
/// written; `fileName` only names the file in messages.
/// @throws EInOutError as WriteString does, for the first edit in that order that cannot be
///         written.
TAVIK_API std::string RewriteIniText(const std::string& fileName, std::string_view text,
                                     const TIniRewrite& edits);

} // namespace Tavik
