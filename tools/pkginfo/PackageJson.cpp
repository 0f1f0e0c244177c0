/*
 * Renders what was read from packages in two forms: indented text lines for the declared metadata,
 * and one JSON array covering all files. The JSON is built by plain concatenation, so commas,
 * brackets and quotes balance only because each helper returns a complete value and PrintJson
 * places it after a key. Names and texts reach the JSON through JsonString, which asks Utf8Length
 * at each position whether to copy or escape. In every list the separator goes before each item
 * but the first, so an empty list needs no special case.
 */
#include "tools/pkginfo/PackageJson.h"

#include "tools/Printable_p.h"
#include "tools/pkginfo/Declared.h"

#include <cstdio>

namespace TavikTools {

namespace {

std::string JsonStrings(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i > 0 ? ", " : "") + JsonString(texts[i]);
    return out + "]";
}

// Empty stands for not declared or no finding, so a reader of the JSON gets null and never "" for
// these fields.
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
    // Prints the requirement as one text, whereas PrintJson splits it into name and minVersion.
    for (const Tavik::TPackageRequirement& r : m.Requires)
        out << "  requires: " << Printable(r.Text) << "\n";
    // At-start activation gets no line here, while the JSON names the activation in either case.
    if (m.Activation != Tavik::paAtStart)
        out << "  activation: " << ActivationName(m.Activation) << "\n";
}

namespace {

// The length of the well-formed UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the byte there starts none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    // Goes through unsigned char because plain char may be signed, which would make bytes from 80
    // up negative and break the range tests. It checks no bounds, so callers must know that at + i
    // is inside the text.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char b = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // the range of the second byte
    if (b < 0x80)
        return 1;
    // 80 to bf are continuation bytes and c0 and c1 could only start overlong forms of ASCII, so
    // all of them fall through to 0.
    if (b >= 0xc2 && b <= 0xdf) {
        length = 2;
    } else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        // After e0 a second byte below a0 would be an overlong form of something under U+0800;
        // after ed one above 9f would encode a surrogate, as ed a0 80 does U+D800.
        low = b == 0xe0 ? 0xa0 : 0x80;
        high = b == 0xed ? 0x9f : 0xbf;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        // After f0 a second byte below 90 would be overlong; after f4 one above 8f would pass
        // U+10FFFF, since f4 90 80 80 is U+110000.
        low = b == 0xf0 ? 0x90 : 0x80;
        high = b == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    // The length test must come first: it keeps byte(1) and the loop below inside the text. With
    // e2 82 at the very end, 2 bytes remain of the 3 needed, so the answer is 0.
    if (text.size() - at < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

} // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        const std::size_t length = Utf8Length(text, at);
        // Both escapes are six characters, which with the terminating null take 7 of the 8 bytes.
        char escaped[8];
        if (length == 0) {
            std::snprintf(escaped, sizeof escaped, "\\udc%02x", u);
            out += escaped;
            ++at;
            continue;
        }
        // A quote or backslash byte is ASCII and so has length 1; adding length below steps over
        // just that character.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out.append(text, at, length);
        }
        at += length;
    }
    return out + "\"";
}

namespace {

// The declarations as a JSON array: [{"name", "services": [...], "appObjects": [{"index",
// "class", "properties": {name: value, ...}}]}].
std::string JsonDeclarations(const Tavik::TPackageDeclarations& declarations) {
    std::string out = "[";
    for (std::size_t c = 0; c < declarations.Clients.size(); ++c) {
        const Tavik::TDeclaredClient& client = declarations.Clients[c];
        // The std::string around the literal is needed because the conditional yields a const
        // char*, and two such pointers cannot be added.
        out +=
            (c > 0 ? ", " : "") + std::string("{\"name\": ") + JsonString(client.Name) + ", \"services\": [";
        for (std::size_t i = 0; i < client.Services.size(); ++i)
            out += (i > 0 ? ", " : "") + JsonString(client.Services[i]);
        out += "], \"appObjects\": [";
        for (std::size_t o = 0; o < client.AppObjects.size(); ++o) {
            const Tavik::TDeclaredAppObject& object = client.AppObjects[o];
            out += (o > 0 ? ", " : "") + std::string("{\"index\": ") + std::to_string(object.Index) +
                   ", \"class\": " + JsonString(object.ClassName) + ", \"properties\": {";
            for (std::size_t p = 0; p < object.Properties.size(); ++p)
                out += (p > 0 ? ", " : "") + JsonString(object.Properties[p].first) + ": " +
                       JsonString(object.Properties[p].second);
            // Closes the properties object, then the app object.
            out += "}}";
        }
        out += "]}";
    }
    return out + "]";
}

} // namespace

void PrintJson(std::ostream& out, const std::vector<TJsonFile>& files) {
    out << "[";
    for (std::size_t f = 0; f < files.size(); ++f) {
        const TJsonFile& file = files[f];
        out << (f > 0 ? ",\n " : "\n ") << "{\"file\": " << JsonString(file.File);
        // Info was not filled for such a file, so the object ends with the reason and the array
        // goes on with the next file.
        if (!file.Read) {
            out << ", \"error\": " << JsonString(file.Error) << "}";
            continue;
        }
        const Tavik::TPackageInfo& info = file.Info;
        const Tavik::TPackageMetadata& m = info.Metadata;
        // These two forms end the object early, so Checked and Resources have no effect with them;
        // if both were set, DeclaredOnly would win.
        if (file.DeclaredOnly || file.Compared) {
            if (file.DeclaredOnly)
                out << ", \"activation\": " << JsonString(ActivationName(m.Activation))
                    << ", \"declarations\": " << JsonDeclarations(info.Declarations);
            else
                out << ", \"differences\": " << JsonStrings(file.Differences);
            out << "}";
            continue;
        }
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
            << ", \"requiredLibraries\": " << JsonStrings(info.RequiredLibraries)
            << ", \"activation\": " << JsonString(ActivationName(m.Activation))
            << ", \"declarations\": " << JsonDeclarations(info.Declarations);
        // The keys appear only when the check ran, which lets a reader tell "not checked" (no key)
        // from "nothing found" ([] or null).
        if (file.Checked)
            out << ", \"missing\": " << JsonStrings(file.Check.Missing)
                << ", \"incompatible\": " << JsonTextOrNull(file.Check.Incompatible)
                << ", \"undefined\": " << JsonStrings(file.Check.Undefined)
                << ", \"unsatisfied\": " << JsonStrings(file.Check.Unsatisfied)
                << ", \"untrusted\": " << JsonTextOrNull(file.Check.Untrusted)
                << ", \"staysLoaded\": " << JsonStrings(file.Check.StaysLoaded);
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
    // No files give "[]" on one line; otherwise the closing bracket gets its own line after the
    // last object.
    out << (files.empty() ? "]\n" : "\n]\n");
}

} // namespace TavikTools
