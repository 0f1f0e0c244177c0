#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {
// Enough work that the compiler keeps the procedures, little enough to measure the loader.
volatile int State = 0;
void Start() {
    State = State + 1;
}
void Stop() {
    State = State - 1;
}
} // namespace

TAVIK_UNIT(SmallFirst, Start, Stop)
TAVIK_UNIT(SmallSecond, Start, Stop)
