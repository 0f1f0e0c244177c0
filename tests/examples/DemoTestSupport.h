#pragma once

// Running the demo host as a user does: a configuration of its own in a fresh folder,
// beside a link to the built plug-ins, and the program's output and exit code.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>

namespace DemoTest {

/// A fresh folder that holds a copy of the shipped configuration and a link "plugins" to
/// the folder of the built example packages; removed with its content.
class TDemoFolder {
public:
    TDemoFolder() {
        std::string name = (std::filesystem::temp_directory_path() / "tavik-demo-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FRoot = name;
        std::filesystem::copy_file(std::string(TAVIK_SOURCE_DIR) + "/examples/host/tavik-demo.ini", Config());
        std::filesystem::create_directory_symlink(std::string(TAVIK_BINARY_DIR) + "/bin/plugins",
                                                  FRoot / "plugins");
        std::filesystem::permissions(FRoot, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    TDemoFolder(const TDemoFolder&) = delete;
    TDemoFolder& operator=(const TDemoFolder&) = delete;
    ~TDemoFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FRoot, ignored);
    }

    std::string Path(const std::string& name) const { return (FRoot / name).string(); }
    std::string Config() const { return Path("tavik-demo.ini"); }

    void Write(const std::string& name, const std::string& content) const {
        std::ofstream(FRoot / name, std::ios::binary | std::ios::trunc) << content;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(FRoot / name, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        return content.str();
    }

private:
    std::filesystem::path FRoot;
};

struct TRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

/// Runs bin/tavik-demo with `arguments` (already quoted for the shell) and `environment`
/// ("NAME=value ...", put in front), from `folder`; its own runtime folder keeps Qt quiet.
inline TRun RunDemo(const TDemoFolder& folder, const std::string& arguments,
                    const std::string& environment = {}) {
    const std::string command = "cd \"" + folder.Path("") + "\" && XDG_RUNTIME_DIR=\"" + folder.Path("") +
                                "\" " + environment + " \"" + std::string(TAVIK_BINARY_DIR) +
                                "/bin/tavik-demo\" " + arguments + " >\"" + folder.Path("out.txt") +
                                "\" 2>\"" + folder.Path("err.txt") + "\"";
    const int status = std::system(command.c_str());
    TRun run;
    run.ExitCode =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    run.Out = folder.Read("out.txt");
    run.Err = folder.Read("err.txt");
    return run;
}

} // namespace DemoTest
