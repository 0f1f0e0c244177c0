// Saves the configuration of a host that has loaded the guide's first package, once per path
// save type, and loads it again. Works in a new temporary folder <dir>:
//
//     <dir>/app/host                  the host's executable name (Application.SetExeName)
//     <dir>/app/plugins/Greeter.bpl   the package
//     <dir>/config/host.ini           the configuration file
//
//     config-host PACKAGE

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string Folder; // <dir>

// The configuration file, with <dir> standing for the temporary folder.
void PrintIni(const std::string& fileName) {
    std::ifstream in(fileName);
    std::stringstream text;
    text << in.rdbuf();
    std::string content = text.str();
    for (std::size_t at; (at = content.find(Folder)) != std::string::npos;)
        content.replace(at, Folder.size(), "<dir>");
    std::cout << content;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: config-host PACKAGE\n";
        return 2;
    }
    char pattern[] = "/tmp/tavik-config-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    Folder = pattern;
    int status = 0;
    try {
        namespace fs = std::filesystem;
        fs::create_directories(Folder + "/app/plugins");
        fs::create_directories(Folder + "/config");
        fs::copy_file(argv[1], Folder + "/app/plugins/Greeter.bpl");
        Tavik::Application.SetExeName(Folder + "/app/host");

        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        server->SetIniFileName(Folder + "/config/host.ini");
        server->LoadCustomPackage(Folder + "/app/plugins/Greeter.bpl", "Tools");
        server->Groups.Add("Tools");
        for (const Tavik::TPathSaveType type :
             {Tavik::stFix, Tavik::stRelativeToApp, Tavik::stRelativeToIni}) {
            server->SetPathSaveType(type);
            server->SaveToIniFile();
            std::cout << "--- PathSaveType " << static_cast<int>(type) << ":\n";
            PrintIni(server->IniFileName());
        }

        server->UnloadAllPackages();
        server->LoadFromIniFile(); // paths relative to the file's folder, as saved last
        const Tavik::PPackageRec record = server->GetPackage(Folder + "/app/plugins/Greeter.bpl");
        std::cout << "--- loaded again: " << (record != nullptr ? record->Group : "nothing") << "\n";
    } catch (const std::exception& error) {
        std::cerr << "config-host: " << error.what() << "\n";
        status = 1;
    }
    std::filesystem::remove_all(Folder);
    return status;
}
