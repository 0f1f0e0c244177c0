// tavik-pkginfo [--check] [--resources] [--json] FILE...
// tavik-pkginfo --version
//
// For each package file prints, read from the file without loading it, one line per
// field, each named as --json names it (a list gives one line per item):
//
//   <file>
//     description: <text>
//     interfaceVersion: <n>
//     units: <name>                   one line per unit, in initialisation order
//     version: <major.minor.patch>    what the package declares, when it does: version,
//     vendor: / copyright: / license:   texts,
//     requires: <package>[>=<version>]  one line per required package
//     requiredLibraries: <library>    one line per DT_NEEDED entry, in order
//     resources: <name> <kind> <size> --resources: one line per record, size in bytes
//
// --check then checks what a load would refuse, without running any code of the package,
// one line per problem:
//
//     missing: <library>              a required library the loader would not find
//     incompatible: <reason>          an interface version the library refuses
//     undefined: <symbol>             a symbol the package takes that no library it needs
//                                     (directly or through them) defines
//     unsatisfied: <chain>; <reason>  a required package (or one they require) that is not
//                                     in the folder of the package requiring it, is of too
//                                     low a version, cannot be read, or requires itself
//     untrusted: <reason>             the file or a folder above it can be changed by others
//     check: nothing stops a load     instead of those lines when there are none
//     staysLoaded: <reason>           a warning: what will keep it in memory after its unload
//
// --json prints the same as one JSON array of objects, one per file (for scripts): file,
// description, interfaceVersion, version, vendor, copyright, license (null when not
// declared), requires [{name, minVersion}], units, requiredLibraries; with --check also
// missing, incompatible (null when none), undefined, unsatisfied, untrusted (null when
// none) and staysLoaded; with --resources resources [{name, kind, size}]; a file that
// cannot be read gives {file, error}. The output is UTF-8 throughout: a byte of a name or
// text that is not UTF-8 is written as \udcNN (NN the byte in hex).
//
// A file that is not a readable package gets one line "tavik-pkginfo: <reason>" on
// standard error. Exit status: 0 when every file was read (and, with --check, nothing
// stops its load), 1 otherwise, 2 for a usage error.

#include "tools/Printable_p.h"
#include "tools/pkginfo/LibrarySearch.h"
#include "tools/pkginfo/PackageCheck.h"
#include "tools/pkginfo/PackageJson.h"
#include <tavik/platform/packages/PackageLoader.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

namespace {

const char* const Usage = "usage: tavik-pkginfo [--check] [--resources] [--json] FILE...\n"
                          "       tavik-pkginfo --version\n";

const char* const Help =
    "Prints what each package file says about itself, read without loading it.\n"
    "\n"
    "  --check      also checks what a load would refuse, without running the package's code:\n"
    "               required libraries (missing:), the interface version (incompatible:),\n"
    "               symbols no needed library defines (undefined:), required packages\n"
    "               (unsatisfied:), the trust rule on the file and its folders (untrusted:);\n"
    "               one line per problem, exit status 1 when there is any\n"
    "  --resources  lists the records (resources:)\n"
    "  --json       prints one JSON array of objects, one per file, with the same names;\n"
    "               the output is always valid UTF-8: a byte that is not part of UTF-8 text\n"
    "               is written as \\udcNN, NN the byte in hex (80 to ff), which Python reads\n"
    "               back with errors=\"surrogateescape\"\n"
    "  --version    prints the tool's version\n"
    "\n"
    "Exit status: 0 when every file was read (and passed --check), 1 otherwise, 2 for a usage error.\n";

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
            answer.Check = TavikTools::CheckPackage(answer.Info, search);
            if (answer.Check.Refused())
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
            std::cout << Usage << "\n" << Help;
            return 0;
        } else if (options && arg == "--version") {
            std::cout << TavikTools::VersionText("tavik-pkginfo");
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
        std::cout << "  interfaceVersion: " << info.InterfaceVersion << "\n";
        for (const std::string& unit : info.Units)
            std::cout << "  units: " << Printable(unit) << "\n";
        TavikTools::PrintMetadata(std::cout, info);
        for (const std::string& library : info.RequiredLibraries)
            std::cout << "  requiredLibraries: " << Printable(library) << "\n";
        if (check) {
            const TavikTools::TCheckAnswers answers = TavikTools::CheckPackage(info, search);
            const auto lines = [](const char* field, const std::vector<std::string>& items) {
                for (const std::string& item : items)
                    std::cout << "  " << field << ": " << Printable(item) << "\n";
            };
            lines("missing", answers.Missing);
            if (!answers.Incompatible.empty())
                std::cout << "  incompatible: " << Printable(answers.Incompatible) << "\n";
            lines("undefined", answers.Undefined);
            lines("unsatisfied", answers.Unsatisfied);
            if (!answers.Untrusted.empty())
                std::cout << "  untrusted: " << Printable(answers.Untrusted) << "\n";
            // The check answers even when it found nothing wrong, so that it reads unlike the plain listing.
            if (answers.Refused())
                status = 1;
            else
                std::cout << "  check: nothing stops a load\n";
            lines("staysLoaded", answers.StaysLoaded);
        }
        if (resources)
            for (const Tavik::TPackageResource& r : info.Resources)
                std::cout << "  resources: " << Printable(r.Name) << " " << Tavik::ResourceKindName(r.Kind)
                          << " " << r.Size << "\n";
    }
    std::cout.flush();
    return status;
}
