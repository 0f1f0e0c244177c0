/*
 * Turns the text of a package's metadata record into a TPackageMetadata. The record parser splits
 * the bytes into lines, hands a Version value to the version parser and a Requires value to the
 * requirement parser, which in turn hands what follows >= to the version parser. Each of the three
 * collects its result in locals and assigns the caller's object only on success, so a failed parse
 * leaves that object unchanged.
 */
#include <tavik/platform/packagefiles/PackageMetadata.h>

#include <charconv>

namespace Tavik {

namespace {

// Nine digits reach at most 999999999, which fits 32 bits; ten could exceed 4294967295.
constexpr std::size_t MaxComponentDigits = 9;

bool ParseComponent(std::string_view text, std::uint32_t& value) {
    if (text.empty() || text.size() > MaxComponentDigits || (text.size() > 1 && text.front() == '0'))
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    // The checks above leave one to nine digits, so the conversion cannot fail and its result
    // needs no test.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
}

bool IsNameChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '+' || c == '-';
}

} // namespace

std::string TPackageVersion::ToString() const {
    return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
}

bool ParsePackageVersion(std::string_view text, TPackageVersion& version) {
    std::uint32_t parts[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        if (count == 3)
            return false;
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // An empty part fails as well, which refuses an empty text, 1..2 and the trailing dot of
        // 1.2. alike.
        if (!ParseComponent(part, parts[count++]))
            return false;
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    version = {parts[0], parts[1], parts[2]};
    return true;
}

bool ParsePackageRequirement(std::string_view text, TPackageRequirement& requirement) {
    // Without >= the position is npos and the name is the whole text, so Name=1 fails on its =
    // character.
    const std::size_t op = text.find(">=");
    const std::string_view name = text.substr(0, op);
    if (name.empty())
        return false;
    for (const char c : name)
        if (!IsNameChar(c))
            return false;
    TPackageRequirement parsed;
    parsed.Name = std::string(name);
    parsed.Text = std::string(text);
    if (op != std::string_view::npos) {
        if (!ParsePackageVersion(text.substr(op + 2), parsed.MinVersion))
            return false;
        parsed.HasMinVersion = true;
    }
    requirement = std::move(parsed);
    return true;
}

std::string ParsePackageMetadata(std::string_view bytes, TPackageMetadata& metadata) {
    TPackageMetadata parsed;
    for (std::size_t start = 0; start < bytes.size();) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        const std::string_view line = bytes.substr(start, end - start);
        start = end + 1;
        // Only the first = separates key from value: Requires=Core>=1.2 gives the key Requires and
        // the value Core>=1.2.
        const std::size_t eq = line.find('=');
        if (line.empty() || eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string_view value = line.substr(eq + 1);
        if (key == "Version") {
            if (!ParsePackageVersion(value, parsed.Version))
                return "the metadata's version \"" + std::string(value) + "\" is not major.minor.patch";
            parsed.HasVersion = true;
        } else if (key == "Vendor") {
            parsed.Vendor = value;
        } else if (key == "Copyright") {
            parsed.Copyright = value;
        } else if (key == "License") {
            parsed.License = value;
        } else if (key == "Requires") {
            TPackageRequirement requirement;
            if (!ParsePackageRequirement(value, requirement))
                return "the metadata's requirement \"" + std::string(value) +
                       "\" is not Name or Name>=version";
            // Requirements add up, duplicates included, while a repeated line of another known key
            // replaces the earlier value.
            parsed.Requires.push_back(std::move(requirement));
        } else if (key == "Activation") {
            // A kind of activation this library does not know loads at start, as every
            // package can.
            parsed.Activation = value == "on-demand" ? paOnDemand : paAtStart;
        }
    }
    metadata = std::move(parsed);
    return {};
}

} // namespace Tavik
