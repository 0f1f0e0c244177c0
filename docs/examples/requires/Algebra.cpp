// The required package: a client that answers Algebra.Square X=<n> with Result=<n*n>.

#include <tavik/core/BPLClient.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <iostream>
#include <string>

namespace {

Tavik::TComponent* Module = nullptr;

// Works through the caller's own list: X=3 adds Result=9 to it, which is where Geometry reads the
// answer. For another service or a subject that is no string list, `handled` stays untouched.
void Answer(Tavik::TObject* /*sender*/, const std::string& service, std::int32_t /*entry*/,
            Tavik::TObject* subject, bool& handled) {
    auto* args = dynamic_cast<Tavik::TStringList*>(subject);
    if (service != "Algebra.Square" || args == nullptr)
        return;
    const long x = std::stol(args->Values("X"));
    args->SetValue("Result", std::to_string(x * x));
    handled = true;
}

// StartGeometry calls the service during its own initialisation, so the client must be able to
// answer once this returns.
void StartAlgebra() {
    std::cout << "unit Algebra: initialization\n";
    Module = new Tavik::TComponent(nullptr);
    auto* client = new Tavik::TDynBPLClient(Module);
    client->Services().Add("Algebra.Square");
    client->OnServiceCall = Answer;
}

void StopAlgebra() {
    // Module owns the client, so this destroys both.
    delete Module;
    Module = nullptr;
    std::cout << "unit Algebra: finalization\n";
}

} // namespace

TAVIK_UNIT(Algebra, StartAlgebra, StopAlgebra)
