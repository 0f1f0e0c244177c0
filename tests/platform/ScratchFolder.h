#pragma once

// A fresh folder under the system's temporary folder, removed with all its content.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace TavikTest {

class ScratchFolder {
public:
    ScratchFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "tavik-test-XXXXXX").string();
        if (::mkdtemp(templ.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        FPath = templ;
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }

    /// The folder, without a trailing separator.
    const std::string& Path() const { return FPath; }
    /// The full name of `name` in the folder.
    std::string File(const std::string& name) const { return FPath + "/" + name; }

    static void Write(const std::string& fileName, const std::string& content) {
        std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
        out << content;
    }
    static std::string Read(const std::string& fileName) {
        std::ifstream in(fileName, std::ios::binary);
        std::ostringstream content;
        if (in)
            content << in.rdbuf();
        return content.str();
    }
    /// The names in the folder, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(FPath))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string FPath;
};

} // namespace TavikTest
