// Installation: cmake --install puts the libraries, their headers, the tools, the CMake
// package configuration and the pkg-config files into a prefix, which is then moved
// elsewhere; a plug-in and two hosts built outside the tree against the moved prefix, with
// either, work together.

#include "tests/package/OutsideBuild.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TavikTest::PrintTo;
using TavikTest::ReadFile;
using TavikTest::RunTool;
using TavikTest::Show;
using TavikTest::ToolResult;
using TavikTest::TOutsideBuild;
using TavikTest::TTempFolder;

// The installation is made once per test suite and shared through the static members. Tests read
// the prefix and write to folders of their own in Scratch, so none may change what is installed.
class Installed : public ::testing::Test {
protected:
    // Installed into one folder, used from another: nothing may depend on where it was put.
    static void SetUpTestSuite() {
        // Comes first because the other paths lie inside it. It is deleted in TearDownTestSuite,
        // not left to the end of the program.
        Scratch = new TTempFolder;
        Staging = Scratch->File("staging");
        Prefix = Scratch->File("prefix");
        // The result is kept instead of checked here, so that SetUp can report a failed
        // installation in each test.
        InstallResult = RunTool({TAVIK_CMAKE_COMMAND, "--install", TAVIK_BINARY_DIR, "--prefix", Staging},
                                Scratch->Path());
        // Moved only after a successful install. Both folders lie in the same scratch folder, so a
        // plain rename is enough, and afterwards the path given to cmake no longer exists:
        // anything that remembered it breaks.
        if (InstallResult.Status == 0)
            fs::rename(Staging, Prefix);
    }
    static void TearDownTestSuite() {
        delete Scratch;
        Scratch = nullptr;
    }
    // A fatal failure in SetUp makes gtest skip the test's body, so no test goes on with a missing
    // prefix.
    void SetUp() override { ASSERT_EQ(InstallResult.Status, 0) << Show(InstallResult); }

    // The folder name has to differ between tests of a suite, or a build would find the CMake
    // cache and the programs of another.
    static TOutsideBuild Outside(const std::string& folder) {
        return {Prefix, Scratch->File(folder), Scratch->Path()};
    }

    static TTempFolder* Scratch;
    static std::string Staging;
    static std::string Prefix;
    static ToolResult InstallResult;
};

TTempFolder* Installed::Scratch = nullptr;
std::string Installed::Staging;
std::string Installed::Prefix;
ToolResult Installed::InstallResult;

// Relative to the prefix, so the same text serves for the list of files and for the commands.
const std::string PkgInfo = std::string("bin/") + TAVIK_PC_NAME + "-pkginfo";
const std::string Palette = std::string("bin/") + TAVIK_PC_NAME + "-palette";

TEST_F(Installed, ThePrefixHoldsLibrariesHeadersToolsConfigurationAndPkgConfigFiles) {
    const std::string config = std::string("lib/cmake/") + TAVIK_CONFIG_NAME + "/";
    for (const std::string& file :
         {std::string("lib/") + TAVIK_LIBRARY_LINK_NAME, std::string("lib/") + TAVIK_QTUI_LINK_NAME,
          std::string("include/tavik/core/BPLClient.h"), std::string("include/tavik/server/BPLServer.h"),
          std::string("include/tavik/platform/packages/PackageUnits.h"),
          std::string("include/tavik/platform/typeinfo/TypInfo.h"),
          std::string("include/tavik/qtui/AppObjectUi.h"),
          std::string("include/tavik/qtui/WidgetComponent.h"), std::string("include/tavik/qtui/QtGraphics.h"),
          config + TAVIK_CONFIG_NAME + "Config.cmake", config + TAVIK_CONFIG_NAME + "ConfigVersion.cmake",
          config + "TavikPackage.cmake", config + "TavikPackageRecords.cmake", config + "tavik-bitmap",
          std::string("lib/pkgconfig/") + TAVIK_PC_NAME + ".pc",
          std::string("lib/pkgconfig/") + TAVIK_PC_NAME + "-qtui.pc", PkgInfo, Palette})
        EXPECT_TRUE(fs::exists(Prefix + "/" + file)) << file;
    // Private and internal headers stay in the source tree.
    for (const auto& entry : fs::recursive_directory_iterator(Prefix + "/include"))
        for (const char* kind : {"_p.h", "_i.h"})
            EXPECT_EQ(entry.path().filename().string().find(kind), std::string::npos) << entry.path();
    // Nothing names the folders of the build machine: the prefix can move. (The debugging
    // information of tavik-bitmap names its sources, which it never opens.)
    for (const std::string& folder : {std::string("/lib/cmake"), std::string("/lib/pkgconfig")})
        for (const auto& entry : fs::recursive_directory_iterator(Prefix + folder)) {
            const std::string text = ReadFile(entry.path().string());
            if (text.starts_with("\x7f"
                                 "ELF"))
                continue;
            for (const std::string& path :
                 {Staging, std::string(TAVIK_BINARY_DIR), std::string(TAVIK_SOURCE_DIR)})
                EXPECT_EQ(text.find(path), std::string::npos) << entry.path() << " names " << path;
        }
}

