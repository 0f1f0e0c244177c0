// The host of the guide's first package: reads the package without loading it, loads it,
// calls its service, unloads it and checks that its file is no longer mapped.
//
//     greeter-host PACKAGE

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packagefiles/PackageRecords.h>
#include <tavik/server/BPLServer.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>

namespace {

// Whether the process maps the file `fileName` (by its name, as the dynamic loader lists it).
bool Mapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.ends_with("/" + Tavik::ExtractFileName(fileName)))
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: greeter-host PACKAGE\n";
        return 2;
    }
    const std::string file = Tavik::ExpandFileName(argv[1]);
    try {
        // No code of the package runs: its records are read from the file.
        const Tavik::TPackageInfo info = Tavik::ReadPackageInfo(file);
        std::cout << "description: " << info.Description << "\n";
        for (const std::string& unit : info.Units)
            std::cout << "unit: " << unit << "\n";
        for (const Tavik::TPackageResource& resource : info.Resources)
            std::cout << "record: " << resource.Name << " (" << Tavik::ResourceKindName(resource.Kind)
                      << ")\n";

        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        server->LoadCustomPackage(file, "Packages"); // the units initialise
        std::cout << "loaded: " << server->GetPackages()->Count() << " package\n";

        Tavik::TStringList args{"Name=World"};
        const int handled = server->CallService("Greeter.Hello", &args, false);
        std::cout << "Greeter.Hello handled by " << handled << " client:\n" << args.Text();
        std::cout << "Greeter.Bye handled by " << server->CallService("Greeter.Bye", &args, false)
                  << " client\n";

        server->UnloadCustomPackage(file); // the units finalise, the file is closed
        std::cout << "mapped after unloading: " << (Mapped(file) ? "yes" : "no") << "\n";
    } catch (const Tavik::Exception& error) {
        std::cerr << "greeter-host: " << error.Message << "\n";
        return 1;
    }
    return 0;
}
