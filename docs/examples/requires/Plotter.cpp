// A package that asks for a newer Algebra than there is: it is refused before this code runs.

#include <tavik/platform/packagefiles/PackageUnits.h>

#include <iostream>

namespace {

void StartPlotter() {
    std::cout << "unit Plotter: initialization\n";
}
void StopPlotter() {
    std::cout << "unit Plotter: finalization\n";
}

} // namespace

TAVIK_UNIT(Plotter, StartPlotter, StopPlotter)
