// The demo host without a window: it loads the shipped configuration with the example
// plug-ins and lists the registry, calls services, times the start, and says what is
// wrong when it cannot.

#include "DemoTestSupport.h"
#include "tests/support/CaseNames.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace {

using TavikTest::PrintTo;

using DemoTest::DemoFolder;
using DemoTest::RunDemo;

// Each text must occur, in this order.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
    // Where the next search starts. In "ab a" the parts "a", "a" are found at 0 and, searching on
    // from 1, at 3.
    std::size_t at = 0;
    for (const std::string& part : parts) {
        const std::size_t found = text.find(part, at);
        if (found == std::string::npos)
            return ::testing::AssertionFailure() << "\"" << part << "\" missing (or out of order) in:\n"
                                                 << text;
        // Continues behind the match, so a part listed twice must really occur twice, and two
        // parts cannot share the same characters.
        at = found + part.size();
    }
    // An empty list of parts succeeds for any text.
    return ::testing::AssertionSuccess();
}

// One run of the demo and what it must answer. An empty Out or Err makes no claim about that
// stream; it does not demand that the stream is empty. In the cases below the exit status is 0 for
// an answer, 1 for a call that fails and 2 for a mistake on the command line.
struct HeadlessCase {
    const char* Name;
    // Appended to "--config tavik-demo.ini ", so every case runs with the shipped configuration
    // and must not name one itself.
    const char* Arguments;
    int ExitCode;
    std::vector<std::string> Out; ///< in this order
    std::vector<std::string> Err; ///< in this order
};

class HeadlessTest : public ::testing::TestWithParam<HeadlessCase> {};

