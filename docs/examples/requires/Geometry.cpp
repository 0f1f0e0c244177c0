// The requiring package: Algebra.bpl is loaded before it, so its initialisation can already
// call Algebra's service.

#include <tavik/core/BPLClient.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <iostream>

namespace {

Tavik::TComponent* Module = nullptr;

void StartGeometry() {
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module);
    Tavik::TStringList args{"X=3"};
    client->CallService("Algebra.Square", &args, false);
    std::cout << "unit Geometry: initialization, Algebra.Square X=3 gives " << args.Values("Result") << "\n";
}

void StopGeometry() {
    delete Module;
    Module = nullptr;
    std::cout << "unit Geometry: finalization\n";
}

} // namespace

TAVIK_UNIT(Geometry, StartGeometry, StopGeometry)
