// tavik-pkginfo run on real packages; its output must match the golden files.

#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <vector>

using TavikTest::FixturePath;
using TavikTest::ReadFile;
using TavikTest::TTempFolder;
using TavikTest::WriteFile;

namespace {

using TavikTest::PrintTo;

// Runs the package information tool through a shell and compares its status and its output, both
// streams in one text, with golden files or with pieces of text. The tool runs inside the folder
// of the packages, either the fixtures' or a temporary one laid out by the test, so that it is
// given, and prints, short names. Parts of the output that depend on the machine are filtered out
// first (WithoutToolchainLibraries, WithoutQtNotes) or avoided by searching for the other parts.
// Cases for --check build a folder in which one thing is present, missing or wrong, then look for
// the line that tells it.
const std::string Tool = TAVIK_PKGINFO;
const std::string GoldenDir = std::string(TAVIK_SOURCE_DIR) + "/tests/tools/golden/";

struct TRun {
    std::string Output; ///< standard output and standard error, interleaved
    // Stays -1 when the pipe cannot be opened, and is -1 too when the shell was ended by a signal,
    // so it matches no exit status.
    int Status = -1;
};

// `limit`, when set, is the seconds after which `timeout` ends the tool (status 124).
TRun RunTool(const std::string& folder, const std::string& environment, const std::string& arguments,
             int limit = 0) {
    // The launcher stands between env and the tool, so that the variables are set for both; a
    // limit of 20 gives "timeout 20 ".
    const std::string launcher = limit > 0 ? "timeout " + std::to_string(limit) + " " : "";
    // The folder and the tool are quoted, so their paths may hold spaces but no single quote. The
    // environment and the arguments are not, so that the shell splits them into words; a caller
    // has to quote a name with special characters itself. When the cd fails the tool is not run,
    // and the status is that of the cd.
    const std::string command = "cd '" + folder + "' && env " + environment + " " + launcher + "'" + Tool +
                                "' " + arguments + " 2>&1";
    TRun run;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[4096];
    std::size_t n;
    // The pipe is read to its end before pclose waits for the command: a tool with more output
    // than the pipe holds would otherwise be stuck writing. Appending by length keeps zero bytes.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.Output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Which runtime libraries of the toolchain a package needs depends on the compiler,
// its --as-needed default and the sanitizers; the goldens list the project's own, with
// the library's name as the default build has it (the Qt 5 build's differs).
std::string WithoutToolchainLibraries(std::string output) {
    const std::string built = TAVIK_LIBRARY_SONAME;
    const std::string golden = "libtavik.so.1";
    // Nothing is replaced when the build already has the golden name. Otherwise each search goes
    // on behind the name just put in, so the new text is not searched again.
    for (std::size_t at = output.find(built); built != golden && at != std::string::npos;
         at = output.find(built, at + golden.size()))
        output.replace(at, built.size(), golden);
    // These are beginnings of names, which leaves their versions open: "libc.so" also drops
    // libc.so.6, and "ld-linux" drops the loader whatever the processor in its name.
    static const char* const runtime[] = {"libc.so",    "libm.so",     "libgcc_s.so", "libstdc++.so",
                                          "libasan.so", "libubsan.so", "ld-linux"};
    std::istringstream in(output);
    std::string line, kept;
    // Only lines of required libraries are dropped, so a toolchain library named in another line,
    // such as a missing one, stays. The kept lines each end in a newline, even if the last one of
    // the output had none.
    while (std::getline(in, line)) {
        bool drop = false;
        for (const char* lib : runtime)
            drop = drop || line.rfind(std::string("  requiredLibraries: ") + lib, 0) == 0;
        if (!drop)
            kept += line + "\n";
    }
    return kept;
}

struct TToolCase {
    const char* Name;
    const char* Arguments;
    int Status;
    const char* Golden;
};

// The golden files hold the error messages as well, since both streams are captured together.
// Status 2 goes with a command line that is refused, here one without a file or with an unknown
// option; a file that cannot be read gives 1, and the remaining files are still listed.
const TToolCase ToolCases[] = {
    {"Default", "platform_two_units.bpl platform_resources.bpl", 0, "pkginfo_default.txt"},
    {"Resources", "--resources platform_resources.bpl platform_two_units.bpl", 0, "pkginfo_resources.txt"},
    {"Check", "--check platform_two_units.bpl platform_missing_library.bpl platform_other_version.bpl", 1,
     "pkginfo_check.txt"},
    {"CheckUnload", "--check leftover_unique.bpl leftover_pinned.bpl", 0, "pkginfo_check_unload.txt"},
    {"Errors", "no_such_file.bpl platform_no_entry_points.bpl platform_two_units.bpl", 1,
     "pkginfo_errors.txt"},
    {"NoFiles", "", 2, "pkginfo_usage.txt"},
    {"UnknownOption", "--verbose platform_two_units.bpl", 2, "pkginfo_unknown_option.txt"},
    {"Metadata", "--resources deps_leaf14.bpl deps_reports.bpl deps_plain.bpl", 0, "pkginfo_metadata.txt"},
    {"NotesAlignedTo8", "--check platform_cet_notes.bpl", 0, "pkginfo_cet_notes.txt"},
    {"Declared", "--declared decl_form.bpl decl_code.bpl decl_damaged.bpl", 1, "pkginfo_declared.txt"},
};

class PkgInfoTool : public ::testing::TestWithParam<TToolCase> {};

TEST_P(PkgInfoTool, PrintsWhatTheGoldenFileHolds) {
    const TToolCase& c = GetParam();
    // Running in the fixture folder keeps the names bare in the output, so the golden files need
    // no path of the build.
    const TRun run = RunTool(TAVIK_FIXTURE_DIR, "", c.Arguments);
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    EXPECT_EQ(WithoutToolchainLibraries(run.Output), ReadFile(GoldenDir + c.Golden));
}

INSTANTIATE_TEST_SUITE_P(Cases, PkgInfoTool, ::testing::ValuesIn(ToolCases), TavikTest::CaseName());

// A version declared as 2 or 2.1 shows with all three parts, in the text and in JSON.
TEST(PkgInfoVersion, ShowsAVersionOfFewerPartsWithThree) {
    // The space at the end of "--json " separates the option from the first file name; the empty
    // string asks for the plain text.
    for (const char* options : {"", "--json "}) {
        SCOPED_TRACE(options);
        const TRun run =
            RunTool(TAVIK_FIXTURE_DIR, "", std::string(options) + "deps_leaf20.bpl deps_needs_base.bpl");
        EXPECT_EQ(run.Status, 0) << run.Output;
        const bool json = *options != 0;
        for (const char* version : {"2.0.0", "2.1.0"}) {
            // The same version is looked for as "version": "2.0.0" in JSON and as a line of its
            // own in the text. The closing quote or newline keeps a longer version from matching.
            const std::string shown = json ? std::string("\"version\": \"") + version + "\""
                                           : std::string("  version: ") + version + "\n";
            EXPECT_NE(run.Output.find(shown), std::string::npos) << run.Output;
        }
    }
}

// --json gives scripts the same answers, metadata included; the libraries a package
// requires depend on the toolchain, so the test looks at the rest.
TEST(PkgInfoJson, GivesEachFileAsAnObjectWithItsMetadata) {
    const TRun run = RunTool(TAVIK_FIXTURE_DIR, "",
                             "--json --check --resources deps_leaf14.bpl deps_reports.bpl deps_plain.bpl "
                             "no_such_file.bpl");
    EXPECT_EQ(run.Status, 1);
    // The unreadable file is also told on standard error, as without --json.
    const std::string error =
        "tavik-pkginfo: Cannot read package no_such_file.bpl: No such file or directory\n";
    // Where the error line lands among the JSON depends on how the two streams are buffered, so it
    // is taken out before the start and the joints of the JSON are checked. Its presence is
    // asserted first, as erasing at npos would throw.
    std::string out = run.Output;
    ASSERT_NE(out.find(error), std::string::npos) << out;
    out.erase(out.find(error), error.size());
    // Searching backwards from position 0 only accepts a match at the very start. The expected
    // text stops after the units, before anything that depends on the toolchain.
    EXPECT_EQ(
        out.rfind(
            "[\n {\"file\": \"deps_leaf14.bpl\", \"description\": \"Requirement fixture: version 1.4.0, "
            "requires nothing\", \"interfaceVersion\": 2, \"version\": \"1.4.0\", \"vendor\": \"Tavik "
            "tests\", \"copyright\": \"Copyright 2026 the Tavik tests\", \"license\": \"MIT\", \"requires\": "
            "[], \"units\": [\"DepsMain\"], ",
            0),
        0u)
        << out;
    // Each part must appear unbroken, so the order of the keys within it counts. The size 37 of
    // DESCRIPTION is the length of "Requirement fixture: declares nothing", with no terminating
    // zero counted.
    for (const char* part :
         {"{\"file\": \"deps_reports.bpl\", \"description\": \"Requirement fixture: requires Charts>=2.0 and "
          "Math\", \"interfaceVersion\": 2, \"version\": \"1.0.0\", \"vendor\": null, \"copyright\": null, "
          "\"license\": null, \"requires\": [{\"name\": \"Charts\", \"minVersion\": \"2.0.0\"}, {\"name\": "
          "\"Math\", \"minVersion\": null}], ",
          "{\"file\": \"deps_plain.bpl\", \"description\": \"Requirement fixture: declares nothing\", "
          "\"interfaceVersion\": 2, \"version\": null, \"vendor\": null, \"copyright\": null, \"license\": "
          "null, \"requires\": [], ",
          "\"missing\": [], \"incompatible\": null, \"undefined\": [], \"unsatisfied\": [], \"untrusted\": "
          "null, \"staysLoaded\": [], \"resources\": [{\"name\": \"DESCRIPTION\", \"kind\": "
          "\"text\", \"size\": 37}, {\"name\": \"UNITS\", \"kind\": \"units\", \"size\": 9}]}",
          "{\"name\": \"METADATA\", \"kind\": \"metadata\", \"size\": 86}",
          ",\n {\"file\": \"no_such_file.bpl\", \"error\": \"Cannot read package no_such_file.bpl: No such "
          "file "
          "or directory\"}\n]\n"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

TEST(PkgInfoJson, GivesTheActivationAndTheDeclarations) {
    const TRun declared = RunTool(TAVIK_FIXTURE_DIR, "", "--json --declared decl_form.bpl");
    EXPECT_EQ(declared.Status, 0);
    // With --declared the object holds no libraries, so the whole output can be compared, brackets
    // and line breaks included.
    EXPECT_EQ(
        declared.Output,
        "[\n {\"file\": \"decl_form.bpl\", \"activation\": \"on-demand\", \"declarations\": [{\"name\": "
        "\"Orders\", \"services\": [\"Orders.*\", \"Orders.Count\"], \"appObjects\": [{\"index\": 0, "
        "\"class\": \"TAppObject\", \"properties\": {\"MenuPath\": \"Tools/Orders\", \"Text\": \"Takes an "
        "order\", \"Caption\": \"&New order\", \"ObjectType\": \"otCommand\", \"Checked\": \"False\"}}]}, "
        "{\"name\": \"Archive\", \"services\": [], \"appObjects\": []}]}\n]\n");
    // The whole listing carries them too, after the libraries.
    const TRun all = RunTool(TAVIK_FIXTURE_DIR, "", "--json decl_code.bpl forms_sales.bpl");
    EXPECT_EQ(all.Status, 0);
    // The full listing includes the libraries, so only pieces of it are looked for. The last piece
    // belongs to the second file, whose activation differs from the first one's.
    for (const char* part : {"\"activation\": \"on-demand\", \"declarations\": [{\"name\": \"Notes\", "
                             "\"services\": [\"Notes.Count\"], \"appObjects\": [{\"index\": 0, ",
                             "\"Glyph\": \"NOTE\"}}]}, {\"name\": \"Tags\"",
                             "\"activation\": \"at-start\", \"declarations\": [{\"name\": \"SalesClient\""})
        EXPECT_NE(all.Output.find(part), std::string::npos) << part << "\n" << all.Output;
}

// The output without the notes Qt's platform writes on standard error (QStandardPaths: ...).
std::string WithoutQtNotes(const std::string& output) {
    std::istringstream in(output);
    std::string line, kept;
    // A note is dropped as a whole line and only when the line begins with the prefix; the same
    // word inside another line is kept.
    while (std::getline(in, line))
        if (line.rfind("QStandardPaths: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// --compare-declared loads each package in a child process of its own, without a display.
TEST(PkgInfoCompareDeclared, ListsEachDifferenceBetweenTheDeclaredAndTheRegistered) {
    // Lines has to be found as one block, so the files must come in the order given with nothing
    // between their lines. The last case gives only the beginning of a line and leaves open which
    // client differs.
    const struct {
        const char* Files;
        int Status;
        const char* Lines;
    } cases[] = {
        {"decl_code.bpl decl_form.bpl", 0,
         "decl_code.bpl\n  compare: it registers what it declares\ndecl_form.bpl\n  compare: it registers "
         "what it "
         "declares\n"},
        {"decl_mismatch.bpl", 1,
         "decl_mismatch.bpl\n  differs: client Notes: app object 0: Text declared 'Adds a new note', "
         "registered "
         "'Adds a note'\n  differs: client Notes: app object 1 declared, not registered\n"},
        // A package that declares nothing and builds a client in code.
        {"registry_twoclients.bpl", 1, "  differs: client "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Files);
        const TRun run = RunTool(TAVIK_FIXTURE_DIR, "", std::string("--compare-declared ") + c.Files);
        EXPECT_EQ(run.Status, c.Status) << run.Output;
        EXPECT_NE(WithoutQtNotes(run.Output).find(c.Lines), std::string::npos) << run.Output;
    }
    const TRun json = RunTool(TAVIK_FIXTURE_DIR, "", "--json --compare-declared decl_mismatch.bpl");
    EXPECT_EQ(json.Status, 1);
    // The text is searched for, not compared whole, because Qt's notes may surround the JSON in
    // the common output.
    EXPECT_NE(json.Output.find(
                  "[\n {\"file\": \"decl_mismatch.bpl\", \"differences\": [\"client Notes: app object 0: "
                  "Text declared 'Adds a new note', registered 'Adds a note'\", \"client Notes: app object 1 "
                  "declared, not registered\"]}\n]\n"),
              std::string::npos)
        << json.Output;
}

// --check finds a library in the loader's order of folders; each case offers the
// missing one in one place.
class PkgInfoCheck : public ::testing::Test {
protected:
    // Runs before each test, which has a fixture object and therefore a folder of its own. The
    // package starts without the library it needs: libs is empty until a test puts something
    // there.
    void SetUp() override {
        std::filesystem::copy_file(FixturePath("platform_missing_library.bpl"), Folder.File("pkg.bpl"));
        std::filesystem::create_directory(Folder.File("libs"));
    }
    // Puts the library into the given subfolder under the file name the package asks for, with
    // hyphens and ".1", because the search goes by that name and not by the name of the built
    // file. The folder may exist already, but a second offer to the same one throws, since
    // copy_file does not overwrite.
    void Offer(const std::string& folder) {
        std::filesystem::create_directories(Folder.File(folder));
        std::filesystem::copy_file(std::string(TAVIK_BINARY_DIR) + "/lib/libtavik_fixture_absent.so",
                                   Folder.File(folder + "/libtavik-fixture-absent.so.1"));
    }
    TTempFolder Folder;
};

TEST_F(PkgInfoCheck, MissingWhenNoFolderHoldsIt) {
    const TRun run = RunTool(Folder.Path(), "", "--check pkg.bpl");
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Output.find("  missing: libtavik-fixture-absent.so.1\n"), std::string::npos) << run.Output;
    // The "check:" line is the tool's word that nothing stops a load, so it must not appear beside
    // a missing library.
    EXPECT_EQ(run.Output.find("  check: "), std::string::npos) << run.Output;
}

TEST_F(PkgInfoCheck, FoundInTheOriginFolderOfTheRunPath) {
    // The folder keeps the name of the original package although the copy is called pkg.bpl: the
    // run path is recorded inside the package and is relative to the place of the file, not to its
    // name.
    Offer("platform_missing_library.deps");
    const TRun run = RunTool(Folder.Path(), "", "--check pkg.bpl");
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_EQ(run.Output.find("missing"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("  check: nothing stops a load\n"), std::string::npos) << run.Output;
}

TEST_F(PkgInfoCheck, FoundThroughLdLibraryPath) {
    Offer("libs");
    // The folder that does not exist comes first, so the search has to go on past it to reach
    // libs.
    const TRun run =
        RunTool(Folder.Path(), "LD_LIBRARY_PATH=/nonexistent:" + Folder.File("libs"), "--check pkg.bpl");
    EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST_F(PkgInfoCheck, AFileThatIsNoLibraryOfTheRightKindDoesNotCount) {
    // The name is exactly the one looked for and only the content is wrong, so a test for the
    // file's existence would not be enough.
    WriteFile(Folder.File("libs/libtavik-fixture-absent.so.1"), "not a library");
    const TRun run = RunTool(Folder.Path(), "LD_LIBRARY_PATH=" + Folder.File("libs"), "--check pkg.bpl");
    EXPECT_EQ(run.Status, 1) << run.Output;
}

// --check finds what a load refuses besides the libraries: each case lays out a folder and
// expects these lines, in this order, among the tool's output.
struct TRefusal {
    const char* Name;
    std::function<void(const TTempFolder&)> Make; ///< lays out the folder with Pkg.bpl in it
    std::vector<std::string> Lines;               ///< expected lines; {folder} stands for the folder
    int Status;
};

// A required package is looked up by its name with .bpl added, so a fixture plays the part of
// "Charts" once it is copied as Charts.bpl. The copy throws when the name is already taken in the
// folder.
void CopyFixture(const TTempFolder& folder, const char* fixture, const char* name) {
    std::filesystem::copy_file(FixturePath(fixture), folder.File(name));
}

const TRefusal Refusals[] = {
    {"SymbolThatNoLibraryDefines",
     [](const TTempFolder& f) { CopyFixture(f, "platform_missing_symbol.bpl", "Pkg.bpl"); },
     {"  undefined: TavikFixtureUndefinedFunction"},
     1},
    {"RequiredPackageMissing",
     [](const TTempFolder& f) {
         CopyFixture(f, "deps_reports.bpl", "Pkg.bpl");
         // Math is supplied so that Charts is the one requirement left open.
         CopyFixture(f, "deps_plain.bpl", "Math.bpl");
     },
     {"  unsatisfied: Pkg.bpl requires Charts>=2.0; no Charts.bpl in {folder}/"},
     1},
    {"RequiredPackageTooOld",
     [](const TTempFolder& f) {
         CopyFixture(f, "deps_reports.bpl", "Pkg.bpl");
         // This fixture declares version 1.4.0, which is below the 2.0 that is asked for; the file
         // is there, so the message gives its version and place instead of saying that it is
         // missing.
         CopyFixture(f, "deps_leaf14.bpl", "Charts.bpl");
         CopyFixture(f, "deps_plain.bpl", "Math.bpl");
     },
     {"  unsatisfied: Pkg.bpl requires Charts>=2.0; Charts.bpl is 1.4.0 ({folder}/Charts.bpl)"},
     1},
    {"RequiredPackagesThatRequireEachOther",
     [](const TTempFolder& f) {
         CopyFixture(f, "deps_reports.bpl", "Pkg.bpl");
         CopyFixture(f, "deps_needs_reports.bpl", "Charts.bpl");
         // The same fixture is copied twice, because the circle has to close on a package called
         // Reports: Charts requires Reports, which requires Charts. Pkg.bpl leads into the circle
         // but is not part of it.
         CopyFixture(f, "deps_reports.bpl", "Reports.bpl");
         CopyFixture(f, "deps_plain.bpl", "Math.bpl");
     },
     {"  unsatisfied: Charts -> Reports -> Charts (the packages require each other)"},
     1},
    {"RequiredPackagesFound",
     [](const TTempFolder& f) {
         CopyFixture(f, "deps_reports.bpl", "Pkg.bpl");
         CopyFixture(f, "deps_leaf20.bpl", "Charts.bpl");
         CopyFixture(f, "deps_plain.bpl", "Math.bpl");
     },
     {"  check: nothing stops a load"},
     0},
    {"FolderThatOthersCanWrite",
     [](const TTempFolder& f) {
         CopyFixture(f, "platform_two_units.bpl", "Pkg.bpl");
         // mkdtemp makes the folder for its owner alone, so the rights have to be widened. chmod
         // is not subject to the umask, which makes the mode in the message exactly 0777. A failed
         // assertion leaves only this function, and the test goes on.
         ASSERT_EQ(::chmod(f.Path().c_str(), 0777), 0);
     },
     {"  untrusted: the folder {folder} can be written by other users (mode 0777)"},
     1},
};

class PkgInfoRefusal : public ::testing::TestWithParam<TRefusal> {};

TEST_P(PkgInfoRefusal, SaysWhatTheLoadWouldRefuseOneLineEach) {
    const TRefusal& c = GetParam();
    const TTempFolder folder;
    c.Make(folder);
    // The tool gets the package by its full path, and its messages name the folder in resolved
    // form, so the expected lines are filled in with the same form.
    const std::string real = std::filesystem::canonical(folder.Path()).string();
    const TRun run = RunTool(folder.Path(), "", "--check " + real + "/Pkg.bpl");
    ::chmod(folder.Path().c_str(), 0700);
    EXPECT_EQ(run.Status, c.Status) << run.Output;
    for (std::string line : c.Lines) {
        // {folder} is 8 characters long and appears at most once in a line of the cases, so a
        // single replacement does.
        if (const std::size_t at = line.find("{folder}"); at != std::string::npos)
            line.replace(at, 8, real);
        // The newlines on both sides demand a whole line; it cannot be the first line of the
        // output, as nothing precedes that one.
        EXPECT_NE(run.Output.find("\n" + line + "\n"), std::string::npos) << line << "\n" << run.Output;
    }
    if (c.Status != 0) {
        // A refused package must not also get the line that says nothing stops a load.
        EXPECT_EQ(run.Output.find("  check: "), std::string::npos) << run.Output;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PkgInfoRefusal, ::testing::ValuesIn(Refusals), TavikTest::CaseName());

// Whatever bytes names and texts hold, --json writes UTF-8: valid sequences as they are,
// each other byte as \udcNN, as --help says.
TEST(PkgInfoJson, WritesValidUtf8WhateverTheBytesOfANameAre) {
    const TTempFolder folder;
    // The name mixes one valid two-byte letter with bytes that are not UTF-8: ff, which is never
    // valid, c3 without the byte that should follow it, and ed a0 80, which would encode a
    // surrogate and is therefore not allowed.
    const std::string name = "caf\xc3\xa9-\xff\xc3(-\xed\xa0\x80.bpl";
    CopyFixture(folder, "platform_resources.bpl", name.c_str());
    // The name holds a parenthesis, which the shell would take as its own syntax without the
    // quotes.
    const TRun run = RunTool(folder.Path(), "", "--json '" + name + "'");
    EXPECT_EQ(run.Status, 0) << run.Output;
    EXPECT_NE(run.Output.find("{\"file\": \"caf\xc3\xa9-\\udcff\\udcc3(-\\udced\\udca0\\udc80.bpl\", "
                              "\"description\": \"R\xc3\xa9sum\xc3\xa9 of every record kind"),
              std::string::npos)
        << run.Output;
    // iconv refuses what is not UTF-8.
    const std::string copy = folder.File("out.json");
    WriteFile(copy, run.Output);
    // Converting from UTF-8 to UTF-8 changes nothing but fails on the first invalid sequence, so
    // status 0 means the whole output is valid.
    EXPECT_EQ(std::system(("iconv -f UTF-8 -t UTF-8 '" + copy + "' > /dev/null 2>&1").c_str()), 0);
    EXPECT_NE(RunTool(folder.Path(), "", "--help").Output.find("\\udcNN"), std::string::npos);
}

TEST(PkgInfoVersion, AnswersWithItsVersion) {
    const TRun run = RunTool(TAVIK_FIXTURE_DIR, "", "--version");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Output.rfind("tavik-pkginfo " TAVIK_VERSION " (packages of interface version 2)\n", 0), 0u)
        << run.Output;
}

// A FIFO, a device or a folder is no package: each gets its line and the tool goes on,
// without blocking on the FIFO (the time limit turns a block into a failure).
TEST(PkgInfoNotRegular, EachFileThatIsNoRegularFileIsReportedAndTheRestIsRead) {
    const TavikTest::TTempFolder folder;
    // Opening a FIFO for reading normally waits for a writer, and here none ever comes.
    ASSERT_EQ(::mkfifo(folder.File("pipe.bpl").c_str(), 0600), 0);
    std::filesystem::create_directory(folder.File("folder.bpl"));
    std::filesystem::copy_file(FixturePath("platform_two_units.bpl"), folder.File("two.bpl"));
    // two.bpl comes last, so its listing shows that the four before it did not stop the run. After
    // 20 seconds timeout ends the tool with 124, which the expected status 1 does not match.
    const TRun run = RunTool(folder.Path(), "", "pipe.bpl /dev/null /dev/zero folder.bpl two.bpl", 20);
    EXPECT_EQ(run.Status, 1) << run.Output;
    const std::string expected =
        "tavik-pkginfo: Cannot read package pipe.bpl: it is a FIFO, not a regular file\n"
        "tavik-pkginfo: Cannot read package /dev/null: it is a character device, not a regular file\n"
        "tavik-pkginfo: Cannot read package /dev/zero: it is a character device, not a regular file\n"
        "tavik-pkginfo: Cannot read package folder.bpl: it is a folder, not a regular file\n"
        "two.bpl\n";
    // Only the start is compared, as what follows "two.bpl" lists the package itself. An output
    // shorter than the expected text is compared as it is and fails.
    EXPECT_EQ(run.Output.substr(0, expected.size()), expected) << run.Output;
}

} // namespace