// Each case runs the demo in a folder of its own, so no case sees files left by another. The
// configuration is read before and after the run and must be the same, also for the cases that end
// in an error.
TEST_P(HeadlessTest, Answers) {
    const HeadlessCase& c = GetParam();
    const TavikTest::TTempFolder folder = DemoFolder();
    const std::string before = folder.Read("tavik-demo.ini");
    const DemoTest::TRun run = RunDemo(folder, std::string("--config tavik-demo.ini ") + c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_TRUE(InOrder(run.Out, c.Out));
    EXPECT_TRUE(InOrder(run.Err, c.Err));
    EXPECT_EQ(folder.Read("tavik-demo.ini"), before) << "only the window saves the configuration";
}

// Math.Add is answered through the entry Math.*, giving 2 + 3 = 5, and math.sqrt through the exact
// entry despite its case, giving 4 for 16. Math.Cube matches Math.* too, yet Math does not handle
// it, so it counts as unanswered. Calculator is declared only: the listing counts 2 packages, the
// profile 3. Argument names ignore case, which makes a=3 a repetition of A=1. Qt's own options may
// stand before or after the demo's, with their value as the next argument or behind an equals
// sign.
INSTANTIATE_TEST_SUITE_P(
    Modes, HeadlessTest,
    ::testing::Values(
        HeadlessCase{
            "ListInRegistryOrder",
            "--list",
            0,
            {"Server DemoServer \"Tavik demo\"", "Services: Host.Version, Host.Status",
             "Package 1 of 2: ", "/plugins/Math.bpl", "Group: Packages", "Client Math \"Math services\"",
             "Services: Math.Sqrt, Math.*", "App objects: (none)", "Package 2 of 2: ", "/plugins/Clock.bpl",
             "Group: Views", "Clock_Clock_Obj0  otDockedForm  \"Clock\"  menu View", "menu View",
             "Clock_Clock_Obj3  otCommand  \"Show &seconds\"  menu View/Clock  checked",
             "Declared: ", "/plugins/Calculator.bpl in group Packages: loads on first use\n",
             "  Client Calculator (declared)\n", "Calculator_Calculator_Obj0  otMenu  \"&Math\"  menu Math\n",
             "Calculator_Calculator_Obj1  otCommand  \"&Add...\"  menu Math\n"},
            {}},
        HeadlessCase{"CallByPattern",
                     "--call Math.Add A=2 B=3",
                     0,
                     {"Math.Add: answered by 1 component", "A=2", "B=3", "Result=5", "AnsweredBy=Math"},
                     {}},
        HeadlessCase{"CallByExactEntry", "--call math.sqrt A=16", 0, {"Result=4"}, {}},
        HeadlessCase{"CallEveryone",
                     "--call Math.Power A=2 B=10 --all",
                     0,
                     {"answered by 1 component", "Result=1024"},
                     {}},
        HeadlessCase{"CallAnotherPackage",
                     "--call Clock.Time",
                     0,
                     {"Clock.Time: answered by 1 component", "Result="},
                     {}},
        HeadlessCase{
            "CallNobodyAnswers", "--call Nobody.Here", 1, {}, {"no loaded package answers Nobody.Here"}},
        HeadlessCase{"CallAnOperationMathDoesNotKnow",
                     "--call Math.Cube A=2",
                     1,
                     {},
                     {"no loaded package answers Math.Cube"}},
        HeadlessCase{
            "TheServerDoesNotAnswerItself",
            "--call Host.Version",
            1,
            {},
            {"tavik-demo: no other component answers Host.Version: the only matching entry, "
             "Host.Version, is DemoServer's own, and the server's own calls never run its own handler\n"}},
        HeadlessCase{"TheServersOwnEntryIsNamed",
                     "--call host.status Text=hello",
                     1,
                     {},
                     {"tavik-demo: no other component answers host.status: the only matching entry, "
                      "Host.Status, is DemoServer's own"}},
        HeadlessCase{
            "CallRaises", "--call Math.Divide A=1 B=0", 1, {}, {"tavik-demo: Math.Divide: division by zero"}},
        HeadlessCase{
            "CallWithABadNumber", "--call Math.Add A=x B=1", 1, {}, {"Math.Add: A is \"x\", not a number"}},
        HeadlessCase{"CallWithAMissingArgument",
                     "--call Math.Add A=1",
                     1,
                     {},
                     {"Math.Add: the argument B is missing"}},
        HeadlessCase{"ProfileListsEveryPackage",
                     "--list --profile",
                     0,
                     {"Package 2 of 2", "Start-up profile (milliseconds)", "read", "open", "init",
                      "Calculator.bpl", "loads on first use\n", "Math.bpl", "Clock.bpl",
                      "3 packages, loaded in "},
                     {}},
        HeadlessCase{"ArgumentNotNameValue",
                     "--call Math.Add 2 3",
                     2,
                     {},
                     {"the argument 2 of --call is not NAME=VALUE", "usage:"}},
        HeadlessCase{"ArgumentNamedTwice",
                     "--call Math.Add A=1 B=2 a=3",
                     2,
                     {},
                     {"the argument a of --call is given twice (A=1 and a=3)", "usage:"}},
        HeadlessCase{"UnknownOption", "--frobnicate", 2, {}, {"unknown argument --frobnicate", "usage:"}},
        HeadlessCase{"QtsOwnOptionsGoToQt",
                     "-style Fusion --list -platform offscreen -reverse -style=Fusion",
                     0,
                     {"Math.bpl", "Clock.bpl", "Calculator.bpl"},
                     {}},
        HeadlessCase{"AQtOptionWithoutItsValue",
                     "--list -style",
                     2,
                     {},
                     {"-style needs a value (it is an option of Qt's)", "usage:"}},
        HeadlessCase{
            "AnOptionNeitherKnows", "--list -frobnicate", 2, {}, {"unknown argument -frobnicate", "usage:"}},
        HeadlessCase{"TwoModes", "--list --call Math.Add", 2, {}, {"cannot be combined"}},
        HeadlessCase{"AllWithoutCall", "--list --all", 2, {}, {"--all goes with --call"}},
        HeadlessCase{"MissingValue", "--call", 2, {}, {"--call needs a value"}}),
    TavikTest::CaseName());

// The reason that names the caller's own entry is given only when it is the reason: not when
// no component holds a matching entry, nor when one holds it and leaves the call unhandled.
TEST(Headless, ACallNobodyAnswersKeepsItsPlainMessage) {
    // Both services are called without arguments; neither call gets as far as needing one.
    const TavikTest::TTempFolder folder = DemoFolder();
    // Nobody.Here matches no entry at all, while Math.Cube matches Math.* and is left unhandled by
    // Math. Both must end in the same message.
    for (const char* service : {"Nobody.Here", "Math.Cube"}) {
        SCOPED_TRACE(service);
        const DemoTest::TRun run = RunDemo(folder, std::string("--config tavik-demo.ini --call ") + service);
        EXPECT_EQ(run.ExitCode, 1);
        // Compares the whole of standard error, where the table above only looks for parts: an
        // additional reason or a second line would fail here.
        EXPECT_EQ(run.Err, std::string("tavik-demo: no loaded package answers ") + service + "\n");
    }
}

// --help is an answer, not a mistake: the usage goes to standard output and the exit status is 0;
// a mistake puts it on standard error with status 2.
TEST(Headless, HelpPrintsTheUsageToStandardOutput) {
    const TavikTest::TTempFolder folder = DemoFolder();
    // The last form puts another option first, so the help must also be found behind a complete
    // --config.
    for (const char* option : {"--help", "-h", "--config tavik-demo.ini --help"}) {
        SCOPED_TRACE(option);
        const DemoTest::TRun run = RunDemo(folder, option);
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        EXPECT_TRUE(InOrder(run.Out, {"usage: ", "--list", "--call SERVICE", "--screenshot-dialog",
                                      "--screenshot-window", "--screenshot-summary", "--help"}));
    }
    // Begins with --help, so this fails if options were recognised by their first letters. The
    // empty standard output shows that the usage moved to the other stream.
    const DemoTest::TRun wrong = RunDemo(folder, "--helpme");
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_EQ(wrong.Out, "");
    EXPECT_TRUE(InOrder(wrong.Err, {"unknown argument --helpme", "usage: ", "--help"}));
}

// The window as it opens with the example plug-ins, rendered offscreen; the configuration beside
// the demo is neither read nor written back, the window's geometry included.
TEST(Headless, ScreenshotWindowWritesAPngAndNoConfiguration) {
    // Two runs share this folder: the first writes the picture, the second is given a path it
    // cannot write to.
    const TavikTest::TTempFolder folder = DemoFolder();
    const std::string before = folder.Read("tavik-demo.ini");
    const DemoTest::TRun run =
        RunDemo(folder, "--config tavik-demo.ini --screenshot-window window.png --font-size 14",
                "QT_QPA_PLATFORM=offscreen");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Compares the first eight bytes with the PNG signature; this shows that a PNG was begun, not
    // what it shows. A file shorter than that gives a shorter string and fails the comparison
    // instead of throwing.
    EXPECT_EQ(folder.Read("window.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(folder.Read("tavik-demo.ini"), before);
    // The folder "missing" does not exist, so the write fails. The exit status must tell, and the
    // message repeats the path as it was given.
    const DemoTest::TRun unwritable = RunDemo(folder, "--screenshot-window missing/window.png");
    EXPECT_EQ(unwritable.ExitCode, 1);
    EXPECT_NE(unwritable.Err.find("cannot write the screenshot missing/window.png"), std::string::npos)
        << unwritable.Err;
}

// The summary of a start whose packages fail, rendered offscreen from the window's own start
// over a configuration of its own: the one beside the demo stays as it was.
TEST(Headless, ScreenshotSummaryWritesAPngOfTheSummary) {
    // No --config is given here, unlike in the window's test: the configuration beside the demo
    // must still be left alone.
    const TavikTest::TTempFolder folder = DemoFolder();
    const std::string before = folder.Read("tavik-demo.ini");
    const DemoTest::TRun run =
        RunDemo(folder, "--screenshot-summary summary.png --font-size 14", "QT_QPA_PLATFORM=offscreen");
    // The failing packages are what the picture is meant to show, so they must not turn the exit
    // status into an error.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(folder.Read("summary.png").substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(folder.Read("tavik-demo.ini"), before);
}

// An option that needs a value refuses a missing or empty one, and another option in its
// place, with one line: nothing is loaded under a name the user did not mean.
struct RefusalCase {
    const char* Name;
    // The whole command line, with no --config put in front. A pair of single quotes stands for an
    // empty argument.
    const char* Arguments;
    // The message from the option's name on. The test adds the ": " before it and the newline
    // behind it.
    const char* Line;
};

class ValueRefusal : public ::testing::TestWithParam<RefusalCase> {};

// Standard output must stay empty, which shows that the mistake is found before any listing or
// call is carried out.
TEST_P(ValueRefusal, SaysWhatTheOptionNeedsInOneLine) {
    const RefusalCase& c = GetParam();
    const TavikTest::TTempFolder folder = DemoFolder();
    const DemoTest::TRun run = RunDemo(folder, c.Arguments);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_EQ(run.Out, "");
    // Compared with the end of standard error only, so what stands before the colon is left open.
    const std::string line = std::string(": ") + c.Line + "\n";
    // The size is tested first because the subtraction is unsigned: with a shorter text it would
    // wrap to a huge position and compare() would throw.
    EXPECT_TRUE(run.Err.size() >= line.size() &&
                run.Err.compare(run.Err.size() - line.size(), line.size(), line) == 0)
        << run.Err;
    // Since the expected line ends in a newline, a count of one means that nothing else was
    // printed on a line of its own, the usage included.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
}

// The message names what was found in the value's place: another option or an empty text. When the
// command line simply ends, as in ConfigAtTheEnd, there is nothing to name and the line stops
// after the kind of value.
INSTANTIATE_TEST_SUITE_P(
    Options, ValueRefusal,
    ::testing::Values(
        RefusalCase{"CallBeforeAnotherOption", "--call --list",
                    "--call needs a value: a service name, not the option --list"},
        RefusalCase{"ConfigBeforeAnotherOption", "--config --list",
                    "--config needs a value: a configuration file, not the option --list"},
        RefusalCase{"EmptyConfig", "--config '' --list",
                    "--config needs a value: a configuration file, not an empty text"},
        RefusalCase{"EmptyService", "--call ''", "--call needs a value: a service name, not an empty text"},
        RefusalCase{"ConfigAtTheEnd", "--list --config", "--config needs a value: a configuration file"},
        RefusalCase{"ScreenshotBeforeAnotherOption", "--screenshot-dialog --font-size 12",
                    "--screenshot-dialog needs a value: a PNG file, not the option --font-size"}),
    TavikTest::CaseName());

// Reads the profile's rows back as numbers. Calculator.bpl is left out because its row says that
// it loads on first use and has no times.
TEST(Headless, ProfileGivesThreeTimesPerPackage) {
    const TavikTest::TTempFolder folder = DemoFolder();
    const DemoTest::TRun run = RunDemo(folder, "--config tavik-demo.ini --list --profile");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    for (const char* package : {"Math.bpl", "Clock.bpl"}) {
        SCOPED_TRACE(package);
        // The two spaces in front select the profile's row: in the listing the name follows a
        // slash, as in "/plugins/Math.bpl".
        const std::size_t line = run.Out.find(std::string("  ") + package);
        ASSERT_NE(line, std::string::npos) << run.Out;
        // Cuts out this one row, so that a missing column cannot be filled from the row below.
        std::istringstream fields(run.Out.substr(line, run.Out.find('\n', line) - line));
        std::string name;
        double read = -1, open = -1, init = -1, total = -1;
        fields >> name >> read >> open >> init >> total;
        // Fails when a column is missing or is not a number. It has to stop the test, because the
        // values would mean nothing in the checks that follow.
        ASSERT_FALSE(fields.fail()) << fields.str();
        // Strictly above zero, so the times must be printed with enough digits that a quick step
        // does not show as 0.
        EXPECT_GT(read, 0);
        EXPECT_GT(open, 0);
        EXPECT_GT(init, 0);
        // The total and its parts are printed separately and may each be rounded, so a difference
        // of up to 0.01 milliseconds is accepted.
        EXPECT_NEAR(total, read + open + init, 0.01);
    }
}

// One start meets the different outcomes together: a package that loads, a missing file, a file
// that is no library, a package named a second time and one that is only declared.
TEST(Headless, PackagesThatFailAreReportedAndTheOthersLoad) {
    const TavikTest::TTempFolder folder = DemoFolder();
    folder.Write("broken.bpl", "not a package");
    // Five package lines in two groups. The second Math.bpl is refused although it stands in
    // another group, so a package can be loaded once only, whatever its group.
    folder.Write("tavik-demo.ini", "[Tavik Groups]\nPackages=\nMore=\n"
                                   "[Tavik_Packages]\n"
                                   "plugins/Math.bpl=\n"
                                   "missing.bpl=\n"
                                   "broken.bpl=\n"
                                   "[Tavik_More]\n"
                                   "plugins/Math.bpl=\n"
                                   "plugins/Calculator.bpl=\n");
    const DemoTest::TRun run = RunDemo(folder, "--config tavik-demo.ini --list --profile");
    // Failing packages do not make the listing fail: the errors go to standard error and the exit
    // status stays 0.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(InOrder(run.Err, {"missing.bpl", "broken.bpl", "Package already loaded"}));
    // Of the five lines only the first Math.bpl counts as loaded, hence "1 of 1"; Calculator.bpl
    // appears as declared, under the group More.
    EXPECT_TRUE(InOrder(run.Out, {"Package 1 of 1: ", "/plugins/Math.bpl", "Declared: ",
                                  "/plugins/Calculator.bpl in group More: loads on first use"}));
    // The profile follows the configuration line by line, the failures included.
    EXPECT_TRUE(
        InOrder(run.Out, {"Math.bpl", "\n", "missing.bpl", "not loaded: ", "missing.bpl", "\n", "broken.bpl",
                          "not loaded: ", "\n", "Math.bpl", "not loaded: Package already loaded", "\n",
                          "Calculator.bpl", "loads on first use\n", "5 packages"}));
}

// The listing names what the configuration keeps without having loaded it.
TEST(Headless, TheListingShowsTheConfiguredPackagesThatAreNotLoaded) {
    // The two failures lie in different groups, so the listing has to give the right group for
    // each.
    const TavikTest::TTempFolder folder = DemoFolder();
    folder.Write("broken.bpl", "not a package");
    folder.Write("tavik-demo.ini", "[Tavik Groups]\nPackages=\nShare=\n[Tavik_Packages]\nplugins/Math.bpl=\n"
                                   "broken.bpl=\n[Tavik_Share]\nmissing.bpl=\n");
    const DemoTest::TRun run = RunDemo(folder, "--config tavik-demo.ini --list");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Each file name is expected twice, once as the entry's name and again in the reason behind
    // the group. As the search moves on after each match, a reason that does not name the file
    // fails.
    EXPECT_TRUE(InOrder(run.Out, {"Package 1 of 1: ", "/plugins/Math.bpl",
                                  "Not loaded: broken.bpl in group Packages: ", "broken.bpl",
                                  "\nNot loaded: missing.bpl in group Share: ", "missing.bpl", "\n"}))
        << run.Out;
}

// A configuration that does not exist is reported but does not end the start: the demo goes on
// with no packages and exits with 0.
TEST(Headless, AMissingConfigurationIsSaid) {
    const TavikTest::TTempFolder folder = DemoFolder();
    const DemoTest::TRun run = RunDemo(folder, "--config nowhere.ini --list");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(InOrder(run.Err, {"the configuration ", "nowhere.ini does not exist"}));
    EXPECT_TRUE(InOrder(run.Out, {"No packages loaded."}));
}

// Differs from the missing file above: the path exists but cannot be read, which ends the run with
// status 1 before anything is listed.
TEST(Headless, AConfigurationThatCannotBeReadEndsTheStart) {
    const TavikTest::TTempFolder folder = DemoFolder();
    // A folder under the configuration's name exists and yet cannot be read as a file, whatever
    // rights the user running the test has.
    std::filesystem::create_directory(folder.File("folder.ini"));
    const DemoTest::TRun run = RunDemo(folder, "--config folder.ini --list");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(InOrder(run.Err, {"tavik-demo: ", "folder.ini"}));
    EXPECT_TRUE(run.Out.empty()) << run.Out;
}

TEST(Headless, TheWindowWithoutADisplaySaysWhatWorks) {
    const TavikTest::TTempFolder folder = DemoFolder();
    // Takes the display variables out of the environment, and Qt's platform choice too: an
    // inherited "offscreen" would let the window open and the message would never appear.
    const DemoTest::TRun run =
        RunDemo(folder, "--config tavik-demo.ini", "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
    EXPECT_EQ(run.ExitCode, 1);
    // The message must also point to a mode that works without a display.
    EXPECT_TRUE(InOrder(run.Err, {"no display", "--list"}));
}

} // namespace
