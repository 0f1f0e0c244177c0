#pragma once

// How a failed start-up of a package's units reaches the load: InitializePackage raises the
// unit's error with the unit's name beside it; the loader converts the error when it cannot
// outlive the package and passes the failure on to the registry's load, which names the unit
// in its error, and raises the error itself to any other caller. Internal to the library.

#include <exception>
#include <string>

namespace Tavik {

/// The initialisation of a unit raised.
struct TUnitFailure {
    /// The unit's name, as text: the package's own copy is gone once it is closed.
    std::string Unit;
    /// What the unit raised.
    std::exception_ptr Error;
    /// What the close of the package after the failure found ("Package <file> left code
    /// behind: ...", "... stays loaded: ..."), "" when nothing.
    std::string Report;
};

} // namespace Tavik