TEST_F(Installed, TheToolsRunFromTheMovedPrefix) {
    // The library is itself a package with records, so it serves as input for both tools.
    const auto info =
        RunTool({Prefix + "/" + PkgInfo, Prefix + "/lib/" + TAVIK_LIBRARY_LINK_NAME}, Scratch->Path());
    EXPECT_EQ(info.Status, 0) << Show(info);
    EXPECT_NE(info.Out.find("  description: Tavik plug-in framework\n"), std::string::npos) << Show(info);
    // The offscreen platform lets this Qt program run on a machine without a display.
    const auto palette = RunTool({Prefix + "/" + Palette, Prefix + "/lib/" + TAVIK_LIBRARY_LINK_NAME},
                                 Scratch->Path(), {}, {"QT_QPA_PLATFORM=offscreen"});
    EXPECT_EQ(palette.Status, 0) << Show(palette);
    EXPECT_NE(palette.Out.find("TDynBPLServer"), std::string::npos) << Show(palette);
}

TEST_F(Installed, APluginAndTwoHostsBuiltAgainstItWithCMakeWorkTogether) {
    const TOutsideBuild outside = Outside("cmake-build");
    ASSERT_TRUE(outside.WithCMake());
    outside.RunHosts();

    // The hosts find the installed libraries, not those of the build tree.
    for (const std::string& program : {outside.Host(), outside.Window()}) {
        const auto ldd = RunTool({"ldd", program}, Scratch->Path());
        EXPECT_NE(ldd.Out.find(Prefix + "/lib/" + TAVIK_LIBRARY_SONAME), std::string::npos) << ldd.Out;
    }

    // The package's records were written by the installed tavik_add_package, with every kind.
    const auto info = RunTool({Prefix + "/" + PkgInfo, "--resources", outside.Plugin()}, Scratch->Path());
    EXPECT_NE(info.Out.find("  description: Hello from outside\n  interfaceVersion: 2\n  units: Hello\n"),
              std::string::npos)
        << Show(info);
    for (const char* record : {"HELLOMODULE form", "GREET bitmap 822", "ICON bitmap 808", "NOTES text 34",
                               "VERSION version", "SOURCE data"})
        EXPECT_NE(info.Out.find(std::string("  resources: ") + record), std::string::npos) << record << "\n"
                                                                                           << Show(info);
}

TEST_F(Installed, APluginAndTwoHostsBuiltWithPkgConfigWorkTogether) {
    const TOutsideBuild outside = Outside("pkg-config-build");
    ASSERT_TRUE(outside.WithPkgConfig());
    outside.RunHosts();
    const auto info = RunTool({Prefix + "/" + PkgInfo, "--resources", outside.Plugin()}, Scratch->Path());
    EXPECT_NE(info.Out.find("  description: Hello from outside\n  interfaceVersion: 2\n  units: Hello\n"),
              std::string::npos)
        << Show(info);
    EXPECT_NE(info.Out.find("  resources: GREET bitmap 822\n  resources: ICON bitmap 808\n"),
              std::string::npos)
        << Show(info);
}

// The guide's examples, each the whole project of a user as its page shows it, built
// against the installation; each host's run is a test of that build, which compares what
// it prints with the output its page shows.
TEST_F(Installed, TheGuidesExamplesBuildAndPrintWhatTheirPagesShow) {
    const std::string folder = Scratch->File("guide");
    const auto configure = TavikTest::ConfigureOutside(std::string(TAVIK_SOURCE_DIR) + "/docs/examples",
                                                       folder, Prefix, Scratch->Path());
    ASSERT_EQ(configure.Status, 0) << Show(configure);
    const auto compile = RunTool({TAVIK_CMAKE_COMMAND, "--build", folder, "-j3"}, Scratch->Path());
    ASSERT_EQ(compile.Status, 0) << Show(compile);
    const auto run =
        RunTool({TAVIK_CTEST_COMMAND, "--test-dir", folder, "--output-on-failure"}, Scratch->Path());
    EXPECT_EQ(run.Status, 0) << Show(run);
    EXPECT_NE(run.Out.find("100% tests passed"), std::string::npos) << Show(run);
}

// find_package of the installed configuration: its version and its components.
struct TFindCase {
    // Becomes the end of the test's name and what PrintTo shows.
    const char* Name;
    // Empty asks for no particular version.
    std::string Version;
    // A CMake list, with semicolons between the names.
    std::string Components;
    // Whether configuring has to succeed. The texts in Says are looked for in either case.
    bool Found;
    std::vector<std::string> Says; ///< in CMake's output
};

// A test suite of its own, so the inherited SetUpTestSuite installs once more for it, into a new
// scratch folder.
class FindPackage : public Installed, public ::testing::WithParamInterface<TFindCase> {};

