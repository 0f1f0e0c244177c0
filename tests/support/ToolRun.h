#pragma once

// Runs a program of the build (a tool, cmake, a host built by a test) and collects what it
// printed, without a shell in between.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TavikTest {

struct ToolResult {
    int Status = -1; ///< the exit status; -1 when the program did not exit normally
    std::string Out;
    std::string Err;
};

/// Runs `args` (args[0] is the program, found on PATH without a folder) in `folder` (the
/// current one when empty) with `environment` entries ("NAME=value") added; stdout and stderr
/// go through files in `scratch`, an existing folder.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& scratch,
                          const std::string& folder = {}, const std::vector<std::string>& environment = {}) {
    const std::string outFile = scratch + "/.tool-out";
    const std::string errFile = scratch + "/.tool-err";
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        if (!folder.empty() && ::chdir(folder.c_str()) != 0)
            ::_exit(126);
        for (const std::string& entry : environment)
            ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    const auto read = [](const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    ToolResult result;
    result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = read(outFile);
    result.Err = read(errFile);
    return result;
}

} // namespace TavikTest
