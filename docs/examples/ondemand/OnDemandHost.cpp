// Reads what the on-demand Notes declares, without running any of its code, as a host does
// to show its command before the package loads; then loads it and runs the command.
#include <tavik/core/AppObject.h>
#include <tavik/platform/packagefiles/PackageRecords.h>
#include <tavik/server/BPLServer.h>

#include <iostream>

int main() {
    try {
        const Tavik::TPackageInfo info = Tavik::ReadPackageInfo(NOTES_PACKAGE);
        std::cout << "loads on first use: " << (info.Metadata.Activation == Tavik::paOnDemand ? "yes" : "no")
                  << "\n";
        for (const Tavik::TDeclaredClient& client : info.Declarations.Clients) {
            for (const std::string& service : client.Services)
                std::cout << client.Name << " answers " << service << "\n";
            for (const Tavik::TDeclaredAppObject& object : client.AppObjects)
                for (const auto& [name, value] : object.Properties)
                    std::cout << client.Name << " app object " << object.Index << ": " << name << " = "
                              << value << "\n";
        }

        Tavik::TDynBPLServer server(nullptr);
        server.LoadCustomPackage(NOTES_PACKAGE, "Plug-ins");
        Tavik::TAppObject* command = server.GetNextAppObject(nullptr, Tavik::otCommand, "");
        command->Execute();
        Tavik::TStringList args;
        server.CallService("Notes.Count", &args, false);
        std::cout << "loaded, ran " << command->Caption() << ": Notes.Count = " << args.Values("Result")
                  << "\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "ondemand-host: " << e.what() << "\n";
        return 1;
    }
}