TEST_P(FindPackage, AcceptsItsVersionAndComponentsOnly) {
    const TFindCase& c = GetParam();
    // The cases share one build folder and so its CMake cache. Version and components are
    // therefore passed even when empty, or the values of an earlier case would still hold.
    const auto configure =
        RunTool({TAVIK_CMAKE_COMMAND, "-S", TavikTest::OutsideSource + "/find", "-B", Scratch->File("find"),
                 "-DCMAKE_PREFIX_PATH=" + Prefix, std::string("-DTAVIK_CONFIG=") + TAVIK_CONFIG_NAME,
                 "-DTAVIK_VERSION=" + c.Version, "-DTAVIK_COMPONENTS=" + c.Components,
                 std::string("-DCMAKE_CXX_COMPILER=") + TAVIK_CXX_COMPILER},
                Scratch->Path());
    EXPECT_EQ(configure.Status == 0, c.Found) << Show(configure);
    // CMake wraps its messages at a width of its own.
    std::string said;
    // Output and errors are split into words and joined by single spaces, so a message that CMake
    // broke over two lines still matches. The texts in Says must use single spaces for the same
    // reason.
    for (const std::string& word : TavikTest::Words(configure.Out + configure.Err))
        said += word + " ";
    for (const std::string& text : c.Says)
        EXPECT_NE(said.find(text), std::string::npos) << text << "\n" << Show(configure);
}

INSTANTIATE_TEST_SUITE_P(
    Installed, FindPackage,
    ::testing::Values(
        TFindCase{"SameMajorVersion", "1.0", "", true, {"Tavik::tavik: yes", "Tavik::qtui: no"}},
        TFindCase{"WithQtui", "1.0", "qtui", true, {"Tavik::tavik: yes", "Tavik::qtui: yes"}},
        TFindCase{"NextMajorVersion", "2.0", "", false, {"version: 1.0.0"}},
        TFindCase{"UnknownComponent",
                  "",
                  "qtui;charts",
                  false,
                  {"NOT FOUND",
                   std::string(TAVIK_CONFIG_NAME) + " has no component charts (its components: qtui)"}}),
    TavikTest::CaseName());

// Every installed header compiles as the only include of a file, with the flags that
// pkg-config gives and every warning an error: none relies on what its users include first.
TEST_F(Installed, EveryHeaderCompilesOnItsOwn) {
    // PKG_CONFIG_PATH leads pkg-config to the files of the moved prefix. The flags of the -qtui
    // package are used for all headers, since the Qt ones need them.
    const auto flags = RunTool({"pkg-config", "--cflags", std::string(TAVIK_PC_NAME) + "-qtui"},
                               Scratch->Path(), {}, {"PKG_CONFIG_PATH=" + Prefix + "/lib/pkgconfig"});
    ASSERT_EQ(flags.Status, 0) << Show(flags);
    std::vector<std::string> headers;
    // Paths are taken relative to the include folder, so each header is included the way a user
    // writes it, such as tavik/core/BPLClient.h.
    for (const auto& entry : fs::recursive_directory_iterator(Prefix + "/include"))
        if (entry.path().extension() == ".h")
            headers.push_back(fs::relative(entry.path(), Prefix + "/include").string());
    std::sort(headers.begin(), headers.end());
    // Guards against an empty or nearly empty list, with which the test would pass without
    // compiling anything.
    ASSERT_GT(headers.size(), 30U);

    // A few compilers at a time, each with a folder for its output.
    std::atomic<std::size_t> next = 0;
    // Guards failures, the one container that the workers change. The list of headers and the
    // flags are just read while they run.
    std::mutex failuresLock;
    std::vector<std::string> failures;
    const auto work = [&](int worker) {
        // The workers all name their source only.cpp, so without separate folders they would
        // overwrite each other's file during a compile.
        const std::string folder = Scratch->File("headers-" + std::to_string(worker));
        fs::create_directories(folder);
        // The atomic increment gives each index to one worker. At the end each of the three takes
        // one index too many and stops at the comparison, before using it.
        for (std::size_t i = next++; i < headers.size(); i = next++) {
            const std::string source = folder + "/only.cpp";
            TavikTest::WriteFile(source, "#include <" + headers[i] + ">\n");
            // With -fsyntax-only the header is fully checked but no object file is written.
            std::vector<std::string> command = {TAVIK_CXX_COMPILER, "-std=c++20", "-Wall",         "-Wextra",
                                                "-Wpedantic",       "-Werror",    "-fsyntax-only", source};
            for (const std::string& word : TavikTest::Words(flags.Out))
                command.push_back(word);
            const auto compile = RunTool(command, folder);
            if (compile.Status != 0) {
                const std::lock_guard lock(failuresLock);
                failures.push_back(headers[i] + ":\n" + compile.Err);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker)
        workers.emplace_back(work, worker);
    // The threads use local variables by reference, so they have to end before the function does.
    // After the joins failures can be read without the lock.
    for (std::thread& worker : workers)
        worker.join();
    // Workers finish in no fixed order; sorting makes the report the same from run to run.
    std::sort(failures.begin(), failures.end());
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

} // namespace
