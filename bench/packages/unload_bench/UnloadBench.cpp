// A small plug-in as most are: one client that offers one service with a handler of its own
// and publishes one app object. The unload benchmark loads thousands of copies of it.
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {

Tavik::TDynBPLClient* Client = nullptr;

void StartUnloadBench() {
    Client = new Tavik::TDynBPLClient(nullptr);
    Client->Services().Add("Bench.Echo");
    Client->OnServiceCall = [](Tavik::TObject*, const std::string&, std::int32_t, Tavik::TObject*,
                               bool& handled) { handled = true; };
    Client->AppObjects()->Add({.ObjectType = Tavik::otCommand, .Caption = "Echo"})->RegisterObject();
}

void StopUnloadBench() {
    delete Client;
    Client = nullptr;
}

} // namespace

TAVIK_UNIT(UnloadBench, StartUnloadBench, StopUnloadBench)
