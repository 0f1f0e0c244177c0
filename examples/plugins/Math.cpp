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
// are declared in the package's form MATHMODULE (Math.tfm); the code supplies the answer.

#include "examples/common/ServiceArgs.h"
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/packages/PackageUnits.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

Tavik::TDataModule* Module = nullptr;

double Operand(const Tavik::TStringList& args, const std::string& service, const char* name) {
    if (Tavik::Demo::IndexOfArg(args, name) < 0)
        throw Tavik::EConvertError(service + ": the argument " + name + " is missing");
    const std::string text = Tavik::Demo::ArgValue(args, name);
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

void Answer(Tavik::TObject*, const std::string& service, std::int32_t, Tavik::TObject* subject,
            bool& handled) {
    Tavik::TStringList parts;
    Tavik::TDynBPLBase::GetTokens(service, parts);
    if (parts.Count() != 2)
        return; // "Math" alone, or "Math.A.B": not one of ours
    Tavik::TStringList* args = Tavik::Demo::ArgsOf(subject);
    if (args == nullptr)
        throw Tavik::EConvertError(service + " needs its arguments as a string list of Name=Value lines");

    const std::string& operation = parts[1];
    double result = 0;
    if (Tavik::AnsiSameText(operation, "Sqrt")) {
        const double a = Operand(*args, service, "A");
        if (a < 0)
            throw Tavik::Exception(service + ": " + Format(a) + " has no real square root");
        result = std::sqrt(a);
    } else {
        const auto two = [&](auto op) {
            return op(Operand(*args, service, "A"), Operand(*args, service, "B"));
        };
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
            return; // an operation this package does not know: someone else may
        if (!std::isfinite(result))
            throw Tavik::Exception(service + ": the result is too large");
    }
    Tavik::Demo::SetArg(*args, "Result", Format(result));
    Tavik::Demo::SetArg(*args, "AnsweredBy", "Math");
    handled = true;
}

void StartMath() {
    Module = Tavik::CreateDataModule<Tavik::TDataModule>(
        nullptr, "MATHMODULE", Tavik::TFormHandlers().Add("Answer", Tavik::TServiceCallEvent(Answer)));
}

void StopMath() {
    delete Module;
    Module = nullptr;
}

} // namespace

TAVIK_UNIT(Math, StartMath, StopMath)
