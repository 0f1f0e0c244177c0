// Example plug-in: a "Math" menu whose commands ask for numbers and call the Math
// services, which another package answers. The answer is shown in a message box and
// handed to the host's status bar through the host's own service "Host.Status".

#include "core/AppObject.h"
#include "core/BPLClient.h"
#include "examples/common/PluginSupport.h"
#include "examples/common/ServiceArgs.h"
#include "platform/Dialogs.h"
#include "platform/Package.h"

#include <sstream>
#include <string>

namespace {

Tavik::TComponent* Module = nullptr;
Tavik::TDynBPLClient* Client = nullptr;

struct TOperation {
    const char* Caption;
    const char* Service;
    const char* Symbol; ///< between the operands; empty for one operand
    const char* Glyph;  ///< bitmap resource of this package; nullptr for none
    const char* Example;
};

constexpr TOperation Operations[] = {
    {"&Add...", "Math.Add", "+", "ADD", "2 3"},
    {"&Multiply...", "Math.Multiply", "\xC3\x97", "MULTIPLY", "6 7"},
    {"&Divide...", "Math.Divide", "/", nullptr, "1 4"},
    {"Square &root...", "Math.Sqrt", "", "SQRT", "2"},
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
    if (!Tavik::InputQuery(operation.Service, prompt, input))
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

void StartCalculator() {
    Module = new Tavik::TComponent(nullptr);
    Client = new Tavik::TDynBPLClient(Module);
    Client->SetName("Calculator");
    Client->SetCaption("Calculator");

    Tavik::TAppObject* menu = Client->AppObjects()->Add();
    menu->SetAppObjectType(Tavik::otMenu);
    menu->SetMenuPath("Math");
    menu->SetCaption("&Math");
    for (const TOperation& operation : Operations) {
        Tavik::TAppObject* command = Client->AppObjects()->Add();
        command->SetAppObjectType(Tavik::otCommand);
        command->SetMenuPath("Math");
        command->SetCaption(operation.Caption);
        command->SetText(std::string("Calls the service ") + operation.Service);
        command->SetCategory("Math");
        if (operation.Glyph != nullptr)
            Tavik::Demo::LoadGlyph(*Client, operation.Glyph, *command);
        command->OnExecute = [&operation](Tavik::TObject*) { Calculate(operation); };
    }
    Client->AppObjects()->RegisterObjects();
}

void StopCalculator() {
    delete Module;
    Module = nullptr;
    Client = nullptr;
}

} // namespace

TAVIK_UNIT(Calculator, StartCalculator, StopCalculator)
