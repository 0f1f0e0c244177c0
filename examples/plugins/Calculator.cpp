// Example plug-in: a "Math" menu whose commands ask for numbers and call the Math
// services, which another package answers. The answer is shown in a message box and
// handed to the host's status bar through the host's own service "Host.Status".
//
// The menu and the commands are declared in the package's form CALCULATORMODULE
// (Calculator.tfm), each command bound by name to its handler, with its glyph, which is drawn
// at build time and put into the form. The form is all a host needs to show them: the package
// loads on first use, when one of its commands is executed.
//
// The texts it shows itself (the prompts, the answers that are not numbers) go through
// QCoreApplication::translate in the package's context, "Calculator", where its translation
// (Calculator_de.ts) has them as it has the texts of its form.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/dialogs/Dialogs.h>

#include <QCoreApplication>

#include <sstream>
#include <string>

namespace {

struct TOperation {
    const char* Handler; ///< the name the form binds a command's OnExecute to
    const char* Title;   ///< of the box that asks for the operands
    const char* Service;
    const char* Symbol; ///< between the operands; empty for one operand
    const char* Example;
};

constexpr TOperation Operations[] = {
    {"AddClick", QT_TRANSLATE_NOOP("Calculator", "Add"), "Math.Add", "+", "2 3"},
    {"MultiplyClick", QT_TRANSLATE_NOOP("Calculator", "Multiply"), "Math.Multiply", "\xC3\x97", "6 7"},
    {"DivideClick", QT_TRANSLATE_NOOP("Calculator", "Divide"), "Math.Divide", "/", "1 4"},
    {"SqrtClick", QT_TRANSLATE_NOOP("Calculator", "Square root"), "Math.Sqrt", "", "2"},
};

QString Tr(const char* text) {
    return QCoreApplication::translate("Calculator", text);
}

// Reads the operands the user typed; false when they are not as many numbers as needed.
bool ReadOperands(const std::string& input, int count, Tavik::TStringList& args) {
    std::istringstream in(input);
    for (int i = 0; i < count; ++i) {
        std::string word;
        if (!(in >> word))
            return false;
        args.SetValue(i == 0 ? "A" : "B", word);
    }
    std::string rest;
    return !(in >> rest);
}

void Calculate(Tavik::TDynBPLClient& client, const TOperation& operation) {
    const bool unary = operation.Symbol[0] == '\0';
    const int count = unary ? 1 : 2;
    std::string input = operation.Example;
    const QString prompt = unary ? Tr("A number:") : Tr("Two numbers, separated by a blank:");
    // The box is titled by the operation the user picked ("Divide"), not by the service's name.
    if (!Tavik::InputQuery(Tr(operation.Title).toStdString(), prompt.toStdString(), input))
        return;
    Tavik::TStringList args;
    if (!ReadOperands(input, count, args)) {
        const QString problem =
            unary ? Tr("\"%1\" is not one number for %2.") : Tr("\"%1\" is not two numbers for %2.");
        Tavik::ShowMessage(
            problem.arg(QString::fromStdString(input), QString::fromLatin1(operation.Service)).toStdString());
        return;
    }
    if (client.CallService(operation.Service, &args, false) == 0) {
        Tavik::ShowMessage((Tr("No loaded package answers %1.").arg(QString::fromLatin1(operation.Service)) +
                            QStringLiteral("\r\n") + Tr("Load the Math package in the Module List."))
                               .toStdString());
        return;
    }
    const std::string a = args.Values("A");
    const std::string expression =
        unary ? "sqrt(" + a + ")" : a + " " + operation.Symbol + " " + args.Values("B");
    const std::string answer = expression + " = " + args.Values("Result");
    Tavik::TStringList status;
    status.SetValue("Text", answer);
    client.CallService("Host.Status", &status, false);
    Tavik::ShowMessage(answer);
}

class TCalculatorModule : public Tavik::TDataModule {
public:
    explicit TCalculatorModule(TComponent* owner)
        : TDataModule(owner, "CALCULATORMODULE", CommandHandlers(this)), FClient(Client("Calculator")) {}

private:
    // The handlers the form binds the commands to, each calling its operation's service.
    static Tavik::TFormHandlers CommandHandlers(TCalculatorModule* module) {
        Tavik::TFormHandlers handlers;
        for (const TOperation& operation : Operations)
            handlers.Add(operation.Handler, Tavik::TNotifyEvent([module, &operation](Tavik::TObject*) {
                             Calculate(module->FClient, operation);
                         }));
        return handlers;
    }

    Tavik::TDynBPLClient& FClient;
};

} // namespace

TAVIK_MODULE(Calculator, TCalculatorModule)
