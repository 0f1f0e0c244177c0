// tavik-pkginfo [--check] [--resources] [--json] FILE...
// tavik-pkginfo --declared [--json] FILE...
// tavik-pkginfo --compare-declared [--json] FILE...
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
//     requires: <package>[>=<version>]  one line per required package,
//     activation: on-demand             when it is to load on first use
//     requiredLibraries: <library>    one line per DT_NEEDED entry, in order
//     client: <name>                  what it declares: each client, with
//       services: <pattern>             one line per Services entry and
//       appObject <index>: <class>      each app object with
//         <property>: <value>             one line per declared property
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
// --declared prints only the file, its activation (activation: at-start or on-demand) and
// its declarations (client: ... as above).
//
// --compare-declared loads each package in a child process (this program, with a
// QApplication on Qt's offscreen platform, which it sets for the child alone; the child is
// run as tavik-pkginfo --registered FILE) and prints one line per difference between what
// the package declares and what its clients register:
//
//     differs: <what>                 a client, service or app object (by index) declared
//                                     and not registered or the other way round, or a
//                                     property of an app object whose values differ
//     compare: it registers what it declares   instead when there is none
//
// --json prints the same as one JSON array of objects, one per file (for scripts): file,
// description, interfaceVersion, version, vendor, copyright, license (null when not
// declared), requires [{name, minVersion}], units, requiredLibraries, activation,
// declarations [{name, services, appObjects [{index, class, properties {name: value}}]}];
// with --check also missing, incompatible (null when none), undefined, unsatisfied,
// untrusted (null when none) and staysLoaded; with --resources resources [{name, kind,
// size}]; with --declared only file, activation and declarations; with --compare-declared
// file and differences [text]; a file that cannot be read gives {file, error}. The output
// is UTF-8 throughout: a byte of a name or text that is not UTF-8 is written as \udcNN (NN
// the byte in hex).
//
// A file that is not a readable package gets one line "tavik-pkginfo: <reason>" on
// standard error. Exit status: 0 when every file was read (and, with --check, nothing
// stops its load; with --compare-declared, no difference was found), 1 otherwise, 2 for a
// usage error.

#include "tools/Printable_p.h"
#include "tools/pkginfo/Declared.h"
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
                          "       tavik-pkginfo --declared [--json] FILE...\n"
                          "       tavik-pkginfo --compare-declared [--json] FILE...\n"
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
    "  --declared   prints only the activation and what the package declares: its clients,\n"
    "               their services and app objects (client:, services:, appObject)\n"
    "  --compare-declared\n"
    "               loads the package in a child process (Qt's offscreen platform) and prints\n"
    "               each difference between what it declares and what its clients register\n"
    "               (differs:), exit status 1 when there is any\n"
    "  --json       prints one JSON array of objects, one per file, with the same names;\n"
    "               the output is always valid UTF-8: a byte that is not part of UTF-8 text\n"
    "               is written as \\udcNN, NN the byte in hex (80 to ff), which Python reads\n"
    "               back with errors=\"surrogateescape\"\n"
    "  --version    prints the tool's version\n"
    "\n"
    "Exit status: 0 when every file was read (and passed --check or --compare-declared), 1 otherwise,\n"
    "2 for a usage error.\n";

using TavikTools::Printable;

// --json: the answers of every file, printed together once all are known.
// What --declared and --compare-declared ask of each file.
enum TMode { mdInfo, mdDeclared, mdCompare };

int PrintAsJson(const std::vector<std::string>& files, bool check, bool resources, TMode mode,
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
        answer.DeclaredOnly = mode == mdDeclared;
        if (mode == mdCompare) {
            answer.Compared = true;
            answer.Differences = TavikTools::CompareDeclared(answer.Info);
            if (!answer.Differences.empty())
                status = 1;
        }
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
    TMode mode = mdInfo;
    std::vector<std::string> files;
    // The child of --compare-declared.
    if (argc == 3 && std::string(argv[1]) == "--registered")
        return TavikTools::ListRegistered(argc, argv, argv[2]);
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
        } else if (options && arg == "--declared") {
            mode = mdDeclared;
        } else if (options && arg == "--compare-declared") {
            mode = mdCompare;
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
    if (files.empty() || (mode != mdInfo && (check || resources))) {
        std::cerr << Usage;
        return 2;
    }

    int status = 0;
    const TavikTools::TLibrarySearch search;
    if (json)
        return PrintAsJson(files, check, resources, mode, search);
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
        if (mode == mdDeclared) {
            std::cout << "  activation: " << TavikTools::ActivationName(info.Metadata.Activation) << "\n";
            TavikTools::PrintDeclarations(std::cout, info.Declarations);
            continue;
        }
        if (mode == mdCompare) {
            // What the child process writes on standard error comes before these lines.
            std::cout.flush();
            const std::vector<std::string> differences = TavikTools::CompareDeclared(info);
            for (const std::string& difference : differences)
                std::cout << "  differs: " << difference << "\n";
            if (differences.empty())
                std::cout << "  compare: it registers what it declares\n";
            else
                status = 1;
            continue;
        }
        std::cout << "  description: " << Printable(info.Description) << "\n";
        std::cout << "  interfaceVersion: " << info.InterfaceVersion << "\n";
        for (const std::string& unit : info.Units)
            std::cout << "  units: " << Printable(unit) << "\n";
        TavikTools::PrintMetadata(std::cout, info);
        for (const std::string& library : info.RequiredLibraries)
            std::cout << "  requiredLibraries: " << Printable(library) << "\n";
        TavikTools::PrintDeclarations(std::cout, info.Declarations);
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
