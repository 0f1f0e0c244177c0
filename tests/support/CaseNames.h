#pragma once

// Parameters of a table of cases print as their case names in GoogleTest's output.
// GoogleTest finds a printer by argument-dependent lookup, so a test file whose cases
// live in its unnamed namespace says `using TavikTest::PrintTo;` there.

#include <cctype>
#include <ostream>
#include <string>

namespace TavikTest {

/// Prints the case's Name, for any case type that has one.
template <class Case>
requires requires(const Case& c) {
    c.Name;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.Name;
}

/// A test name from the case's Name: letters and digits as they are, anything else '_'.
struct CaseName {
    template <class Info> std::string operator()(const Info& info) const {
        std::string name;
        for (const char* p = info.param.Name; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    }
};

} // namespace TavikTest
