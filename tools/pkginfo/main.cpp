// tavik-pkginfo [--check] [--resources] FILE...
//
// For each package file prints, read from the file without loading it:
//
//   <file>
//     description: <text>
//     interface version: <n>
//     unit: <name>                    one line per unit, in initialisation order
//     requires: <library>             one line per DT_NEEDED entry, in order
//     missing: <library>              --check: a required library the loader would not find
//     check: all required libraries found
//                                     --check: instead of the missing lines when there are none
//     incompatible: <reason>          --check: an interface version the library refuses
//     resource: <name> <kind> <size>  --resources: one line per record, size in bytes
//
// A file that is not a readable package gets one line "tavik-pkginfo: <reason>" on
// standard error. Exit status: 0 when every file was read (and, with --check, would
// load), 1 otherwise, 2 for a usage error.

#include "tools/Printable_p.h"
#include "tools/pkginfo/LibrarySearch.h"
#include <tavik/platform/packages/PackageLoader.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage = "usage: tavik-pkginfo [--check] [--resources] FILE...\n";

using TavikTools::Printable;

} // namespace

int main(int argc, char** argv) {
    bool check = false;
    bool resources = false;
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
        }
        if (resources)
            for (const Tavik::TPackageResource& r : info.Resources)
                std::cout << "  resource: " << Printable(r.Name) << " " << Tavik::ResourceKindName(r.Kind)
                          << " " << r.Size << "\n";
    }
    std::cout.flush();
    return status;
}
