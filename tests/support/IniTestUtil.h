#pragma once

#include <string>
#include <string_view>

namespace TavikTest {

/// What an INI file object gives back for `content` when it changes nothing: the same
/// lines, each ended by "\n" ("\r\n" and "\r\r\n" become "\n").
inline std::string Normalised(std::string_view content) {
    std::string out;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view line = content.substr(pos, end - pos);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out += line;
        out += '\n';
        pos = end + 1;
    }
    return out;
}

} // namespace TavikTest
