// Example plug-in: answers the "Math." services for whoever calls them. It contributes
// nothing to the user interface: other packages (the calculator) and the host call it.
//
//     Math.Sqrt                      A      the exact entry of its Services
//     Math.Add, Math.Subtract,
//     Math.Multiply, Math.Divide,
//     Math.Power                     A, B   the pattern "Math.*"
//
// Arguments and the answer ("Result") travel in the Subject, a TStringList of Name=Value
// lines. Bad arguments raise an error that reaches the caller. The client and its services
// are declared in the package's form MATHMODULE (Math.tfm); the code binds a handler to each
// entry.

#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

double Operand(const Tavik::TStringList& args, const std::string& service, const char* name) {
    if (args.IndexOfName(name) < 0)
        throw Tavik::EConvertError(service + ": the argument " + name + " is missing");
    const std::string text = args.Values(name);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(value))
        throw Tavik::EConvertError(service + ": " + name + " is \"" + text + "\", not a number");
    return value;
}

std::string Format(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

void Answer(Tavik::TStringList& args, double result) {
    args.SetValue("Result", Format(result));
    args.SetValue("AnsweredBy", "Math");
}

void Sqrt(Tavik::TServiceCall& call) {
    const double a = Operand(call.Args, call.ServiceText, "A");
    if (a < 0)
        throw Tavik::Exception(call.ServiceText + ": " + Format(a) + " has no real square root");
    Answer(call.Args, std::sqrt(a));
}

// The operations of two operands, by the pattern "Math.*"; false for one it does not know.
bool TwoOperands(Tavik::TServiceCall& call) {
    const std::string& service = call.ServiceText;
    Tavik::TStringList parts;
    Tavik::TDynBPLBase::GetTokens(service, parts);
    if (parts.Count() != 2)
        return false; // "Math" alone: not one of ours
    const std::string& operation = parts[1];
    const auto two = [&](auto op) {
        return op(Operand(call.Args, service, "A"), Operand(call.Args, service, "B"));
    };
    double result = 0;
    if (operation == "Add")
        result = two([](double a, double b) { return a + b; });
    else if (operation == "Subtract")
        result = two([](double a, double b) { return a - b; });
    else if (operation == "Multiply")
        result = two([](double a, double b) { return a * b; });
    else if (operation == "Divide")
        result = two([&](double a, double b) {
            if (b == 0)
                throw Tavik::Exception(service + ": division by zero");
            return a / b;
        });
    else if (operation == "Power")
        result = two([](double a, double b) { return std::pow(a, b); });
    else
        return false; // an operation this package does not know: someone else may
    if (!std::isfinite(result))
        throw Tavik::Exception(service + ": the result is too large");
    Answer(call.Args, result);
    return true;
}

class TMathModule : public Tavik::TDataModule {
public:
    explicit TMathModule(TComponent* owner) : TDataModule(owner, "MATHMODULE") {
        Client("Math").OnService("Math.Sqrt", Sqrt).OnService("Math.*", TwoOperands);
    }
};

} // namespace

TAVIK_MODULE(Math, TMathModule)
