// tavik-pkginfo [--check] [--resources] [--json] FILE...
//
// For each package file prints, read from the file without loading it:
//
//   <file>
//     description: <text>
//     interface version: <n>
//     unit: <name>                    one line per unit, in initialisation order
//     version: <major.minor.patch>    what the package declares, when it does: version,
//     vendor: / copyright: / license:   texts,
//     needs: <package>[>=<version>]   one line per required package
//     requires: <library>             one line per DT_NEEDED entry, in order
//     missing: <library>              --check: a required library the loader would not find
//     check: all required libraries found
//                                     --check: instead of the missing lines when there are none
//     incompatible: <reason>          --check: an interface version the library refuses
//     stays loaded: <reason>          --check: what will keep it in memory after its unload
//     resource: <name> <kind> <size>  --resources: one line per record, size in bytes
//
// --json prints the same as one JSON array of objects, one per file (for scripts): file,
// description, interfaceVersion, version, vendor, copyright, license (null when not
// declared), requires [{name, minVersion}], units, requiredLibraries; with --check also
// missing and incompatible, with --resources resources [{name, kind, size}]; a file that
// cannot be read gives {file, error}.
//
// A file that is not a readable package gets one line "tavik-pkginfo: <reason>" on
// standard error. Exit status: 0 when every file was read (and, with --check, would
// load), 1 otherwise, 2 for a usage error.

#include "tools/Printable_p.h"
#include "tools/pkginfo/LibrarySearch.h"
#include "tools/pkginfo/PackageJson.h"
#include <tavik/platform/packages/ModuleLeftovers.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage = "usage: tavik-pkginfo [--check] [--resources] [--json] FILE...\n";

using TavikTools::Printable;

// --json: the answers of every file, printed together once all are known.
int PrintAsJson(const std::vector<std::string>& files, bool check, bool resources,
                const TavikTools::TLibrarySearch& search) {
    int status = 0;
    std::vector<TavikTools::TJsonFile> answers;
    for (const std::string& file : files) {
        TavikTools::TJsonFile& answer = answers.emplace_back();
        answer.File = file;
        try {
            answer.Info = Tavik::ReadPackageInfo(file);
            answer.Read = true;
        } catch (const Tavik::EPackageError& e) {
            std::cerr << "tavik-pkginfo: " << Printable(e.Message) << "\n";
            answer.Error = e.Message;
            status = 1;
            continue;
        }
        answer.Resources = resources;
        if (check) {
            answer.Checked = true;
            for (const std::string& library : answer.Info.RequiredLibraries)
                if (search.Find(library, answer.Info).empty())
                    answer.Missing.push_back(library);
            if (answer.Info.InterfaceVersion != Tavik::LibraryInterfaceVersion())
                answer.Incompatible =
                    "built for interface version " + std::to_string(answer.Info.InterfaceVersion) +
                    ", this library is version " + std::to_string(Tavik::LibraryInterfaceVersion());
            if (!answer.Missing.empty() || !answer.Incompatible.empty())
                status = 1;
        }
    }
    TavikTools::PrintJson(std::cout, answers);
    std::cout.flush();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    bool check = false;
    bool resources = false;
    bool json = false;
    std::vector<std::string> files;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--check") {
            check = true;
        } else if (options && arg == "--resources") {
            resources = true;
        } else if (options && arg == "--json") {
            json = true;
        } else if (options && (arg == "--help" || arg == "-h")) {
            std::cout << Usage;
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "tavik-pkginfo: unknown option " << arg << "\n" << Usage;
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::cerr << Usage;
        return 2;
    }

    int status = 0;
    const TavikTools::TLibrarySearch search;
    if (json)
        return PrintAsJson(files, check, resources, search);
    for (const std::string& file : files) {
        Tavik::TPackageInfo info;
        try {
            info = Tavik::ReadPackageInfo(file);
        } catch (const Tavik::EPackageError& e) {
            std::cout.flush();
            std::cerr << "tavik-pkginfo: " << Printable(e.Message) << "\n";
            std::cerr.flush();
            status = 1;
            continue;
        }
        std::cout << Printable(file) << "\n";
        std::cout << "  description: " << Printable(info.Description) << "\n";
        std::cout << "  interface version: " << info.InterfaceVersion << "\n";
        for (const std::string& unit : info.Units)
            std::cout << "  unit: " << Printable(unit) << "\n";
        TavikTools::PrintMetadata(std::cout, info);
        for (const std::string& library : info.RequiredLibraries)
            std::cout << "  requires: " << Printable(library) << "\n";
        if (check) {
            bool allFound = true;
            for (const std::string& library : info.RequiredLibraries)
                if (search.Find(library, info).empty()) {
                    std::cout << "  missing: " << Printable(library) << "\n";
                    allFound = false;
                    status = 1;
                }
            // The check answers even when it found nothing wrong, so that it reads unlike the plain listing.
            if (allFound)
                std::cout << "  check: all required libraries found\n";
            if (info.InterfaceVersion != Tavik::LibraryInterfaceVersion()) {
                std::cout << "  incompatible: built for interface version " << info.InterfaceVersion
                          << ", this library is version " << Tavik::LibraryInterfaceVersion() << "\n";
                status = 1;
            }
            try {
                for (const std::string& blocker :
                     Tavik::DescribeUnloadBlockers(Tavik::ReadUnloadBlockers(file)))
                    std::cout << "  stays loaded: " << Printable(blocker) << "\n";
            } catch (const Tavik::EPackageError& e) {
                std::cout << "  stays loaded: cannot tell: " << Printable(e.Message) << "\n";
            }
        }
        if (resources)
            for (const Tavik::TPackageResource& r : info.Resources)
                std::cout << "  resource: " << Printable(r.Name) << " " << Tavik::ResourceKindName(r.Kind)
                          << " " << r.Size << "\n";
    }
    std::cout.flush();
    return status;
}
