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

struct TMistake {
    const char* Name;
    const char* Call;    ///< the arguments after the package name
    const char* Message; ///< part of what CMake prints
};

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
    {"VersionOfTwoParts", "SOURCES a.cpp VERSION 1.2", "VERSION '1.2' is not major.minor.patch"},
    {"VersionWithLetters", "SOURCES a.cpp VERSION 1.2.3-beta",
     "VERSION '1.2.3-beta' is not major.minor.patch"},
    {"VersionWithLeadingZero", "SOURCES a.cpp VERSION 1.02.3", "VERSION '1.02.3' is not major.minor.patch"},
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
};

class PackageCMakeFunction : public ::testing::TestWithParam<TMistake> {};

TEST_P(PackageCMakeFunction, StopsTheConfigurationWithAReason) {
    TTempFolder folder;
    WriteFile(folder.File("a.cpp"), "");
    WriteFile(folder.File("CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\n"
                                             "project(Author NONE)\n"
                                             "add_library(tavik INTERFACE)\n"
                                             "add_library(Tavik::tavik ALIAS tavik)\n"
                                             "include(\"" TAVIK_SOURCE_DIR "/cmake/TavikPackage.cmake\")\n"
                                             "tavik_add_package(author " +
                                                 std::string(GetParam().Call) + ")\n");
    const std::string command =
        "cmake -S '" + folder.Path() + "' -B '" + folder.File("build") + "' 2>&1 >/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << output;
    // CMake wraps long messages; the reason is compared with the lines joined.
    std::string joined;
    bool blank = false;
    for (const char c : output) {
        const bool space = c == ' ' || c == '\n';
        if (!(space && blank))
            joined += space ? ' ' : c;
        blank = space;
    }
    EXPECT_NE(joined.find("tavik_add_package(author): "), std::string::npos) << output;
    EXPECT_NE(joined.find(GetParam().Message), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Mistakes, PackageCMakeFunction, ::testing::ValuesIn(Mistakes),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
