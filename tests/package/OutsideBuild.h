#pragma once

// The plug-in and the two hosts of tests/package/outside built against an installed Tavik
// (a prefix made by cmake --install, or the root the Debian packages are unpacked into), once
// with CMake and once with plain compiler lines from pkg-config, and what they print.

#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace TavikTest {

/// What hello-host prints for Hello.bpl.
inline const std::string HostExpected = "description: Hello from outside\n"
                                        "clients: 1\n"
                                        "handled: 1\n"
                                        "reply: Hello, host\n"
                                        "packages left: 0\n";

/// What hello-window prints for Hello.bpl.
inline const std::string WindowExpected =
    "menu: &Hello\n"
    "command: Say &hello, in the menu 1, with an icon 1\n"
    "dock: Greetings, on the left 1, notes: Greets whoever calls Hello.Greet.\n"
    "dock shows: Greetings:\n"
    "after two clicks: Greetings: Hello! Hello!\n"
    "handled: 1\n"
    "reply: Hello, host\n"
    "after unload: menu gone, objects 0, docks 0\n";

inline const std::string OutsideSource = std::string(TAVIK_SOURCE_DIR) + "/tests/package/outside";

/// The exit status and everything a run printed, for a failure message.
inline std::string Show(const ToolResult& r) {
    return "status " + std::to_string(r.Status) + "\n" + r.Out + r.Err;
}

