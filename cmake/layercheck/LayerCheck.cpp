// tavik-layer-check: checks the includes of the tree against its layers.
//
//   tavik-layer-check --root DIR --layers FILE [--allow FILE] [--stamp FILE]
//                     [--public FOLDER,FOLDER...]
//
// The layers file names the tree's folders, lowest first, one a line ('#' starts a comment).
// Every C and C++ file under those folders is read, and each of its includes that names a file
// of the tree is held against three rules:
//
//   layer    a file includes headers of its own folder and of lower folders only;
//   private  a header named X_p.h is included only from its own folder;
//   cycle    inside a folder the units (X.h, X.cpp, X_p.h and X_i.h of one directory make the
//            unit X) do not include each other in a cycle.
//
// A header named X_i.h is internal: the tree's other folders may include it (the layers still
// hold), but it is never installed.
//
// A quoted include is looked for beside the including file first and then from the top of the
// tree, as the compiler does with the tree's top on the include path; an include in angle
// brackets only from the top. Includes that name no file of the tree (system and generated
// headers) are not checked. With --public, the folders listed are the ones a user includes by their
// path from the top (<tavik/core/X.h> names tavik/core/X.h), and a fourth rule holds:
//
//   spelling an include of a header under those folders is spelt <folder/...>, its path from
//            the top in angle brackets, as users spell it, so that the tree and its users
//            include each header one way;
//   internal a header under those folders that is installed (neither X_p.h nor X_i.h) does not
//            include an internal one, which its users would not find.
//
// The allow file lists includes that are let through, one
// "file -> included file" a line, both relative to the top.
//
// Each broken rule is reported as "file:line: error: [rule] ..." on the standard error; the exit
// status is 1 when there was any, 2 when the check could not run. On success the stamp file, if
// given, is written, so that a build reruns the check only when a source changes.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <queue>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Include {
    std::string File;   // the including file, relative to the top
    int Line = 0;       // its line
    std::string Spelt;  // the include as written, with its quotes or brackets
    std::string Target; // the included file, relative to the top
};

struct Allowed {
    std::string File;
    std::string Target;
    int Line = 0; // in the allow file
    bool Used = false;
};

struct Failure {
    std::string Message;
};

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The lines of a list file without comments and blank lines, with their line numbers.
std::vector<std::pair<int, std::string>> ReadListFile(const fs::path& path) {
    std::ifstream in(path);
    if (!in)
        throw Failure{"cannot read " + path.string()};
    std::vector<std::pair<int, std::string>> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = Trim(line);
        if (!line.empty())
            lines.emplace_back(number, line);
    }
    return lines;
}

bool IsSource(const fs::path& path) {
    static const std::set<std::string> extensions{".h", ".hpp", ".hh", ".inl", ".c", ".cc", ".cpp", ".cxx"};
    return extensions.count(path.extension().string()) != 0;
}

