// A plug-in with ten clients, "Client0" to "Client9", on one data module; the benchmark
// gives them app objects and handlers, and loads copies of this file under a hundred names.
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <string>

namespace {

Tavik::TComponent* Module = nullptr;

void StartAppObjBench() {
    Module = new Tavik::TComponent(nullptr);
    for (int i = 0; i < 10; ++i)
        (new Tavik::TDynBPLClient(Module))->SetName("Client" + std::to_string(i));
}

void StopAppObjBench() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(AppObjBench, StartAppObjBench, StopAppObjBench)
