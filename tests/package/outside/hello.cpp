// A plug-in: its one unit makes a data module with a client that answers "Hello.Greet"
// by adding a line to the string list it is given.

#include <tavik/core/BPLClient.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packages/PackageUnits.h>

namespace {

Tavik::TComponent* Module = nullptr;

void StartHello() {
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module);
    client->Services().Add("Hello.*");
    client->OnServiceCall = [](Tavik::TObject*, const std::string& service, std::int32_t,
                               Tavik::TObject* subject, bool& handled) {
        if (auto* lines = dynamic_cast<Tavik::TStringList*>(subject); lines && service == "Hello.Greet") {
            lines->Add("Hello, host");
            handled = true;
        }
    };
}

void StopHello() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(Hello, StartHello, StopHello)
