#pragma once

#include <cstdio>
#include <cstdlib>

namespace TavikFuzz {

/// Aborts, so that the fuzzer keeps the input, when a property every input must have fails.
inline void Check(bool condition, const char* what) {
    if (condition)
        return;
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
}

} // namespace TavikFuzz
