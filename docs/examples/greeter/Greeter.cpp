// The guide's first package: one unit whose client answers the service Greeter.Hello.

#include <tavik/core/BPLClient.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <iostream>
#include <string>

namespace {

// Owns everything the package makes: destroying it takes the clients with it.
Tavik::TComponent* Module = nullptr;

// The value of the line "name=..." of a Name=Value list, or "" when it has none.
std::string ValueOf(const Tavik::TStringList& args, const std::string& name) {
    for (int i = 0; i < args.Count(); ++i)
        if (args[i].starts_with(name + "="))
            return args[i].substr(name.size() + 1);
    return {};
}

// Greeter.Hello Name=<who> answers Greeting=Hello, <who>!
void Answer(Tavik::TObject* /*sender*/, const std::string& service, std::int32_t /*entry*/,
            Tavik::TObject* subject, bool& handled) {
    auto* args = dynamic_cast<Tavik::TStringList*>(subject);
    if (service != "Greeter.Hello" || args == nullptr)
        return; // not handled: the call goes on to the next client
    args->Add("Greeting=Hello, " + ValueOf(*args, "Name") + "!");
    handled = true;
}

void StartGreeter() {
    std::cout << "unit Greeter: initialization\n";
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module); // attaches to the package being loaded
    client->Services().Add("Greeter.*");
    client->OnServiceCall = Answer;
}

void StopGreeter() {
    delete Module; // the client leaves the registry
    Module = nullptr;
    std::cout << "unit Greeter: finalization\n";
}

} // namespace

TAVIK_UNIT(Greeter, StartGreeter, StopGreeter)
