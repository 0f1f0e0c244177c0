// The host of the trace test: loads one package through a server whose three package events
// are assigned, then unloads it. It writes nothing of its own to standard error, so what is
// there is the package trace.
#include <tavik/server/BPLServer.h>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::puts("usage: tavik-trace-child PACKAGE");
        return 2;
    }
    try {
        Tavik::TDynBPLServer server(nullptr);
        server.OnPackageLoaded = [](Tavik::TObject*, Tavik::PPackageRec) {};
        server.OnPackageUnLoad = [](Tavik::TObject*, Tavik::PPackageRec) {};
        server.OnPackageUnLoaded = [](Tavik::TObject*, Tavik::PPackageRec) {};
        server.UnloadCustomPackage(server.LoadCustomPackage(argv[1], "Traced"));
    } catch (const std::exception& e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}
