/*
 * Sends the message boxes, input box and error reports of the program to one current backend, and
 * lays out load failures as plain text. The free functions ask DialogBackend() at each call, so a
 * newly installed backend takes effect at once; with none installed, output goes to standard
 * error. Only a plain pointer to the backend is kept, so it must live until another one is
 * installed.
 */
#include <tavik/platform/dialogs/Dialogs.h>

#include <cstdio>

namespace Tavik {

TDialogBackend::~TDialogBackend() = default;

bool TDialogBackend::ShowLoadFailures(const TLoadFailureSummary& summary) {
    ShowException(LoadFailureText(summary));
    return false;
}

std::string LoadFailureText(const TLoadFailureSummary& summary) {
    const std::size_t count = summary.Failures.size();
    // A summary that holds nothing but guard problems still opens with this line, then with a
    // count of 0.
    std::string text = count == 1 ? std::string("1 package of the configuration was not loaded:")
                                  : std::to_string(count) + " packages of the configuration were not loaded:";
    // A reason of several lines (a chain of requirements) stays readable under its package.
    const auto indented = [&text](const std::string& lines) {
        text += "\n    ";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Drops the '\r' of a "\r\n" pair so that the pair makes one break; a lone '\r' still
            // makes one below.
            if (lines[i] == '\r' && i + 1 < lines.size() && lines[i + 1] == '\n')
                continue;
            if (lines[i] == '\r' || lines[i] == '\n')
                text += "\n    ";
            else
                text += lines[i];
        }
    };
    for (const TLoadFailure& failure : summary.Failures) {
        text += "\n  " + failure.FileName + " (group " + failure.Group + "):";
        indented(failure.Reason);
    }
    if (!summary.GuardProblems.empty()) {
        text += "\nThe start-up guard did not watch this start:";
        for (const std::string& problem : summary.GuardProblems)
            indented(problem);
    }
    return text;
}

namespace {

// Without a user interface every box becomes one line on standard error, and
// each question gets the answer that changes nothing.
class TStdErrBackend final : public TDialogBackend {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, int) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        // The order decides when several buttons are offered: Yes, No and Cancel together answer
        // mrNo, OK and Cancel answer mrCancel.
        if (buttons & mbNo)
            return mrNo;
        if (buttons & mbCancel)
            return mrCancel;
        return mrOk;
    }
    // False means cancelled, and the caller's value is left untouched.
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const TOpenDialogRequest&, std::vector<std::string>&) override { return false; }
    void ShowException(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
};

TStdErrBackend StdErrBackend;
TDialogBackend* Current = nullptr;

} // namespace

TDialogBackend* SetDialogBackend(TDialogBackend* backend) {
    // The result is never null, even when the default was in use, so a caller can pass it back
    // later to restore the earlier state.
    TDialogBackend* previous = Current ? Current : &StdErrBackend;
    Current = backend;
    return previous;
}

TDialogBackend& DialogBackend() {
    return Current ? *Current : StdErrBackend;
}

void ShowMessage(const std::string& text) {
    DialogBackend().ShowMessage(text);
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext) {
    return DialogBackend().MessageDlg(text, type, buttons, helpContext);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    return DialogBackend().InputQuery(caption, prompt, value);
}

bool ShowLoadFailures(const TLoadFailureSummary& summary) {
    return DialogBackend().ShowLoadFailures(summary);
}

void ShowException(const std::exception& error) noexcept {
    // An exception leaving a noexcept function ends the program, so a backend that throws is
    // caught here and the original error is written to standard error instead.
    try {
        DialogBackend().ShowException(error.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

} // namespace Tavik
