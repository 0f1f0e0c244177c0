// The host of the commands example: prints the app objects as they are announced, then runs
// every command and prints what changed.
//
//     commands-host PACKAGE

#include <tavik/core/AppObject.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/server/BPLServer.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The message boxes of the package, on standard output.
class TPrintingDialogs final : public Tavik::TDialogBackend {
public:
    void ShowMessage(const std::string& text) override { std::cout << "message: " << text << "\n"; }
    // Answers at once with mrOk, whichever buttons were offered, so package code that asks
    // something goes on without a user.
    int MessageDlg(const std::string& text, Tavik::TMsgDlgType, Tavik::TMsgDlgButtons, int) override {
        ShowMessage(text);
        return Tavik::mrOk;
    }
    // Returns false and leaves the caller's string as it was.
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool OpenFiles(const Tavik::TOpenDialogRequest&, std::vector<std::string>&) override { return false; }
    void ShowException(const std::string& message) override { std::cout << "error: " << message << "\n"; }
};

const char* TypeName(Tavik::TAppObjectType type) {
    return type == Tavik::otMenu ? "menu" : type == Tavik::otCommand ? "command" : "other";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: commands-host PACKAGE\n";
        return 2;
    }
    // Declared outside the try block so that it outlives the server: the backend is set by
    // address, and package code may still show messages while the server goes.
    TPrintingDialogs dialogs;
    Tavik::SetDialogBackend(&dialogs);
    try {
        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        // Set before the package is loaded, because a unit such as CodeMenu registers its app
        // objects while it starts, and those announcements would otherwise go unprinted.
        server->OnAppObjectNotification = [](Tavik::TObject*, Tavik::TAppObject* object,
                                             Tavik::TAppObjectNotification notification) {
            if (notification == Tavik::noRegister)
                std::cout << "registered " << TypeName(object->ObjectType()) << " " << object->ObjectID()
                          << ": '" << object->Caption() << "' in '" << object->MenuPath() << "', glyph "
                          << object->GetGlyph()->Width() << "x" << object->GetGlyph()->Height() << "\n";
            else if (notification == Tavik::noChanged)
                std::cout << "changed " << object->ObjectID() << ": '" << object->Caption() << "'\n";
            else if (notification == Tavik::noUnregister)
                std::cout << "withdrawn " << object->ObjectID() << "\n";
        };
        server->LoadCustomPackage(argv[1], "Packages");

        // Null asks for the first command, and each command found is then the starting point for
        // the next search, until null comes back. A command must therefore still exist after its
        // own Execute.
        for (Tavik::TAppObject* command = server->GetNextAppObject(nullptr, Tavik::otCommand, "");
             command != nullptr; command = server->GetNextAppObject(command, Tavik::otCommand, ""))
            command->Execute();
        // Unloaded here, while the handler is still set and the server alive, so that the
        // withdrawals are printed too.
        server->UnloadAllPackages();
    } catch (const Tavik::Exception& error) {
        std::cerr << "commands-host: " << error.Message << "\n";
        // A Tavik exception ends with status 1, wrong usage with 2.
        return 1;
    }
    Tavik::SetDialogBackend(nullptr);
    return 0;
}
