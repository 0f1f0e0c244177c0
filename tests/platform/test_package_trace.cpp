// TAVIK_DEBUG_PACKAGES: a host run with it writes every step of a package's load and unload to
// standard error, in order; without it, nothing.
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// The file name inside Prefix is Package without its folder, because each trace line starts with
// the bare name. The two strings change together.
const std::string Package = TAVIK_FIXTURE_DIR "/platform_two_units.bpl";
const std::string Prefix = "tavik: platform_two_units.bpl: ";

// A newline at the end of the text adds no empty entry: "a\nb\n" gives two lines. The tests can
// therefore compare the number of lines with the number of steps.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(PackageTrace, TellsEveryStepOfALoadAndAnUnloadInOrder) {
    const TTempFolder scratch;
    const ToolResult run =
        RunTool({TAVIK_TRACE_CHILD, Package}, scratch.Path(), {}, {"TAVIK_DEBUG_PACKAGES=1"});
    ASSERT_EQ(run.Status, 0) << run.Out << run.Err;
    // The beginnings of the steps, in the order they happen.
    const std::vector<std::string> steps = {
        "read the records: interface version 2, 2 units (First, Second), description \"Two units that "
        "record their order\"; the dynamic section: ",
        "interface version 2 is the library's",
        "opening /proc/self/fd/",
        "mapped: the object the dynamic loader mapped is the file that was opened",
        "unit First: initialisation done in ",
        "unit Second: initialisation done in ",
        "Initialize done in ",
        "event OnPackageLoaded",
        "event OnPackageUnLoad",
        "unit Second: finalisation done in ",
        "unit First: finalisation done in ",
        "Finalize done in ",
        "closed (dlclose)",
        "unmap check: the module left the process's memory",
        "event OnPackageUnLoaded",
    };
    const std::vector<std::string> lines = Lines(run.Err);
    // An assertion, since the loop below indexes both lists with one counter. A step added to the
    // trace fails here until it is also added to the list.
    ASSERT_EQ(lines.size(), steps.size()) << run.Err;
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // test for a beginning. Times, descriptor numbers and other endings stay free.
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(lines[i].rfind(Prefix + steps[i], 0), 0U) << "step " << i << ": " << lines[i];
    EXPECT_NE(run.Err.find("opening /proc/self/fd/"), std::string::npos);
    // The newline makes the real path the end of its line.
    EXPECT_NE(run.Err.find(", the file " + Package + "\n"), std::string::npos)
        << "the open names the real file";
    // Index 4 is the step "unit First: initialisation done in ".
    EXPECT_NE(lines[4].find(" ms"), std::string::npos) << "a unit's step says how long it took";
}

TEST(PackageTrace, TellsWhyALoadFailed) {
    const TTempFolder scratch;
    const ToolResult run = RunTool({TAVIK_TRACE_CHILD, TAVIK_FIXTURE_DIR "/platform_other_version.bpl"},
                                   scratch.Path(), {}, {"TAVIK_DEBUG_PACKAGES=1"});
    ASSERT_EQ(run.Status, 1) << run.Out << run.Err;
    const std::vector<std::string> lines = Lines(run.Err);
    // Two lines and no "opening" step between them: the version is refused before the file is
    // opened for the dynamic loader.
    ASSERT_EQ(lines.size(), 2U) << run.Err;
    EXPECT_EQ(lines[0].rfind("tavik: platform_other_version.bpl: read the records: interface version ", 0),
              0U);
    EXPECT_EQ(lines[1].rfind(
                  "tavik: platform_other_version.bpl: not loaded: it was built for interface version ", 0),
              0U)
        << lines[1];
}

// Without the variable, or with a value that is no number above 0, nothing is written.
struct SilentCase {
    const char* Name;
    // The whole environment entry, name and value, as it is handed to the run.
    const char* Setting;
};

const SilentCase SilentCases[] = {
    {"Empty", "TAVIK_DEBUG_PACKAGES="},
    {"Zero", "TAVIK_DEBUG_PACKAGES=0"},
    {"NoNumber", "TAVIK_DEBUG_PACKAGES=yes"},
};

class SilentTraceTest : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentTraceTest, WritesNothing) {
    const TTempFolder scratch;
    const ToolResult run = RunTool({TAVIK_TRACE_CHILD, Package}, scratch.Path(), {}, {GetParam().Setting});
    // Checked as well, so that the silence comes from a run that succeeded and not from one that
    // stopped early.
    EXPECT_EQ(run.Status, 0) << run.Out;
    EXPECT_EQ(run.Err, "");
}

INSTANTIATE_TEST_SUITE_P(Settings, SilentTraceTest, ::testing::ValuesIn(SilentCases), CaseName());

} // namespace
