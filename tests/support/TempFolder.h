#pragma once

// A fresh folder of a test's (or a benchmark's) own under the system's temporary folder,
// and reading and writing whole files. Header only and free of GoogleTest, so that the
// benchmarks use the same folder as the tests.

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace TavikTest {

/// The whole content of `fileName`; empty when the file is missing or cannot be read, so
/// that a comparison with the expected content shows the difference.
inline std::string ReadFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::ostringstream content;
    if (in)
        content << in.rdbuf();
    return content.str();
}

/// Replaces the content of `fileName` with `content`, creating the file and the folders
/// on its way.
/// @throws std::runtime_error naming the file when it cannot be written.
inline void WriteFile(const std::string& fileName, std::string_view content) {
    std::error_code ignored; // a folder that cannot be made shows as the file that cannot be written
    std::filesystem::create_directories(std::filesystem::path(fileName).parent_path(), ignored);
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write the test file " + fileName);
}

/// The same for bytes.
/// @throws std::runtime_error naming the file when it cannot be written.
inline void WriteFile(const std::string& fileName, std::span<const std::uint8_t> bytes) {
    WriteFile(fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// A folder <system temporary folder>/tavik-<purpose>-XXXXXX, made when the object is and
/// removed with everything in it when the object goes. The folder is held resolved (no
/// links in its path), as the dynamic loader and the file names of the library report it.
class TTempFolder {
public:
    /// Makes the folder; `purpose` names it, so that a folder left by a crashed run shows
    /// whose it was.
    /// @throws std::runtime_error naming the folder and the reason when it cannot be made.
    explicit TTempFolder(const std::string& purpose = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("tavik-" + purpose + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create the temporary folder " + pattern + ": " +
                                     std::strerror(errno));
        FPath = std::filesystem::canonical(pattern).string();
    }
    /// Takes the folder over from `other`, which then removes nothing.
    TTempFolder(TTempFolder&& other) noexcept : FPath(std::exchange(other.FPath, {})) {}
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    TTempFolder& operator=(TTempFolder&&) = delete;
    /// Removes the folder and its content; what cannot be removed stays, silently.
    ~TTempFolder() {
        std::error_code ignored;
        if (!FPath.empty())
            std::filesystem::remove_all(FPath, ignored);
    }

    /// The folder, without a trailing separator.
    const std::string& Path() const { return FPath; }
    /// The full name of `name` (a name or a relative path) in the folder; nothing is made.
    std::string File(const std::string& name) const { return FPath + "/" + name; }

    /// Writes `content` into the file `name` of the folder, making the folders on its
    /// way; returns the file's full name.
    /// @throws std::runtime_error naming the file when it cannot be written.
    std::string Write(const std::string& name, std::string_view content) const {
        WriteFile(File(name), content);
        return File(name);
    }
    /// The same for bytes.
    /// @throws std::runtime_error naming the file when it cannot be written.
    std::string Write(const std::string& name, std::span<const std::uint8_t> bytes) const {
        WriteFile(File(name), bytes);
        return File(name);
    }
    /// Copies the file `source` to `name` in the folder (replacing what is there), making
    /// the folders on its way; returns the copy's full name. A copied package is a module
    /// of its own for the dynamic loader, with its own static state.
    /// @throws std::filesystem::filesystem_error when `source` cannot be copied.
    std::string Copy(const std::string& source, const std::string& name) const {
        const std::string file = File(name);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::filesystem::copy_file(source, file, std::filesystem::copy_options::overwrite_existing);
        return file;
    }
    /// The content of the file `name` in the folder; empty when it is missing.
    std::string Read(const std::string& name) const { return ReadFile(File(name)); }
    /// The names directly in the folder, sorted.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string FPath;
};

} // namespace TavikTest
