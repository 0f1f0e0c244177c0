// A plug-in with ten clients on one data module; the benchmark gives them services and
// handlers, and loads copies of this file under a hundred names.
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {

Tavik::TComponent* Module = nullptr;

void StartServicesBench() {
    Module = new Tavik::TComponent(nullptr);
    for (int i = 0; i < 10; ++i)
        new Tavik::TDynBPLClient(Module);
}

void StopServicesBench() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(ServicesBench, StartServicesBench, StopServicesBench)