// Whether `file` is a header whose name ends in `suffix` before its extension ("_p": X_p.h).
bool IsHeaderOfKind(const std::string& file, std::string_view suffix) {
    const fs::path path(file);
    const std::string stem = path.stem().string();
    return path.extension() == ".h" && stem.size() > suffix.size() &&
           stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool IsPrivateHeader(const std::string& file) {
    return IsHeaderOfKind(file, "_p");
}

bool IsInternalHeader(const std::string& file) {
    return IsHeaderOfKind(file, "_i");
}

// The unit a file belongs to: its directory and its name without extension and without "_p"
// or "_i".
std::string UnitOf(const std::string& file) {
    const fs::path path(file);
    std::string stem = path.stem().string();
    if (IsPrivateHeader(file) || IsInternalHeader(file))
        stem.resize(stem.size() - 2);
    return (path.parent_path() / stem).generic_string();
}

class Checker {
public:
    Checker(fs::path root, std::vector<std::string> layers)
        : FRoot(std::move(root)), FLayers(std::move(layers)) {}

    void Allow(std::vector<Allowed> allowed) { FAllowed = std::move(allowed); }

    // The folders whose headers are included by their path from the top, as users of the
    // installed headers include them.
    void Public(std::vector<std::string> folders) { FPublic = std::move(folders); }

    // Reads every source of the layers' folders.
    void Scan() {
        std::set<std::string> files;
        for (const std::string& layer : FLayers) {
            const fs::path folder = FRoot / layer;
            if (!fs::is_directory(folder))
                throw Failure{"the layer folder " + layer + " does not exist under " + FRoot.string()};
            for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator();
                 ++it) {
                if (it->is_regular_file() && IsSource(it->path()))
                    files.insert(fs::relative(it->path(), FRoot).generic_string());
            }
        }
        for (const std::string& file : files)
            Read(file);
    }

    // Reports each broken rule; returns how many there were.
    int Check() {
        int count = 0;
        std::vector<const Include*> kept;
        for (const Include& include : FIncludes) {
            if (IsAllowed(include))
                continue;
            if (IsPublic(include.Target) && include.Spelt != "<" + include.Target + ">") {
                Report(include, "spelling",
                       "the headers of " + include.Target.substr(0, include.Target.find('/')) +
                           " are included as <" + include.Target + ">");
                ++count;
            }
            if (IsPublic(include.File) && fs::path(include.File).extension() == ".h" &&
                !IsPrivateHeader(include.File) && !IsInternalHeader(include.File) &&
                IsInternalHeader(include.Target)) {
                Report(include, "internal",
                       "headers named *_i.h are internal to the tree and not installed, and this header is");
                ++count;
            }
            const int from = LayerIndex(include.File);
            const std::optional<int> to = LayerOf(include.Target);
            if (!to || *to > from) {
                Report(include, "layer",
                       FLayers[from] + " may include only its own headers and those of lower layers, and " +
                           (to ? FLayers[*to] + " is above it" : "the header lies outside the layers"));
                ++count;
            }
            if (IsPrivateHeader(include.Target) && to && *to != from) {
                Report(include, "private",
                       "headers named *_p.h are private to their folder, " + FLayers[*to] +
                           ", and this file is in " + FLayers[from]);
                ++count;
            }
            if (to && *to == from && UnitOf(include.File) != UnitOf(include.Target))
                kept.push_back(&include);
        }
        count += CheckCycles(kept);
        for (const Allowed& allowed : FAllowed)
            if (!allowed.Used)
                std::cerr << "layer check: warning: the allowed include " << allowed.File << " -> "
                          << allowed.Target << " (line " << allowed.Line
                          << " of the allow list) is not in the tree any more;"
                          << " take it off the list\n";
        return count;
    }

private:
    fs::path FRoot;
    std::vector<std::string> FLayers;
    std::vector<Allowed> FAllowed;
    std::vector<Include> FIncludes;
    std::vector<std::string> FPublic;

    bool IsPublic(const std::string& file) const {
        return std::any_of(FPublic.begin(), FPublic.end(), [&](const std::string& folder) {
            return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
                   file[folder.size()] == '/';
        });
    }

    std::optional<int> LayerOf(const std::string& file) const {
        std::optional<int> best;
        std::size_t bestLength = 0;
        for (std::size_t i = 0; i < FLayers.size(); ++i) {
            const std::string& layer = FLayers[i];
            if (file.size() > layer.size() && file.compare(0, layer.size(), layer) == 0 &&
                file[layer.size()] == '/' && layer.size() >= bestLength) {
                best = static_cast<int>(i);
                bestLength = layer.size();
            }
        }
        return best;
    }

    int LayerIndex(const std::string& file) const { return *LayerOf(file); }

    bool IsAllowed(const Include& include) {
        for (Allowed& allowed : FAllowed)
            if (allowed.File == include.File && allowed.Target == include.Target) {
                allowed.Used = true;
                return true;
            }
        return false;
    }

    // The file of the tree that an include names, relative to the top, if there is one.
    std::optional<std::string> Resolve(const std::string& file, const std::string& name, bool quoted) const {
        std::vector<fs::path> candidates;
        if (quoted)
            candidates.push_back(fs::path(file).parent_path() / name);
        candidates.emplace_back(name);
        for (const fs::path& candidate : candidates) {
            const fs::path normal = candidate.lexically_normal();
            if (normal.empty() || normal.is_absolute() || *normal.begin() == "..")
                continue;
            if (fs::is_regular_file(FRoot / normal))
                return normal.generic_string();
        }
        return std::nullopt;
    }

    void Read(const std::string& file) {
        std::ifstream in(FRoot / file);
        if (!in)
            throw Failure{"cannot read " + (FRoot / file).string()};
        static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
        std::string line;
        int number = 0;
        bool inComment = false;
        while (std::getline(in, line)) {
            ++number;
            // Only what lies outside block comments counts; a directive starts its line, so a
            // comment that ends on the line leaves the rest of it to look at.
            std::string code;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (inComment) {
                    if (line.compare(i, 2, "*/") == 0) {
                        inComment = false;
                        ++i;
                    }
                } else if (line.compare(i, 2, "/*") == 0) {
                    inComment = true;
                    ++i;
                } else if (line.compare(i, 2, "//") == 0) {
                    break;
                } else {
                    code += line[i];
                }
            }
            std::smatch match;
            if (!std::regex_search(code, match, directive))
                continue;
            const bool quoted = match[1] == "\"";
            const std::string name = match[2];
            if (auto target = Resolve(file, name, quoted))
                FIncludes.push_back(
                    Include{file, number, quoted ? "\"" + name + "\"" : "<" + name + ">", *target});
        }
    }

    static void Report(const Include& include, const std::string& rule, const std::string& why) {
        std::cerr << include.File << ":" << include.Line << ": error: [" << rule << "] #include "
                  << include.Spelt << ": " << why << "\n";
    }

    // Reports every include between two units that lie on one cycle, with the way back.
    static int CheckCycles(const std::vector<const Include*>& includes) {
        std::map<std::string, std::set<std::string>> edges;
        for (const Include* include : includes)
            edges[UnitOf(include->File)].insert(UnitOf(include->Target));
        const std::map<std::string, int> component = StronglyConnected(edges);
        int count = 0;
        for (const Include* include : includes) {
            const std::string from = UnitOf(include->File);
            const std::string to = UnitOf(include->Target);
            if (component.at(from) != component.at(to))
                continue;
            std::string cycle = from;
            for (const std::string& unit : PathBack(edges, component, to, from))
                cycle += " -> " + unit;
            Report(*include, "cycle",
                   "the include runs back up inside its folder: the units " + cycle +
                       " include each other in a cycle");
            ++count;
        }
        return count;
    }

    // The strongly connected component of each unit (Tarjan), by number.
    static std::map<std::string, int>
    StronglyConnected(const std::map<std::string, std::set<std::string>>& edges) {
        std::map<std::string, int> index, low, component;
        std::vector<std::string> stack;
        std::set<std::string> onStack;
        int next = 0;
        int components = 0;
        std::set<std::string> units;
        for (const auto& [from, targets] : edges) {
            units.insert(from);
            units.insert(targets.begin(), targets.end());
        }
        // Iterative depth-first walk: a frame is a unit and the targets it has still to visit.
        for (const std::string& start : units) {
            if (index.count(start))
                continue;
            std::vector<std::pair<std::string, std::vector<std::string>>> frames;
            auto enter = [&](const std::string& unit) {
                index[unit] = low[unit] = next++;
                stack.push_back(unit);
                onStack.insert(unit);
                std::vector<std::string> targets;
                if (auto it = edges.find(unit); it != edges.end())
                    targets.assign(it->second.rbegin(), it->second.rend());
                frames.emplace_back(unit, std::move(targets));
            };
            enter(start);
            while (!frames.empty()) {
                auto& [unit, targets] = frames.back();
                if (!targets.empty()) {
                    const std::string target = targets.back();
                    targets.pop_back();
                    if (!index.count(target))
                        enter(target);
                    else if (onStack.count(target))
                        low[unit] = std::min(low[unit], index[target]);
                    continue;
                }
                const std::string done = unit;
                frames.pop_back();
                if (!frames.empty())
                    low[frames.back().first] = std::min(low[frames.back().first], low[done]);
                if (low[done] == index[done]) {
                    std::string member;
                    do {
                        member = stack.back();
                        stack.pop_back();
                        onStack.erase(member);
                        component[member] = components;
                    } while (member != done);
                    ++components;
                }
            }
        }
        return component;
    }

    // The shortest way from `from` to `to` inside their component, `from` first.
    static std::vector<std::string> PathBack(const std::map<std::string, std::set<std::string>>& edges,
                                             const std::map<std::string, int>& component,
                                             const std::string& from, const std::string& to) {
        std::map<std::string, std::string> cameFrom{{from, ""}};
        std::queue<std::string> queue;
        queue.push(from);
        while (!queue.empty() && !cameFrom.count(to)) {
            const std::string unit = queue.front();
            queue.pop();
            if (auto it = edges.find(unit); it != edges.end())
                for (const std::string& target : it->second)
                    if (component.at(target) == component.at(from) && !cameFrom.count(target)) {
                        cameFrom[target] = unit;
                        queue.push(target);
                    }
        }
        std::vector<std::string> path;
        for (std::string unit = to; !unit.empty(); unit = cameFrom[unit])
            path.push_back(unit);
        std::reverse(path.begin(), path.end());
        return path;
    }
};

