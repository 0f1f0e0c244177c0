// Example plug-in: a "Math" menu whose commands ask for numbers and call the Math
// services, which another package answers. The answer is shown in a message box and
// handed to the host's status bar through the host's own service "Host.Status".
//
// The menu and the commands are declared in the package's form CALCULATORMODULE
// (Calculator.tfm), each command bound by name to its handler; the glyphs are drawn at build
// time and carried as bitmap resources, so the code loads them before registering the objects.

#include "examples/common/PluginSupport.h"
#include "examples/common/ServiceArgs.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/packages/PackageUnits.h>

#include <sstream>
#include <string>
#include <utility>

namespace {

Tavik::TDataModule* Module = nullptr;
Tavik::TDynBPLClient* Client = nullptr;

struct TOperation {
    const char* Handler; ///< the name the form binds a command's OnExecute to
    const char* Service;
    const char* Symbol; ///< between the operands; empty for one operand
    const char* Glyph;  ///< bitmap resource of this package; nullptr for none
    const char* Example;
};

constexpr TOperation Operations[] = {
    {"AddClick", "Math.Add", "+", "ADD", "2 3"},
    {"MultiplyClick", "Math.Multiply", "\xC3\x97", "MULTIPLY", "6 7"},
    {"DivideClick", "Math.Divide", "/", nullptr, "1 4"},
    {"SqrtClick", "Math.Sqrt", "", "SQRT", "2"},
};

// Reads the operands the user typed; false when they are not as many numbers as needed.
bool ReadOperands(const std::string& input, int count, Tavik::TStringList& args) {
    std::istringstream in(input);
    for (int i = 0; i < count; ++i) {
        std::string word;
        if (!(in >> word))
            return false;
        Tavik::Demo::SetArg(args, i == 0 ? "A" : "B", word);
    }
    std::string rest;
    return !(in >> rest);
}

void Calculate(const TOperation& operation) {
    const bool unary = operation.Symbol[0] == '\0';
    const int count = unary ? 1 : 2;
    std::string input = operation.Example;
    const std::string prompt = unary ? "A number:" : "Two numbers, separated by a blank:";
    // The box is titled by the operation the user picked ("Divide"), not by the service's name.
    const std::string title =
        std::string(operation.Service).substr(std::string(operation.Service).find('.') + 1);
    if (!Tavik::InputQuery(title, prompt, input))
        return;
    Tavik::TStringList args;
    if (!ReadOperands(input, count, args)) {
        Tavik::ShowMessage("\"" + input + "\" is not " + (unary ? "one number" : "two numbers") + " for " +
                           operation.Service + ".");
        return;
    }
    if (Client->CallService(operation.Service, &args, false) == 0) {
        Tavik::ShowMessage(std::string("No loaded package answers ") + operation.Service +
                           ".\r\nLoad the Math package in the Module List.");
        return;
    }
    const std::string a = Tavik::Demo::ArgValue(args, "A");
    const std::string expression =
        unary ? "sqrt(" + a + ")" : a + " " + operation.Symbol + " " + Tavik::Demo::ArgValue(args, "B");
    const std::string answer = expression + " = " + Tavik::Demo::ArgValue(args, "Result");
    Tavik::TStringList status;
    Tavik::Demo::SetArg(status, "Text", answer);
    Client->CallService("Host.Status", &status, false);
    Tavik::ShowMessage(answer);
}

// The operation whose handler the form bound to the OnExecute of `client`'s app object `index`,
// or nullptr (the menu has none).
const TOperation* OperationOf(const Tavik::TDynBPLClient& client, int index) {
    const std::string handler = Module->Handlers().BoundHandler(client.Name() + ".AppObjects[" +
                                                                std::to_string(index) + "].OnExecute");
    for (const TOperation& operation : Operations)
        if (Tavik::AnsiSameText(handler, operation.Handler))
            return &operation;
    return nullptr;
}

void StartCalculator() {
    Tavik::TFormHandlers handlers;
    for (const TOperation& operation : Operations)
        handlers.Add(operation.Handler,
                     Tavik::TNotifyEvent([&operation](Tavik::TObject*) { Calculate(operation); }));
    Module = Tavik::CreateDataModule<Tavik::TDataModule>(nullptr, "CALCULATORMODULE", std::move(handlers));
    Client = dynamic_cast<Tavik::TDynBPLClient*>(Module->FindComponent("Calculator"));
    if (Client == nullptr) {
        const std::string source = Module->FormSource();
        delete Module;
        Module = nullptr;
        throw Tavik::EPackageError(source + ": the form declares no client Calculator");
    }

    Tavik::TAppObjects& objects = *Client->AppObjects();
    for (int i = 0; i < objects.Count(); ++i)
        if (const TOperation* operation = OperationOf(*Client, i);
            operation != nullptr && operation->Glyph != nullptr)
            Tavik::Demo::LoadGlyph(*Client, operation->Glyph, *objects.GetObject(i));
    Module->RegisterAppObjects();
}

void StopCalculator() {
    delete Module;
    Module = nullptr;
    Client = nullptr;
}

} // namespace

TAVIK_UNIT(Calculator, StartCalculator, StopCalculator)
