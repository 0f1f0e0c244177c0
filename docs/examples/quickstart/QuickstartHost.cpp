// The quick start's host: loads the plug-in Notes through the server, runs its menu command
// and calls its service. Exits with 0 when the plug-in answers as the guide says.
#include <tavik/core/AppObject.h>
#include <tavik/server/BPLServer.h>

#include <iostream>

int main() {
    try {
        Tavik::TDynBPLServer server(nullptr);
        server.LoadCustomPackage(NOTES_PACKAGE, "Plug-ins");

        // The plug-in's command, as a host finds it to build its menu.
        Tavik::TAppObject* command = server.GetNextAppObject(nullptr, Tavik::otCommand, "");
        if (command == nullptr || command->MenuPath() != "Notes" || command->GetGlyph()->Empty()) {
            std::cerr << "the plug-in's command is missing or has no glyph\n";
            return 1;
        }
        command->Execute();
        command->Execute();

        Tavik::TStringList args;
        const int answered = server.CallService("Notes.Count", &args, false);
        std::cout << "Notes.Count: " << args.Values("Result") << "\n";
        return answered == 1 && args.Values("Result") == "2" ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "quickstart: " << e.what() << "\n";
        return 1;
    }
}