std::vector<Allowed> ReadAllowFile(const fs::path& path) {
    std::vector<Allowed> allowed;
    for (const auto& [number, line] : ReadListFile(path)) {
        const auto arrow = line.find("->");
        if (arrow == std::string::npos)
            throw Failure{path.string() + ":" + std::to_string(number) +
                          R"(: expected "file -> included file", not ")" + line + "\""};
        allowed.push_back(Allowed{Trim(line.substr(0, arrow)), Trim(line.substr(arrow + 2)), number});
    }
    return allowed;
}

int Run(int argc, char** argv) {
    std::map<std::string, std::string> options;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if ((option == "--root" || option == "--layers" || option == "--allow" || option == "--stamp" ||
             option == "--public") &&
            i + 1 < argc)
            options[option] = argv[++i];
        else
            throw Failure{
                "unknown argument \"" + option +
                "\"; usage: tavik-layer-check --root DIR --layers FILE [--allow FILE] [--stamp FILE] "
                "[--public FOLDER,...]"};
    }
    if (!options.count("--root") || !options.count("--layers"))
        throw Failure{"usage: tavik-layer-check --root DIR --layers FILE [--allow FILE] [--stamp FILE] "
                      "[--public FOLDER,...]"};

    std::vector<std::string> layers;
    for (const auto& [number, line] : ReadListFile(options["--layers"]))
        layers.push_back(fs::path(line).lexically_normal().generic_string());
    if (layers.empty())
        throw Failure{"the layers file " + options["--layers"] + " names no folder"};

    Checker checker(options["--root"], layers);
    if (options.count("--allow"))
        checker.Allow(ReadAllowFile(options["--allow"]));
    if (options.count("--public")) {
        std::vector<std::string> folders;
        std::stringstream list(options["--public"]);
        for (std::string folder; std::getline(list, folder, ',');)
            if (!Trim(folder).empty())
                folders.push_back(fs::path(Trim(folder)).lexically_normal().generic_string());
        if (folders.empty())
            throw Failure{"--public takes FOLDER,FOLDER..., not \"" + options["--public"] + "\""};
        checker.Public(folders);
    }
    checker.Scan();
    const int count = checker.Check();
    if (count > 0) {
        std::cerr << "layer check: " << count << " include" << (count == 1 ? "" : "s")
                  << " break the layers of " << options["--root"]
                  << " (the layers are listed, lowest first, in " << options["--layers"] << ")\n";
        return 1;
    }
    if (options.count("--stamp")) {
        std::ofstream stamp(options["--stamp"]);
        stamp << "layers checked\n";
        if (!stamp)
            throw Failure{"cannot write " + options["--stamp"]};
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const Failure& failure) {
        std::cerr << "layer check: " << failure.Message << "\n";
    } catch (const std::exception& error) {
        std::cerr << "layer check: " << error.what() << "\n";
    }
    return 2;
}
