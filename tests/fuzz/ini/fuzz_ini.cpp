// Reads any bytes as an INI file, then checks what must hold for every file:
// what is not edited comes back unchanged, reads agree with each other, and an
// edit is found again after the written text is read back.

#include "fuzz/FuzzCheck.h"
#include "support/IniTestUtil.h"
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/ini/IniFiles.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace Tavik;

namespace {

using TavikFuzz::Check;
using TavikTest::Normalised;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A part of the input made fit for a name: no line breaks, and none of `banned`.
std::string Name(std::string_view from, std::string_view banned) {
    std::string out;
    for (char c : from)
        if (c != '\r' && c != '\n' && banned.find(c) == std::string_view::npos)
            out += c;
    return out;
}

// Two different defaults: a stored value can equal one of them, not both.
bool HasKey(const TMemIniFile& ini, std::string_view section, std::string_view key) {
    return ini.ReadString(section, key, "a") != "a" || ini.ReadString(section, key, "b") != "b";
}

void ReadAll(const TMemIniFile& ini, std::string_view section) {
    TStringList keys;
    ini.ReadSection(section, keys);
    Check(ini.SectionExists(section) == (keys.Count() > 0), "SectionExists agrees with ReadSection");
    for (int i = 0; i < keys.Count(); ++i) {
        Check(HasKey(ini, section, keys[i]), "every listed key has a value");
        ini.ReadInteger(section, keys[i], 0);
        ini.ReadBool(section, keys[i], false);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMemIniFile ini("");
    ini.SetText(text);
    Check(ini.Text() == Normalised(text), "unedited content comes back unchanged");

    // Section names taken from the input's own section lines, and a few fixed ones.
    ReadAll(ini, "");
    ReadAll(ini, "Tavik Groups");
    std::size_t pos = text.find('[');
    for (int n = 0; n < 64 && pos != std::string_view::npos; ++n, pos = text.find('[', pos + 1)) {
        const std::size_t close = text.find(']', pos);
        if (close == std::string_view::npos)
            break;
        ReadAll(ini, text.substr(pos + 1, close - pos - 1));
    }

    // An edit with names made of the input's first bytes.
    const auto part = [&](std::size_t from, std::size_t count) {
        return from < text.size() ? text.substr(from, count) : std::string_view();
    };
    const std::string section = Name(part(0, 8), "]");
    std::string key = Name(part(8, 8), "=");
    if (!Trim(key).empty() && (Trim(key).front() == '[' || Trim(key).front() == ';'))
        key.insert(0, "k");
    const std::string value = Name(part(16, 8), "");
    ini.WriteString(section, key, value);

    TMemIniFile back("");
    back.SetText(ini.Text());
    Check(back.Text() == ini.Text(), "the written text reads back as itself");
    Check(back.ReadString(section, key, "") == Trim(value), "the written value reads back");
    Check(back.SectionExists(section), "the written section exists");
    ReadAll(back, section);

    back.EraseSection(section);
    Check(!back.SectionExists(section), "an erased section is gone");
    Check(!HasKey(back, section, key), "an erased key is gone");
    return 0;
}
