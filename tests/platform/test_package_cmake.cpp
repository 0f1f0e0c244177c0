// tavik_add_package refuses what an author can get wrong, with a message that says what.

#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>

using TavikTest::TTempFolder;
using TavikTest::WriteFile;

namespace {

using TavikTest::PrintTo;

// One row is one failing configuration: Call is pasted as it stands into a generated
// CMakeLists.txt and Message is then searched for in what CMake wrote. Message is a std::string,
// not a const char* like the others, because one row joins its text at run time. It has to be
// written with single blanks, since the output is searched after its blanks and line breaks are
// collapsed.
struct TMistake {
    const char* Name;
    const char* Call;    ///< the arguments after the package name
    std::string Message; ///< part of what CMake prints; "%" stands for the folder of the call
};

// Several rows pin down how names compare. Resource names and required packages clash without
// regard to case ("A" and "a", "Math" and "math>=2"), while an ACTIVATION value must match
// exactly, so "On-Demand" is refused. A misspelt keyword is reported among SOURCES because it
// follows that list and is read as one more entry of it. The files named nothere.* must stay
// absent from the folder for their rows to hold.
const TMistake Mistakes[] = {
    {"StrayArgument", "stray SOURCES a.cpp", "unexpected arguments: stray"},
    {"MisspeltKeyword", "SOURCES a.cpp DESCIPTION \"typo\"",
     "'DESCIPTION' among SOURCES looks like a misspelt keyword"},
    {"NoSources", "DESCRIPTION \"no code\"", "SOURCES is required"},
    {"UnitNotAnIdentifier", "SOURCES a.cpp UNITS Good 2bad", "unit name '2bad' is not a C++ identifier"},
    {"UnitTwice", "SOURCES a.cpp UNITS First Second First", "unit 'First' is listed twice"},
    {"ResourceWithoutFile", "SOURCES a.cpp RESOURCES FOLDER", "resource 'FOLDER' is not [kind:]NAME=file"},
    {"UnknownKind", "SOURCES a.cpp RESOURCES picture:FOLDER=a.cpp", "has the unknown kind 'picture'"},
    {"TakenName", "SOURCES a.cpp RESOURCES text:Description=a.cpp", "the resource name Description is taken"},
    {"NameTwiceInOtherCase", "SOURCES a.cpp RESOURCES A=a.cpp a=a.cpp", "the resource name a is taken"},
    {"MissingResourceFile", "SOURCES a.cpp RESOURCES FOLDER=nothere.bmp", "nothere.bmp does not exist"},
    {"VersionOfFourParts", "SOURCES a.cpp VERSION 1.2.3.4",
     "VERSION '1.2.3.4' is not major, major.minor or major.minor.patch"},
    {"VersionWithAnEmptyPart", "SOURCES a.cpp VERSION 1..2",
     "VERSION '1..2' is not major, major.minor or major.minor.patch"},
    {"VersionWithLetters", "SOURCES a.cpp VERSION 1.2.3-beta",
     "VERSION '1.2.3-beta' is not major, major.minor or major.minor.patch"},
    {"VersionWithLeadingZero", "SOURCES a.cpp VERSION 1.02.3",
     "VERSION '1.02.3' is not major, major.minor or major.minor.patch"},
    {"VendorOfTwoLines", "SOURCES a.cpp VENDOR \"One\nTwo\"", "VENDOR is one line of text"},
    {"LicenseOfTwoLines", "SOURCES a.cpp LICENSE \"MIT\rX\"", "LICENSE is one line of text"},
    {"RequirementWithOtherOperator", "SOURCES a.cpp REQUIRES Math>1.2",
     "REQUIRES 'Math>1.2' is not <package> or <package>>=<version>"},
    {"RequirementWithoutVersion",
     "SOURCES a.cpp REQUIRES Math>=", "REQUIRES 'Math>=' is not <package> or <package>>=<version>"},
    {"RequirementOfFourParts", "SOURCES a.cpp REQUIRES Math>=1.2.3.4",
     "REQUIRES 'Math>=1.2.3.4' is not <package> or <package>>=<version>"},
    {"RequirementOfItself", "SOURCES a.cpp REQUIRES Author", "REQUIRES names the package itself"},
    {"RequirementTwice", "SOURCES a.cpp REQUIRES Math math>=2", "REQUIRES names math twice"},
    {"MetadataNameTakenWhenDeclared", "SOURCES a.cpp VERSION 1.0.0 RESOURCES metadata=a.cpp",
     "the resource name metadata is taken"},
    {"ActivationOfAnotherValue", "SOURCES a.cpp ACTIVATION lazy",
     "ACTIVATION 'lazy' is neither at-start nor on-demand"},
    {"ActivationInOtherCase", "SOURCES a.cpp ACTIVATION On-Demand",
     "ACTIVATION 'On-Demand' is neither at-start nor on-demand"},
    {"MissingDeclarationsFile", "SOURCES a.cpp DECLARATIONS nothere.tfm",
     "the DECLARATIONS file %/nothere.tfm does not exist"},
    {"DeclarationsNameTakenWhenGiven", "SOURCES a.cpp DECLARATIONS a.cpp RESOURCES Declarations=a.cpp",
     "the resource name Declarations is taken"},
    // A bitmap is told by its first bytes, not by its name.
    {"JpegAsBitmap", "SOURCES a.cpp RESOURCES bitmap:ICON=icon.jpg",
     "the bitmap resource ICON=" +
         std::string("%/icon.jpg is not a bitmap (it is a JPEG image): a bitmap resource is a BMP file, its "
                     "data without the 14-byte file header, or a PNG or SVG image")},
    {"JpegNamedBmp", "SOURCES a.cpp RESOURCES bitmap:ICON=jpeg.bmp",
     "ICON=%/jpeg.bmp is not a bitmap (it is a JPEG image)"},
    {"TextAsBitmap", "SOURCES a.cpp RESOURCES bitmap:ICON=a.cpp",
     "ICON=%/a.cpp is not a bitmap: a bitmap resource"},
    {"SecondBitmapBad",
     "SOURCES a.cpp RESOURCES bitmap:GOOD=good.bmp bitmap:BARE=bare.dib bitmap:BAD=icon.jpg",
     "the bitmap resource BAD=%/icon.jpg is not a bitmap"},
    // A PNG is turned into a bitmap by the converter beside TavikPackage.cmake, which a
    // source tree lacks.
    {"PngWithoutTheConverter", "SOURCES a.cpp RESOURCES bitmap:ICON=png.bmp",
     "the bitmap resource ICON=%/png.bmp is an image, and the converter that makes a bitmap of "
     "it, " TAVIK_SOURCE_DIR "/cmake/tavik-bitmap, is missing"},
};

// The files the calls above name: a PNG and a JPEG image (each under two names), a bitmap
// file and one without its file header.
void WriteResourceFiles(const TTempFolder& folder) {
    // The explicit length is needed because the bytes contain NULs: without it the string would
    // end after the first 8 of the 16. The same holds for the other samples below.
    const std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    WriteFile(folder.File("icon.png"), png);
    WriteFile(folder.File("png.bmp"), png);
    const std::string jpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
    WriteFile(folder.File("icon.jpg"), jpeg);
    WriteFile(folder.File("jpeg.bmp"), jpeg);
    WriteFile(folder.File("good.bmp"), std::string("BM\0\0\0\0", 6));
    WriteFile(folder.File("bare.dib"), std::string("\x28\0\0\0\x01\0\0\0", 8));
}

// Runs `command` through the shell; returns its exit status and sets `output` to what it
// wrote on stderr, with CMake's line wrapping undone (lines joined with single blanks).
int RunJoined(const std::string& command, std::string& joined) {
    // The order of the redirections matters: stderr is first sent to the pipe, then stdout alone
    // is discarded. Written the other way round, both would end in /dev/null and the result would
    // be empty.
    FILE* pipe = ::popen((command + " 2>&1 >/dev/null").c_str(), "r");
    // As a wait status, -1 does not count as a normal exit, so the callers' WIFEXITED checks fail
    // on it. The caller's string is left as it was.
    if (pipe == nullptr)
        return -1;
    std::string output;
    char buffer[4096];
    std::size_t n;
    // Reads until the command closes its end, so that it is never cut off while still writing.
    // Only the n bytes just read are appended, as the buffer has no terminating NUL.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // This is a wait status, not an exit code: callers take it apart with WIFEXITED and
    // WEXITSTATUS.
    const int status = ::pclose(pipe);
    joined.clear();
    bool blank = false;
    for (const char c : output) {
        const bool space = c == ' ' || c == '\n';
        // Only the first blank or line break of a run is kept, as one blank: "not a\n  bitmap"
        // becomes "not a bitmap". Other white space, such as a tab, passes unchanged.
        if (!(space && blank))
            joined += space ? ' ' : c;
        blank = space;
    }
    return status;
}

class PackageCMakeFunction : public ::testing::TestWithParam<TMistake> {};

// Configures a throwaway project for one row and expects CMake to fail with that row's message.
// Nothing is compiled, so an empty a.cpp is enough to serve as source, resource or declarations
// file.
TEST_P(PackageCMakeFunction, StopsTheConfigurationWithAReason) {
    TTempFolder folder;
    WriteFile(folder.File("a.cpp"), "");
    // The project enables no language, so no compiler is looked for, and an empty interface
    // library stands in under the name Tavik::tavik. The package is called "author", which is what
    // makes the row requiring "Author" a requirement of itself.
    WriteFile(folder.File("CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\n"
                                             "project(Author NONE)\n"
                                             "add_library(tavik INTERFACE)\n"
                                             "add_library(Tavik::tavik ALIAS tavik)\n"
                                             "include(\"" TAVIK_SOURCE_DIR "/cmake/TavikPackage.cmake\")\n"
                                             "tavik_add_package(author " +
                                                 std::string(GetParam().Call) + ")\n");
    WriteResourceFiles(folder);
    std::string joined;
    const int status =
        RunJoined("cmake -S '" + folder.Path() + "' -B '" + folder.File("build") + "'", joined);
    // A message alone is not enough: a mere warning would leave the exit status at 0 and fail
    // here.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << joined;
    std::string message = GetParam().Message;
    // Only the first "%" is replaced, so a message can name the folder once. The folder differs
    // from run to run and is known only here.
    if (const auto at = message.find('%'); at != std::string::npos)
        message.replace(at, 1, folder.Path());
    // The prefix is looked for apart from the message, because many rows quote only a middle part
    // of the sentence.
    EXPECT_NE(joined.find("tavik_add_package(author): "), std::string::npos) << joined;
    EXPECT_NE(joined.find(message), std::string::npos) << joined;
}

// Each row of the table becomes a test of its own, so a new mistake needs only a new row.
INSTANTIATE_TEST_SUITE_P(Mistakes, PackageCMakeFunction, ::testing::ValuesIn(Mistakes),
                         TavikTest::CaseName());

// A bitmap the build makes is checked once it is made, before the package links: by the same
// rule, run as a script. (One named .png or .svg is converted instead.)
TEST(PackageCMakeBitmapCheck, RefusesAMadeFileThatIsNoBitmapAndPassesBitmaps) {
    TTempFolder folder;
    WriteResourceFiles(folder);
    struct TFile {
        const char* Name;
        bool Passes;
    };
    // Both PNG names are refused here, since the content decides and this check does no
    // converting.
    for (const TFile& f : {TFile{"icon.png", false}, TFile{"png.bmp", false}, TFile{"good.bmp", true},
                           TFile{"bare.dib", true}}) {
        SCOPED_TRACE(f.Name);
        std::string joined;
        // In script mode CMake needs no project or build folder, but the -D definitions must come
        // before -P to be visible to the script. The single quotes keep a path with blanks in one
        // argument.
        const int status =
            RunJoined("cmake -DTAVIK_CHECK_PACKAGE=Made -DTAVIK_CHECK_RESOURCE=ICON '-DTAVIK_CHECK_BITMAP=" +
                          folder.File(f.Name) + "' -P '" TAVIK_SOURCE_DIR "/cmake/TavikPackage.cmake'",
                      joined);
        // The exit code below has a meaning only after a normal exit, so anything else ends the
        // test at once.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status) == 0, f.Passes) << joined;
        if (!f.Passes) {
            EXPECT_NE(joined.find("tavik_add_package(Made): the bitmap resource ICON=" + folder.File(f.Name) +
                                  " is not a bitmap (it is a PNG image; one that the build makes is turned "
                                  "into a bitmap when its name ends in .png)"),
                      std::string::npos)
                << joined;
        }
    }
}

} // namespace
