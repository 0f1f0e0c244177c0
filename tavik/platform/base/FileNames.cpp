/*
 * Works on paths as text, mostly by finding the last separator or by cutting the path into steps.
 * Split drops empty steps and remembers a trailing separator, ExpandFileName resolves the dot
 * steps on that list, and Join puts the text together again. ExtractRelativePath builds on all
 * three, while the extension functions share ExtensionPos. Only the two current-directory
 * functions ask the system.
 */
#include <tavik/platform/base/FileNames.h>

#include <tavik/platform/base/SysUtils.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace Tavik {

namespace {

// The folders of an absolute, normalised path and whether it ends in a separator.
struct SplitPath {
    std::vector<std::string_view> Steps;
    bool TrailingDelim = false;
};

// The steps are views into `path`, so the caller must keep that text alive and unchanged while it
// uses the result. "/a//b/" gives the steps "a" and "b" with TrailingDelim set.
SplitPath Split(std::string_view path) {
    SplitPath result;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(PathDelim, start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            result.Steps.push_back(path.substr(start, end - start));
        // When no separator is left, `end` is the path's size, so this steps past it and ends the
        // loop, for the empty path too.
        start = end + 1;
    }
    result.TrailingDelim = !path.empty() && path.back() == PathDelim;
    return result;
}

// Joins the steps from index `from` on, without a leading separator. When none remain the result
// stays empty even with `trailingDelim`, so "/" does not become "//" in ExpandFileName.
std::string Join(const std::vector<std::string_view>& steps, std::size_t from, bool trailingDelim) {
    std::string out;
    for (std::size_t i = from; i < steps.size(); ++i) {
        if (!out.empty())
            out += PathDelim;
        out += steps[i];
    }
    if (trailingDelim && !out.empty())
        out += PathDelim;
    return out;
}

// Position of the extension's '.' in `fileName`, or npos.
std::size_t ExtensionPos(std::string_view fileName) {
    const std::size_t nameStart =
        fileName.rfind(PathDelim) == std::string_view::npos ? 0 : fileName.rfind(PathDelim) + 1;
    const std::string_view name = fileName.substr(nameStart);
    // ".." needs this test because its last '.' is at position 1, which the check for a leading
    // '.' below lets through.
    if (name == "." || name == "..")
        return std::string_view::npos;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string_view::npos;
    // The position counts from the start of the whole `fileName`: for "dir.d/a.tar.gz" it is 6 + 5
    // = 11.
    return nameStart + dot;
}

} // namespace

int AnsiCompareFileName(std::string_view a, std::string_view b) {
    return AnsiCompareText(a, b);
}

bool AnsiSameFileName(std::string_view a, std::string_view b) {
    return AnsiSameText(a, b);
}

std::string WhyNoSystemFileName(std::string_view fileName) {
    if (fileName.find('\0') != std::string_view::npos)
        return "the file name holds a NUL byte";
    return {};
}

std::string ExpandFileName(std::string_view fileName) {
    if (fileName.empty())
        return {};
    std::string full;
    if (fileName.front() != PathDelim) {
        full = GetCurrentDir();
        full += PathDelim;
    }
    full += fileName;

    const SplitPath split = Split(full);
    std::vector<std::string_view> steps;
    for (std::string_view step : split.Steps) {
        if (step == ".")
            continue;
        if (step == "..") {
            // With no step left to drop, ".." is ignored, so "/../a" becomes "/a".
            if (!steps.empty())
                steps.pop_back();
            continue;
        }
        steps.push_back(step);
    }
    return PathDelim + Join(steps, 0, split.TrailingDelim);
}

std::string ExtractFilePath(std::string_view fileName) {
    const std::size_t pos = fileName.rfind(PathDelim);
    return pos == std::string_view::npos ? std::string() : std::string(fileName.substr(0, pos + 1));
}

std::string ExtractFileName(std::string_view fileName) {
    const std::size_t pos = fileName.rfind(PathDelim);
    return std::string(pos == std::string_view::npos ? fileName : fileName.substr(pos + 1));
}

std::string ExtractFileExt(std::string_view fileName) {
    const std::size_t pos = ExtensionPos(fileName);
    return pos == std::string_view::npos ? std::string() : std::string(fileName.substr(pos));
}

std::string ChangeFileExt(std::string_view fileName, std::string_view extension) {
    const std::size_t pos = ExtensionPos(fileName);
    std::string out(pos == std::string_view::npos ? fileName : fileName.substr(0, pos));
    out += extension;
    return out;
}

std::string ExtractRelativePath(std::string_view baseFolder, std::string_view fileName) {
    if (fileName.empty())
        return {};
    if (baseFolder.empty())
        return std::string(fileName);
    // Both expanded names need variables of their own, since the splits below only point into
    // them.
    const std::string base = ExpandFileName(baseFolder);
    const std::string file = ExpandFileName(fileName);
    const SplitPath baseSplit = Split(base);
    const SplitPath fileSplit = Split(file);

    // The last step of the file name is its name, unless the name ends in a
    // separator, in which case every step is a folder.
    const std::size_t fileFolders = fileSplit.TrailingDelim || fileSplit.Steps.empty()
                                        ? fileSplit.Steps.size()
                                        : fileSplit.Steps.size() - 1;
    // The file's own name never counts as common. Base "/a/b" with file "/a/b" shares only "a" and
    // gives "../b"; with "/a/b/" both steps are folders and the result is empty.
    std::size_t common = 0;
    while (common < baseSplit.Steps.size() && common < fileFolders &&
           AnsiSameFileName(baseSplit.Steps[common], fileSplit.Steps[common]))
        ++common;

    std::string out;
    // Base "/a/b" and file "/a/c/d.txt" have one common folder, so one "../" is followed by
    // "c/d.txt".
    for (std::size_t i = common; i < baseSplit.Steps.size(); ++i) {
        out += "..";
        out += PathDelim;
    }
    out += Join(fileSplit.Steps, common, fileSplit.TrailingDelim);
    return out;
}

std::string IncludeTrailingPathDelimiter(std::string_view path) {
    std::string out(path);
    if (!out.empty() && out.back() != PathDelim)
        out += PathDelim;
    return out;
}

std::string GetCurrentDir() {
    // With an error code the call reports failure here instead of throwing.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

bool SetCurrentDir(std::string_view folder) {
    if (folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::path(folder), ec);
    return !ec;
}

} // namespace Tavik
