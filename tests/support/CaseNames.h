#pragma once

// Parameters of a table of cases print as their case names in GoogleTest's output.

#include <ostream>

/// Prints the case's Name, for any case type that has one.
template <class Case>
requires requires(const Case& c) {
    c.Name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}
