#pragma once

// Fixture packages and memory maps for the package tests.

#include "tests/support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace TavikTest {

inline std::string FixturePath(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name;
}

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
