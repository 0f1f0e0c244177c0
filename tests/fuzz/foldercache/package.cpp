/*
 * Declares one unit, CacheSeed, whose only function does nothing.
 */
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {
void Start() {}
} // namespace

TAVIK_UNIT(CacheSeed, Start, nullptr)
