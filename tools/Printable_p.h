#pragma once

// Shared by the command-line tools, which print one item per line.

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <cstdio>
#include <string>

namespace TavikTools {

/// `text` with control characters written as \xNN, so that it stays on one line.
inline std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

/// What --version prints: "<tool> <version>" and the interface version of the packages
/// that the library it runs with loads.
inline std::string VersionText(const char* tool) {
    return std::string(tool) + " " + TAVIK_TOOLS_VERSION + " (packages of interface version " +
           std::to_string(Tavik::LibraryInterfaceVersion()) + ")\n";
}

} // namespace TavikTools
