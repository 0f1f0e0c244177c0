#pragma once

// Fixture packages and memory maps for the package tests.

#include "tests/support/Mappings.h"
#include "tests/support/TempFolder.h"

#include <string>

namespace TavikTest {

inline std::string FixturePath(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name;
}

} // namespace TavikTest
