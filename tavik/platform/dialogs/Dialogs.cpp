#include <tavik/platform/dialogs/Dialogs.h>

#include <cstdio>

namespace Tavik {

TDialogBackend::~TDialogBackend() = default;

namespace {

// Without a user interface every box becomes one line on standard error, and
// each question gets the answer that changes nothing.
class TStdErrBackend final : public TDialogBackend {
public:
    void ShowMessage(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    int MessageDlg(const std::string& text, TMsgDlgType, TMsgDlgButtons buttons, int) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        if (buttons & mbNo)
            return mrNo;
        if (buttons & mbCancel)
            return mrCancel;
        return mrOk;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const TOpenDialogRequest&, std::vector<std::string>&) override { return false; }
    void ShowException(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
};

TStdErrBackend StdErrBackend;
TDialogBackend* Current = nullptr;

} // namespace

TDialogBackend* SetDialogBackend(TDialogBackend* backend) {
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

void ShowException(const std::exception& error) noexcept {
    try {
        DialogBackend().ShowException(error.what());
    } catch (...) {
        std::fprintf(stderr, "%s\n", error.what());
    }
}

} // namespace Tavik
