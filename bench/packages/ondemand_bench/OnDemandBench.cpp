// A command package: its client "BenchDemand" answers "BenchDemand.Run" and publishes one
// command, "Run" in the menu "Tools", whose execute counts in the client's Tag.
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

namespace {

Tavik::TComponent* Module = nullptr;

void StartOnDemandBench() {
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module);
    client->SetName("BenchDemand");
    client->OnService("BenchDemand.Run", [](Tavik::TStringList&) {});
    client->AppObjects()->Add(
        {.ObjectType = Tavik::otCommand,
         .Caption = "Run",
         .MenuPath = "Tools",
         .OnExecute = [client](Tavik::TObject*) { client->SetTag(client->Tag() + 1); }});
    client->AppObjects()->RegisterObjects();
}

void StopOnDemandBench() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(OnDemandBench, StartOnDemandBench, StopOnDemandBench)
