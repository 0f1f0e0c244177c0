// A host that loads Geometry.bpl, which requires Algebra.bpl, and prints what got loaded;
// then a package whose requirement cannot be satisfied, the configuration file, the unloads
// and the folder's packages found without loading them. Works in a new temporary folder
// <dir>: the packages are copied into <dir>/plugins, the configuration is <dir>/host.ini.
//
//     requires-host ALGEBRA GEOMETRY PLOTTER

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packagefiles/PackageRecords.h>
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

// `text` with <dir> standing for the temporary folder.
std::string Shown(std::string text) {
    for (std::size_t at; (at = text.find(Folder)) != std::string::npos;)
        text.replace(at, Folder.size(), "<dir>");
    return text;
}

// One line per loaded package: its file, group, version, who required it and what it needs.
void PrintPackages(const Tavik::TDynBPLServer& server) {
    const Tavik::TList* packages = server.GetPackages();
    for (int i = 0; i < packages->Count(); ++i) {
        const auto* record = packages->Items<Tavik::TPackageRec>(i);
        std::cout << "  " << Tavik::ExtractFileName(record->FileName) << " in " << record->Group
                  << ", version " << record->Metadata.VersionText();
        if (!record->RequiredBy.empty())
            std::cout << ", required by " << Tavik::ExtractFileName(record->RequiredBy);
        for (const Tavik::TPackageRec* needed : record->Needs)
            std::cout << ", needs " << Tavik::ExtractFileName(needed->FileName);
        std::cout << "\n";
    }
}

const char* KindName(Tavik::TDiscoveredKind kind) {
    switch (kind) {
    case Tavik::dkPackage:
        return "package";
    case Tavik::dkOtherInterface:
        return "other interface";
    case Tavik::dkNotPackage:
        return "no package";
    }
    return "?";
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: requires-host ALGEBRA GEOMETRY PLOTTER\n";
        return 2;
    }
    char pattern[] = "/tmp/tavik-requires-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    Folder = pattern;
    const std::string plugins = Folder + "/plugins/";
    int status = 0;
    try {
        namespace fs = std::filesystem;
        fs::create_directories(plugins);
        for (int i = 1; i < argc; ++i)
            fs::copy_file(argv[i], plugins + Tavik::ExtractFileName(argv[i]));
        std::ofstream(plugins + "Notes.bpl") << "not a package\n";

        const Tavik::TPackageMetadata algebra = Tavik::ReadPackageInfo(plugins + "Algebra.bpl").Metadata;
        std::cout << "Algebra.bpl: version " << algebra.VersionText() << ", vendor " << algebra.Vendor << ", "
                  << algebra.Copyright << ", licence " << algebra.License << "\n";
        for (const Tavik::TPackageRequirement& requirement :
             Tavik::ReadPackageInfo(plugins + "Geometry.bpl").Metadata.Requires)
            std::cout << "Geometry.bpl requires " << requirement.Text << "\n";

        auto server = std::make_unique<Tavik::TDynBPLServer>(nullptr);
        server->SetIniFileName(Folder + "/host.ini");
        server->Groups.Add("Shapes");
        server->LoadCustomPackage(plugins + "Geometry.bpl", "Shapes"); // Algebra.bpl first
        std::cout << "loaded:\n";
        PrintPackages(*server);

        try {
            server->LoadCustomPackage(plugins + "Plotter.bpl", "Shapes");
        } catch (const Tavik::EPackageError& error) {
            std::cout << "refused: " << Shown(error.Message) << "\n";
        }

        server->SaveToIniFile(); // lists Geometry.bpl only: Algebra.bpl comes with it
        std::ifstream ini(server->IniFileName());
        std::stringstream text;
        text << ini.rdbuf();
        std::cout << "host.ini:\n" << Shown(text.str());

        Tavik::PPackageRec algebraRecord = server->GetPackage(plugins + "Algebra.bpl");
        try {
            server->UnloadCustomPackage(algebraRecord); // dpRefuse: Geometry.bpl needs it
        } catch (const Tavik::EPackageError& error) {
            std::cout << "refused: " << Shown(error.Message) << "\n";
        }
        server->UnloadCustomPackage(algebraRecord, Tavik::dpUnloadFirst); // Geometry.bpl goes first
        std::cout << "packages left: " << server->GetPackages()->Count() << "\n";

        std::size_t filesRead = 0;
        for (const Tavik::TDiscoveredPackage& found :
             Tavik::ListPackageFolder(plugins, server->PackageCacheFileName(), &filesRead)) {
            std::cout << "  " << Tavik::ExtractFileName(found.FileName) << ": " << KindName(found.Kind)
                      << ", "
                      << (found.Kind == Tavik::dkPackage ? found.Info.Description : Shown(found.Reason))
                      << "\n";
        }
        std::cout << "files read: " << filesRead << "\n";
        Tavik::ListPackageFolder(plugins, server->PackageCacheFileName(), &filesRead); // from the cache
        std::cout << "files read again: " << filesRead << "\n";
        std::cout << "cache: " << Shown(server->PackageCacheFileName()) << "\n";
    } catch (const Tavik::Exception& error) {
        std::cerr << "requires-host: " << error.Message << "\n";
        status = 1;
    }
    std::filesystem::remove_all(Folder);
    return status;
}
