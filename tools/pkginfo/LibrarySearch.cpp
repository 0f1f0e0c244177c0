/*
 * Resolves a library name to a file by trying folder lists in the dynamic loader's order and
 * accepting the first candidate whose ELF header suits the package. The constructor gathers the
 * folders that don't depend on a package, from the environment, the loader's configuration and the
 * built-in defaults. Find combines them with the RPath and RunPath of the package at hand,
 * expanding $ORIGIN only in those two. It opens the package and the candidates again on each call
 * and changes no member.
 */
#include "tools/pkginfo/LibrarySearch.h"

#include <elf.h>
#include <fcntl.h>
#include <glob.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace TavikTools {

namespace {

namespace fs = std::filesystem;

// What the loader compares before it accepts a file: ELF class, byte order and machine.
struct TElfIdentity {
    // Stays false when the file can't be opened, is shorter than the bytes read, or lacks the ELF
    // magic; the other fields mean nothing then.
    bool Valid = false;
    unsigned char Class = 0;
    unsigned char Data = 0;
    std::uint16_t Machine = 0;

    bool operator==(const TElfIdentity&) const = default;
};

TElfIdentity IdentityOf(const std::string& file) {
    TElfIdentity id;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return id;
    // Sixteen identification bytes, then e_type and e_machine at two bytes each. These offsets are
    // the same in 32-bit and 64-bit files, so one read serves both.
    unsigned char header[EI_NIDENT + 4] = {};
    const ssize_t n = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return id;
    id.Valid = true;
    id.Class = header[EI_CLASS];
    id.Data = header[EI_DATA];
    const unsigned char* m = header + EI_NIDENT + 2; // e_machine follows e_type
    // The machine number is stored in the file's own byte order, so it is assembled by hand: the
    // bytes 3e 00 in a little-endian file give 0x003e, whatever the host's order.
    id.Machine = id.Data == ELFDATA2MSB ? static_cast<std::uint16_t>(m[0] << 8 | m[1])
                                        : static_cast<std::uint16_t>(m[1] << 8 | m[0]);
    return id;
}

std::vector<std::string> SplitList(const std::string& text, const char* separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The <= keeps empty entries, including a last one: "/a::/b:" gives "/a", "", "/b" and "".
    // Find turns an empty entry into the current folder.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(separators, start);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string Trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Appends to folders in reading order, so an included file's folders land where its include line
// stands. A file that can't be opened adds nothing.
void ReadLoaderConfig(const std::string& file, int depth, std::vector<std::string>& folders) {
    if (depth > 8) // an include loop
        return;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The blank after the word is required, so a folder whose name merely begins with
        // "include" isn't taken for a directive.
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = Trim(line.substr(8));
            if (!pattern.empty() && pattern[0] != '/')
                pattern = fs::path(file).parent_path().string() + "/" + pattern;
            glob_t matches{};
            if (::glob(pattern.c_str(), 0, nullptr, &matches) == 0)
                for (std::size_t i = 0; i < matches.gl_pathc; ++i)
                    ReadLoaderConfig(matches.gl_pathv[i], depth + 1, folders);
            ::globfree(&matches);
        } else if (line.rfind("hwcap", 0) != 0) {
            // Drops a "=type" suffix, so "/opt/lib=libc6" adds "/opt/lib".
            folders.push_back(line.substr(0, line.find('=')));
        }
    }
}

// The package's folder as the loader sees it: $ORIGIN.
std::string OriginOf(const std::string& fileName) {
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(fileName), error).parent_path();
    // Only the folder has its symbolic links resolved. A package that is itself a link keeps the
    // folder of the link, not of its target. If resolving fails, the absolute folder is used.
    const fs::path real = fs::canonical(folder, error);
    return (error ? folder : real).string();
}

// Expands $ORIGIN and ${ORIGIN}; false when the folder names another token.
bool ExpandFolder(std::string folder, const std::string& origin, std::string& expanded) {
    expanded.clear();
    for (std::size_t i = 0; i < folder.size(); ++i) {
        if (folder[i] != '$') {
            expanded += folder[i];
            continue;
        }
        // The next character must end the name, so "$ORIGINAL" is refused, while "$ORIGIN/../lib"
        // with origin "/opt/app" gives "/opt/app/../lib". The index moves by one less than the
        // token's length because the loop adds the last step.
        if (folder.compare(i, 7, "$ORIGIN") == 0 &&
            (i + 7 == folder.size() ||
             !(std::isalnum(static_cast<unsigned char>(folder[i + 7])) || folder[i + 7] == '_'))) {
            expanded += origin;
            i += 6;
        } else if (folder.compare(i, 9, "${ORIGIN}") == 0) {
            expanded += origin;
            i += 8;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

TLibrarySearch::TLibrarySearch() {
    // An empty entry of LD_LIBRARY_PATH is the current folder.
    if (const char* env = std::getenv("LD_LIBRARY_PATH"); env != nullptr && *env != '\0')
        FEnvironmentPath = SplitList(env, ":;");
    ReadLoaderConfig("/etc/ld.so.conf", 0, FConfiguredPath);
#if defined(__x86_64__)
    FDefaultPath = {"/lib/x86_64-linux-gnu", "/usr/lib/x86_64-linux-gnu", "/lib64", "/usr/lib64"};
#elif defined(__aarch64__)
    FDefaultPath = {"/lib/aarch64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/lib64", "/usr/lib64"};
#elif defined(__i386__)
    FDefaultPath = {"/lib/i386-linux-gnu", "/usr/lib/i386-linux-gnu"};
#endif
    // Appended after the architecture's own folders, so those win when both hold the library.
    FDefaultPath.insert(FDefaultPath.end(), {"/lib", "/usr/lib"});
}

std::string TLibrarySearch::Find(const std::string& library, const Tavik::TPackageInfo& info) const {
    const TElfIdentity wanted = IdentityOf(info.FileName);
    const auto accept = [&](const std::string& candidate) {
        std::error_code error;
        if (!fs::is_regular_file(candidate, error))
            return false;
        const TElfIdentity id = IdentityOf(candidate);
        // If the package's own header couldn't be read there is nothing to compare with, and any
        // ELF file is accepted.
        return id.Valid && (!wanted.Valid || id == wanted);
    };
    // A name with a slash is a path: it is tested as written and no folder is searched.
    if (library.find('/') != std::string::npos)
        return accept(library) ? library : std::string();

    const std::string origin = OriginOf(info.FileName);
    const auto search = [&](const std::vector<std::string>& folders, bool expand) -> std::string {
        for (const std::string& folder : folders) {
            std::string dir = folder;
            if (expand && !ExpandFolder(folder, origin, dir))
                continue;
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + library;
            if (accept(candidate))
                return candidate;
        }
        return {};
    };
    std::string found;
    // A RunPath switches RPath off entirely, even if the library is in none of its folders. The
    // order of these searches decides which of several matching files is returned.
    if (info.RunPath.empty() && !(found = search(info.RPath, true)).empty())
        return found;
    if (!(found = search(FEnvironmentPath, false)).empty())
        return found;
    if (!(found = search(info.RunPath, true)).empty())
        return found;
    if (!(found = search(FConfiguredPath, false)).empty())
        return found;
    return search(FDefaultPath, false);
}

} // namespace TavikTools
