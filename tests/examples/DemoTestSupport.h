#pragma once

// Running the demo host (or the driver of its window) as a user does: a configuration of
// its own in a fresh folder, beside a link to the built plug-ins, and the program's output
// and exit code.

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace DemoTest {

/// A fresh folder that holds a copy of the shipped configuration, tavik-demo.ini, and a
/// link "plugins" to the folder of the built example packages.
/// @throws std::runtime_error or std::filesystem::filesystem_error when it cannot be made.
inline TavikTest::TTempFolder DemoFolder() {
    TavikTest::TTempFolder folder("demo");
    folder.Copy(std::string(TAVIK_SOURCE_DIR) + "/examples/host/tavik-demo.ini", "tavik-demo.ini");
    std::filesystem::create_directory_symlink(std::string(TAVIK_BINARY_DIR) + "/bin/plugins",
                                              folder.File("plugins"));
    return folder;
}

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

/// Runs `program` with `arguments` (already quoted for the shell) and `environment`
/// ("NAME=value ...", put in front), from `folder`; its own runtime folder keeps Qt quiet.
inline TRun RunProgram(const std::string& program, const TavikTest::TTempFolder& folder,
                       const std::string& arguments, const std::string& environment = {}) {
    const std::string command = "cd \"" + folder.Path() + "\" && XDG_RUNTIME_DIR=\"" + folder.Path() + "\" " +
                                environment + " \"" + program + "\" " + arguments + " >\"" +
                                folder.File("out.txt") + "\" 2>\"" + folder.File("err.txt") + "\"";
    const int status = std::system(command.c_str());
    TRun run;
    run.ExitCode =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    run.Out = folder.Read("out.txt");
    run.Err = folder.Read("err.txt");
    return run;
}

/// Runs bin/tavik-demo so (see RunProgram).
inline TRun RunDemo(const TavikTest::TTempFolder& folder, const std::string& arguments,
                    const std::string& environment = {}) {
    return RunProgram(std::string(TAVIK_BINARY_DIR) + "/bin/tavik-demo", folder, arguments, environment);
}

} // namespace DemoTest
