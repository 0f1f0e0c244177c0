#pragma once

// Parameters of a table of cases print as their case names in GoogleTest's output.
// GoogleTest finds a printer by argument-dependent lookup, so a test file whose cases
// live in its unnamed namespace says `using TavikTest::PrintTo;` there.

#include <ostream>

namespace TavikTest {

/// Prints the case's Name, for any case type that has one.
template <class Case>
requires requires(const Case& c) {
    c.Name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}

} // namespace TavikTest
