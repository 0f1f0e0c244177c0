#include "platform/Package.h"

namespace {
void Start() {}
} // namespace

TAVIK_UNIT(SeedFirst, Start, nullptr)
TAVIK_UNIT(SeedSecond, nullptr, Start)
