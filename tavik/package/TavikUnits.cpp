// The units of the Tavik package, in the order its unit table states (package/CMakeLists.txt):
// BPLClient, BPLBase, BPLServer, BPLForm.
//
// None of them does any work when the package is loaded or unloaded: the registry comes up
// with the first framework component made outside design state and goes with the last, so
// a host that binds the library and one that loads it as a package see the same state.

#include <tavik/platform/packagefiles/PackageUnits.h>

TAVIK_UNIT(BPLClient, nullptr, nullptr)
TAVIK_UNIT(BPLBase, nullptr, nullptr)
TAVIK_UNIT(BPLServer, nullptr, nullptr)
TAVIK_UNIT(BPLForm, nullptr, nullptr)