/// `text` split at blanks and line ends.
inline std::vector<std::string> Words(const std::string& text) {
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

/// Configures the project `source` outside the tree in `folder` against the installation at
/// `prefix`: its find_package(Tavik) finds the installed package under its name,
/// TAVIK_CONFIG_NAME (FindTavikUnderItsName.cmake).
inline ToolResult ConfigureOutside(const std::string& source, const std::string& folder,
                                   const std::string& prefix, const std::string& scratch) {
    return RunTool({TAVIK_CMAKE_COMMAND, "-S", source, "-B", folder, "-DCMAKE_PREFIX_PATH=" + prefix,
                    std::string("-DTAVIK_CONFIG=") + TAVIK_CONFIG_NAME,
                    "-DCMAKE_PROJECT_TOP_LEVEL_INCLUDES=" + std::string(TAVIK_SOURCE_DIR) +
                        "/tests/package/FindTavikUnderItsName.cmake",
                    std::string("-DCMAKE_CXX_COMPILER=") + TAVIK_CXX_COMPILER,
                    std::string("-DCMAKE_CXX_FLAGS=") + TAVIK_OUTSIDE_FLAGS, "-DCMAKE_BUILD_TYPE=Debug"},
                   scratch);
}

/// The outside programs built in `Folder` against the installation at `Prefix`, the folder
/// that holds include/, lib/ and bin/; `Scratch` takes what the tools print. Every step
/// reports its failure through GoogleTest and says whether it succeeded.
struct TOutsideBuild {
    std::string Prefix;
    std::string Folder;
    std::string Scratch;

    std::string Plugin() const { return Folder + "/plugins/Hello.bpl"; }
    std::string Host() const { return Folder + "/hello-host"; }
    std::string Window() const { return Folder + "/hello-window"; }

    /// Configures tests/package/outside and builds it.
    bool WithCMake() const {
        const auto configure = ConfigureOutside(OutsideSource, Folder, Prefix, Scratch);
        EXPECT_EQ(configure.Status, 0) << Show(configure);
        if (configure.Status != 0)
            return false;
        const auto compile = RunTool({TAVIK_CMAKE_COMMAND, "--build", Folder, "-j3"}, Scratch);
        EXPECT_EQ(compile.Status, 0) << Show(compile);
        return compile.Status == 0;
    }

    /// The same with the compiler alone: the package's records source from the installed
    /// generator (the arguments of the CMake build's tavik_add_package), then one compiler
    /// line per program with the flags of `pkg-config --cflags --libs`.
    bool WithPkgConfig() const {
        std::filesystem::create_directories(Folder + "/plugins");
        const std::vector<std::string> environment = {"PKG_CONFIG_PATH=" + Prefix + "/" + TAVIK_LIBDIR +
                                                      "/pkgconfig"};
        const auto pkgConfig = [&](const std::vector<std::string>& args) {
            std::vector<std::string> command = {"pkg-config"};
            command.insert(command.end(), args.begin(), args.end());
            const auto result = RunTool(command, Scratch, {}, environment);
            EXPECT_EQ(result.Status, 0) << Show(result);
            return result.Out;
        };
        const std::string qtui = std::string(TAVIK_PC_NAME) + "-qtui";
        const std::string script = Words(pkgConfig({"--variable=package_records", TAVIK_PC_NAME})).at(0);
        const auto records = RunTool(
            {TAVIK_CMAKE_COMMAND, "-P", script, "--", "Hello", "DESCRIPTION", "Hello from outside", "UNITS",
             "Hello", "RESOURCES", "form:HELLOMODULE=" + OutsideSource + "/hello.tfm",
             "bitmap:GREET=" + OutsideSource + "/greet.bmp", "bitmap:ICON=" + OutsideSource + "/icon.png",
             "text:NOTES=" + OutsideSource + "/notes.txt",
             "version:VERSION=" + OutsideSource + "/version.txt",
             "data:SOURCE=" + OutsideSource + "/hello.cpp"},
            Scratch, Folder);
        EXPECT_EQ(records.Status, 0) << Show(records);
        EXPECT_EQ(records.Err, "");
        if (records.Status != 0)
            return false;
        // What the generator writes, the bitmap made of the PNG among it, and nothing else.
        std::vector<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(Folder + "/Hello.package"))
            written.push_back(entry.path().filename().string());
        std::sort(written.begin(), written.end());
        EXPECT_EQ(written, (std::vector<std::string>{"DESCRIPTION.txt", "Hello_package.cpp", "ICON.dib"}));

        struct TProgram {
            std::string Output;
            std::vector<std::string> Sources;
            std::vector<std::string> Options;
            std::string PcName;
        };
        const std::vector<TProgram> programs = {
            {Plugin(),
             {OutsideSource + "/hello.cpp", Folder + "/Hello.package/Hello_package.cpp"},
             {"-shared", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-fno-gnu-unique",
              "-Wl,--as-needed"},
             qtui},
            {Host(), {OutsideSource + "/host.cpp"}, {}, TAVIK_PC_NAME},
            {Window(), {OutsideSource + "/window.cpp"}, {}, qtui},
        };
        for (const TProgram& program : programs) {
            std::vector<std::string> command = {TAVIK_CXX_COMPILER};
            command.insert(command.end(), program.Options.begin(), program.Options.end());
            command.insert(command.end(), program.Sources.begin(), program.Sources.end());
            command.insert(command.end(), {"-o", program.Output});
            // The flags the library was built with that every program using it needs too.
            for (const std::string& text :
                 {std::string(TAVIK_OUTSIDE_FLAGS), pkgConfig({"--cflags", "--libs", program.PcName})})
                for (const std::string& word : Words(text))
                    command.push_back(word);
            const auto compile = RunTool(command, Scratch, Folder);
            EXPECT_EQ(compile.Status, 0) << Show(compile);
            if (compile.Status != 0)
                return false;
        }
        return true;
    }

    /// Runs both hosts on the plug-in, without LD_LIBRARY_PATH, and checks what they print.
    void RunHosts() const {
        const auto host = RunTool({Host(), Plugin()}, Scratch);
        EXPECT_EQ(host.Status, 0) << Show(host);
        EXPECT_EQ(host.Out, HostExpected);
        const auto window = RunTool({Window(), Plugin()}, Scratch, {}, {"QT_QPA_PLATFORM=offscreen"});
        EXPECT_EQ(window.Status, 0) << Show(window);
        EXPECT_EQ(window.Out, WindowExpected);
    }
};

} // namespace TavikTest
