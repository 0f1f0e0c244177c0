/*
 * Declares two units that pass the same empty function in opposite slots.
 */
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {
void Start() {}
} // namespace

TAVIK_UNIT(SeedFirst, Start, nullptr)
TAVIK_UNIT(SeedSecond, nullptr, Start)
