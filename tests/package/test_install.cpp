// Installation: cmake --install puts the library, its headers, the CMake package
// configuration and the pkg-config file into a prefix; a plug-in and a host built outside
// the tree against that prefix, with either, work together.

#include "tests/support/TempFolder.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using TavikTest::RunTool;
using TavikTest::ToolResult;
using TavikTest::TTempFolder;

const std::string Expected = "description: Hello from outside\n"
                             "clients: 1\n"
                             "handled: 1\n"
                             "reply: Hello, host\n"
                             "packages left: 0\n";

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (c == ' ' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

std::vector<std::string> ConfigureOutside(const std::string& build, const std::string& prefix) {
    return {TAVIK_CMAKE_COMMAND,
            "-S",
            std::string(TAVIK_SOURCE_DIR) + "/tests/package/outside",
            "-B",
            build,
            "-DCMAKE_PREFIX_PATH=" + prefix,
            std::string("-DTAVIK_CONFIG=") + TAVIK_CONFIG_NAME,
            std::string("-DCMAKE_CXX_COMPILER=") + TAVIK_CXX_COMPILER,
            std::string("-DCMAKE_CXX_FLAGS=") + TAVIK_OUTSIDE_FLAGS,
            "-DCMAKE_BUILD_TYPE=Debug"};
}

std::string Show(const ToolResult& r) {
    return "status " + std::to_string(r.Status) + "\n" + r.Out + r.Err;
}

class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Scratch = new TTempFolder;
        Prefix = Scratch->File("prefix");
        InstallResult = RunTool({TAVIK_CMAKE_COMMAND, "--install", TAVIK_BINARY_DIR, "--prefix", Prefix},
                                Scratch->Path());
    }
    static void TearDownTestSuite() {
        delete Scratch;
        Scratch = nullptr;
    }
    void SetUp() override { ASSERT_EQ(InstallResult.Status, 0) << Show(InstallResult); }

    static TTempFolder* Scratch;
    static std::string Prefix;
    static ToolResult InstallResult;
};

TTempFolder* Installed::Scratch = nullptr;
std::string Installed::Prefix;
ToolResult Installed::InstallResult;

TEST_F(Installed, ThePrefixHoldsLibraryHeadersConfigurationAndPkgConfigFile) {
    namespace fs = std::filesystem;
    const std::string lib = std::string("lib") + "/" + TAVIK_LIBRARY_LINK_NAME;
    for (const std::string& file :
         {lib, std::string("include/tavik/core/BPLClient.h"), std::string("include/tavik/server/BPLServer.h"),
          std::string("include/tavik/platform/packages/PackageUnits.h"),
          std::string("include/tavik/platform/typeinfo/TypInfo.h"),
          std::string("lib/cmake/") + TAVIK_CONFIG_NAME + "/" + TAVIK_CONFIG_NAME + "Config.cmake",
          std::string("lib/cmake/") + TAVIK_CONFIG_NAME + "/TavikPackage.cmake",
          std::string("lib/pkgconfig/") + TAVIK_PC_NAME + ".pc"})
        EXPECT_TRUE(fs::exists(Prefix + "/" + file)) << file;
    // Private headers stay in the source tree.
    for (const auto& entry : fs::recursive_directory_iterator(Prefix + "/include"))
        EXPECT_EQ(entry.path().filename().string().find("_p.h"), std::string::npos) << entry.path();
}

TEST_F(Installed, APluginAndAHostBuiltAgainstItWithCMakeWorkTogether) {
    const std::string build = Scratch->File("outside-build");
    const auto configure = RunTool(ConfigureOutside(build, Prefix), Scratch->Path());
    ASSERT_EQ(configure.Status, 0) << Show(configure);
    const auto compile = RunTool({TAVIK_CMAKE_COMMAND, "--build", build, "-j4"}, Scratch->Path());
    ASSERT_EQ(compile.Status, 0) << Show(compile);

    // The host finds the installed library, not the one of the build tree.
    const auto host = RunTool({build + "/hello-host", build + "/Hello.bpl"}, Scratch->Path());
    EXPECT_EQ(host.Status, 0) << Show(host);
    EXPECT_EQ(host.Out, Expected);
    const auto ldd = RunTool({"ldd", build + "/hello-host"}, Scratch->Path());
    EXPECT_NE(ldd.Out.find(Prefix + "/lib/"), std::string::npos) << ldd.Out;

    // The package's records were written by the installed tavik_add_package.
    const auto info = RunTool({std::string(TAVIK_BINARY_DIR) + "/bin/tavik-pkginfo", build + "/Hello.bpl"},
                              Scratch->Path());
    EXPECT_NE(info.Out.find("  description: Hello from outside\n  interface version: 1\n  unit: Hello\n"),
              std::string::npos)
        << Show(info);
}

TEST_F(Installed, AHostBuiltWithPkgConfigLoadsTheSamePlugin) {
    // The plug-in of the CMake build, when it is there; otherwise it is built here first.
    const std::string build = Scratch->File("outside-build");
    if (!std::filesystem::exists(build + "/Hello.bpl")) {
        const auto configure = RunTool(ConfigureOutside(build, Prefix), Scratch->Path());
        ASSERT_EQ(configure.Status, 0) << Show(configure);
        const auto compile =
            RunTool({TAVIK_CMAKE_COMMAND, "--build", build, "--target", "Hello"}, Scratch->Path());
        ASSERT_EQ(compile.Status, 0) << Show(compile);
    }
    const std::vector<std::string> pcEnvironment = {"PKG_CONFIG_PATH=" + Prefix + "/lib/pkgconfig"};
    const auto flags =
        RunTool({"pkg-config", "--cflags", "--libs", TAVIK_PC_NAME}, Scratch->Path(), {}, pcEnvironment);
    ASSERT_EQ(flags.Status, 0) << Show(flags);
    std::vector<std::string> command = {TAVIK_CXX_COMPILER, "-std=c++20",
                                        std::string(TAVIK_SOURCE_DIR) + "/tests/package/outside/host.cpp",
                                        "-o", Scratch->File("pc-host")};
    // The flags the library was built with that every program using it needs too.
    for (const std::string& text : {std::string(TAVIK_OUTSIDE_FLAGS), flags.Out})
        for (const std::string& word : Words(text))
            command.push_back(word);
    const auto compile = RunTool(command, Scratch->Path());
    ASSERT_EQ(compile.Status, 0) << Show(compile) << "flags: " << flags.Out;
    const auto host = RunTool({Scratch->File("pc-host"), build + "/Hello.bpl"}, Scratch->Path(), {},
                              {"LD_LIBRARY_PATH=" + Prefix + "/lib"});
    EXPECT_EQ(host.Status, 0) << Show(host);
    EXPECT_EQ(host.Out, Expected);
}

} // namespace
