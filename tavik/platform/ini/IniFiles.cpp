/*
 * Runs the reads and edits of INI files on one in-memory document owned by the base class. The
 * shared reads and edits first call BeforeAccess, and an edit that altered the document then calls
 * Changed. TIniFile uses these two hooks to compare a stamp of the file with the last one, reload
 * when they differ, and save after a change. In TMemIniFile both do nothing, so the disk is
 * touched only by the constructor and UpdateFile.
 */
#include <tavik/platform/ini/IniFiles.h>

#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/ini/IniDocument_p.h>

#include <sys/stat.h>

#include <charconv>
#include <optional>

namespace Tavik {

using IniDetail::TIniDocument;

namespace {

// An optional sign, then decimal digits, and nothing else, within the range of int.
std::optional<int> ParseInteger(std::string_view text) {
    // from_chars takes a '-' but no '+', so a plus is dropped here. The test of the second
    // character keeps "+-5" from passing as -5, and a lone "+" stays and fails below.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result, 10);
    // from_chars stops at the first character it can't use, so "12x" is refused because `end`
    // falls short of the text's end; 2147483648 is refused through `ec` where int has 32 bits.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return result;
}

void CheckWritable(const std::string& fileName, std::string_view section, std::string_view key,
                   std::string_view value) {
    const std::string why = IniDetail::WhyUnwritable(section, key, value);
    if (!why.empty())
        throw EInOutError("Cannot write to " + QuotedForMessage(fileName) + ": " + why);
}

} // namespace

// ---- TCustomIniFile

TCustomIniFile::TCustomIniFile(std::string fileName)
    : FFileName(std::move(fileName)), FDocument(std::make_unique<TIniDocument>()) {
    FDocument->Parse({});
}

// Defined here, where TIniDocument is complete: the header only declares it, and unique_ptr needs
// the full type to delete it.
TCustomIniFile::~TCustomIniFile() = default;

void TCustomIniFile::Load() const {
    std::string content;
    // Read into a local string first, so a read that throws leaves the document as it was.
    ReadWholeFile(FFileName, content, MaxIniFileSize);
    FDocument->Parse(std::move(content));
}

std::string TCustomIniFile::ReadString(std::string_view section, std::string_view key,
                                       std::string_view defaultValue) const {
    BeforeAccess();
    const auto value = FDocument->Find(section, key);
    // Copied out, because the view found is valid only until the document's next edit.
    return std::string(value ? *value : defaultValue);
}

int TCustomIniFile::ReadInteger(std::string_view section, std::string_view key, int defaultValue) const {
    BeforeAccess();
    const auto value = FDocument->Find(section, key);
    return value ? ParseInteger(*value).value_or(defaultValue) : defaultValue;
}

bool TCustomIniFile::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
    BeforeAccess();
    const auto value = FDocument->Find(section, key);
    const auto number = value ? ParseInteger(*value) : std::nullopt;
    // Only numbers count: "2" and "-1" are true, "0" is false, and a text such as "yes" gives the
    // default.
    return number ? *number != 0 : defaultValue;
}

void TCustomIniFile::ReadSection(std::string_view section, TStringList& keys) const {
    BeforeAccess();
    // Cleared only after BeforeAccess, so a failed reload leaves the caller's list untouched.
    keys.Clear();
    for (const std::string& key : FDocument->Keys(section))
        keys.Add(key);
}

bool TCustomIniFile::SectionExists(std::string_view section) const {
    BeforeAccess();
    return FDocument->HasKeys(section);
}

void TCustomIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // Checked before BeforeAccess, so a refused write neither reloads the file nor alters the
    // document.
    CheckWritable(FFileName, section, key, value);
    BeforeAccess();
    if (FDocument->Write(section, key, value))
        Changed();
}

void TCustomIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, IntToStr(value));
}

void TCustomIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TCustomIniFile::EraseSection(std::string_view section) {
    BeforeAccess();
    if (FDocument->EraseSection(section))
        Changed();
}

void TCustomIniFile::DeleteKey(std::string_view section, std::string_view key) {
    BeforeAccess();
    if (FDocument->DeleteKey(section, key))
        Changed();
}

// ---- TIniFile

TIniFile::TIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
    // The stamp is taken before the read: if the file changes in between, the
    // next access sees a different stamp and reads it again.
    FStamp = CurrentStamp();
    Load();
}

TIniFile::~TIniFile() = default;

TIniFile::Stamp TIniFile::CurrentStamp() const {
    Stamp stamp;
    struct stat st {};
    // Any failure of stat gives the default stamp. Two such stamps are equal, so a file that stays
    // missing isn't loaded again at each access.
    if (::stat(FileName().c_str(), &st) != 0)
        return stamp;
    stamp.Exists = true;
    stamp.Device = st.st_dev;
    stamp.Inode = st.st_ino;
    stamp.Size = static_cast<std::uint64_t>(st.st_size);
    stamp.ModifiedSec = st.st_mtim.tv_sec;
    stamp.ModifiedNsec = st.st_mtim.tv_nsec;
    return stamp;
}

void TIniFile::BeforeAccess() const {
    const Stamp now = CurrentStamp();
    if (!FStale && now == FStamp)
        return;
    // Stored before the load, so after a failed read the stamps could match; FStale is what forces
    // the next access to try again.
    FStamp = now;
    FStale = true; // stays set if the read fails
    Load();
    FStale = false;
}

void TIniFile::Changed() {
    try {
        WriteFileAtomically(FileName(), Document().Text());
    } catch (...) {
        // The content in memory holds an edit the file does not: read the
        // file again before the next access.
        FStale = true;
        throw;
    }
    FStamp = CurrentStamp();
}

// ---- TMemIniFile

TMemIniFile::TMemIniFile(std::string fileName) : TCustomIniFile(std::move(fileName)) {
    Load();
}

TMemIniFile::~TMemIniFile() = default;

void TMemIniFile::UpdateFile() {
    // The disk isn't compared first: what memory holds replaces the file, including changes others
    // saved since the load.
    WriteFileAtomically(FileName(), Document().Text());
}

std::string TMemIniFile::Text() const {
    return Document().Text();
}

void TMemIniFile::SetText(std::string_view text) {
    // The document gets its own copy, since its unedited lines point into the text it parsed.
    Document().Parse(std::string(text));
}

} // namespace Tavik
