/*
 * Writes package information in two forms: indented text lines for people and a JSON array for
 * programs. PrintJson builds each object directly on the stream, passing text through JsonString,
 * alone or by way of JsonStrings and JsonTextOrNull, so quoting and escaping are decided in one
 * place. The text form relies on Printable instead.
 */
#include "tools/pkginfo/PackageJson.h"

#include "tools/Printable_p.h"

#include <cstdio>

namespace TavikTools {

namespace {

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i > 0 ? ", " : "") + JsonString(texts[i]);
    return out + "]";
}

// Lets a reader of the JSON tell an undeclared value, null, from a string; an empty text never
// appears as "".
std::string JsonTextOrNull(const std::string& text) {
    return text.empty() ? "null" : JsonString(text);
}

} // namespace

void PrintMetadata(std::ostream& out, const Tavik::TPackageInfo& info) {
    const Tavik::TPackageMetadata& m = info.Metadata;
    if (m.HasVersion)
        out << "  version: " << m.Version.ToString() << "\n";
    if (!m.Vendor.empty())
        out << "  vendor: " << Printable(m.Vendor) << "\n";
    if (!m.Copyright.empty())
        out << "  copyright: " << Printable(m.Copyright) << "\n";
    if (!m.License.empty())
        out << "  license: " << Printable(m.License) << "\n";
    for (const Tavik::TPackageRequirement& r : m.Requires)
        out << "  needs: " << Printable(r.Text) << "\n";
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test; as
        // unsigned they are copied unchanged, which keeps UTF-8 sequences whole.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintJson(std::ostream& out, const std::vector<TJsonFile>& files) {
    out << "[";
    for (std::size_t f = 0; f < files.size(); ++f) {
        const TJsonFile& file = files[f];
        // The separator goes before each object but the first, so no comma trails the last one,
        // which JSON would reject.
        out << (f > 0 ? ",\n " : "\n ") << "{\"file\": " << JsonString(file.File);
        // An unread file gets just its name and the error, and its object is closed here because
        // the code below is skipped.
        if (!file.Read) {
            out << ", \"error\": " << JsonString(file.Error) << "}";
            continue;
        }
        const Tavik::TPackageInfo& info = file.Info;
        const Tavik::TPackageMetadata& m = info.Metadata;
        out << ", \"description\": " << JsonString(info.Description)
            << ", \"interfaceVersion\": " << info.InterfaceVersion
            << ", \"version\": " << JsonTextOrNull(m.VersionText())
            << ", \"vendor\": " << JsonTextOrNull(m.Vendor)
            << ", \"copyright\": " << JsonTextOrNull(m.Copyright)
            << ", \"license\": " << JsonTextOrNull(m.License) << ", \"requires\": [";
        for (std::size_t i = 0; i < m.Requires.size(); ++i)
            out << (i > 0 ? ", " : "") << "{\"name\": " << JsonString(m.Requires[i].Name)
                << ", \"minVersion\": "
                << (m.Requires[i].HasMinVersion ? JsonString(m.Requires[i].MinVersion.ToString()) : "null")
                << "}";
        out << "], \"units\": " << JsonStrings(info.Units)
            << ", \"requiredLibraries\": " << JsonStrings(info.RequiredLibraries);
        // These keys appear only for a checked file, so an absent "missing" means not checked,
        // while an empty array means that nothing was missing.
        if (file.Checked)
            out << ", \"missing\": " << JsonStrings(file.Missing)
                << ", \"incompatible\": " << JsonTextOrNull(file.Incompatible);
        // Depends on the flag, not on the number of records: a package without resources still
        // gets an empty array when they were asked for.
        if (file.Resources) {
            out << ", \"resources\": [";
            for (std::size_t i = 0; i < info.Resources.size(); ++i)
                out << (i > 0 ? ", " : "") << "{\"name\": " << JsonString(info.Resources[i].Name)
                    << ", \"kind\": " << JsonString(Tavik::ResourceKindName(info.Resources[i].Kind))
                    << ", \"size\": " << info.Resources[i].Size << "}";
            out << "]";
        }
        out << "}";
    }
    // No files gives "[]" on one line; otherwise the closing bracket stands on its own line.
    out << (files.empty() ? "]\n" : "\n]\n");
}

} // namespace TavikTools
