// A host: loads the package named on its command line, calls its service and unloads it.

#include <tavik/core/BPLBase.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/server/BPLServer.h>

#include <exception>
#include <iostream>
#include <memory>

// Exits with 2 on a wrong argument count and 1 on an exception. A call nobody handled is no error
// here: it shows only as "handled: 0", so the caller has to compare the output too.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: hello-host PACKAGE\n";
        return 2;
    }
    try {
        std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
        Tavik::PPackageRec package = server->LoadCustomPackage(argv[1], "");
        std::cout << "description: " << package->Description << "\n";
        std::cout << "clients: " << package->Clients->Count() << "\n";
        Tavik::TStringList reply;
        std::cout << "handled: " << server->CallService("Hello.Greet", &reply, false) << "\n";
        // No line break is added, because Text() already ends the reply's line with one.
        std::cout << "reply: " << reply.Text();
        // The record is read only before this call; afterwards just the global package count is
        // asked for.
        server->UnloadCustomPackage(package);
        std::cout << "packages left: " << Tavik::Packages->Count() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "hello-host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
