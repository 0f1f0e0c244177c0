#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

/// A temporary folder for one benchmark, removed with everything in it when it goes.
class BenchFolder {
public:
    BenchFolder() {
        std::string templ = (std::filesystem::temp_directory_path() / "tavik-bench-XXXXXX").string();
        if (::mkdtemp(templ.data()) != nullptr)
            FPath = std::filesystem::canonical(templ).string();
    }
    BenchFolder(const BenchFolder&) = delete;
    BenchFolder& operator=(const BenchFolder&) = delete;
    ~BenchFolder() {
        std::error_code ec;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, ec);
    }
    /// False when the folder could not be made.
    bool Valid() const { return !FPath.empty(); }
    std::string File(const std::string& name) const { return FPath + "/" + name; }

private:
    std::string FPath;
};
