#pragma once

// Whether a file is mapped into this process, for the tests and the benchmarks.

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace TavikTest {

/// True when the file is mapped into this process (a line of /proc/self/maps names it).
inline bool IsMapped(const std::string& file) {
    std::error_code error;
    const std::string real = std::filesystem::canonical(file, error).string();
    if (error)
        return false;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.size() >= real.size() && line.compare(line.size() - real.size(), real.size(), real) == 0)
            return true;
    return false;
}

} // namespace TavikTest
