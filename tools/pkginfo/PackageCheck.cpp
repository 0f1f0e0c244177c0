#include "tools/pkginfo/PackageCheck.h"

#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packages/ModuleLeftovers.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/trust/PackageTrust.h>

#include <deque>
#include <filesystem>
#include <set>

namespace TavikTools {

namespace {

namespace fs = std::filesystem;

// The symbols the package takes from others that none of the libraries it needs, directly
// or through each other, defines. The dynamic loader searches them all, breadth first; a
// weak reference may stay unresolved. Libraries that are not found were reported already:
// nothing is said of symbols then.
void CheckSymbols(const Tavik::TPackageInfo& info, const TLibrarySearch& search, TCheckAnswers& answers) {
    if (!answers.Missing.empty())
        return;
    Tavik::TLibraryLinks own;
    try {
        own = Tavik::ReadLibraryLinks(info.FileName);
    } catch (const Tavik::EPackageError& e) {
        answers.Undefined.push_back("cannot tell: " + e.Message);
        return;
    }
    std::set<std::string> defined;
    std::set<std::string> seen;
    // Each library with the links it was found through: its own search path for those it needs.
    std::deque<Tavik::TPackageInfo> queue;
    const auto need = [&](const std::vector<std::string>& libraries, const Tavik::TPackageInfo& by) {
        for (const std::string& library : libraries) {
            const std::string file = search.Find(library, by);
            if (file.empty() || !seen.insert(fs::weakly_canonical(file).string()).second)
                continue;
            Tavik::TPackageInfo& next = queue.emplace_back();
            next.FileName = file;
        }
    };
    need(info.RequiredLibraries, info);
    while (!queue.empty()) {
        Tavik::TPackageInfo library = std::move(queue.front());
        queue.pop_front();
        Tavik::TLibraryLinks links;
        try {
            links = Tavik::ReadLibraryLinks(library.FileName);
        } catch (const Tavik::EPackageError& e) {
            answers.Undefined.push_back("cannot tell: " + e.Message);
            return;
        }
        for (const Tavik::TDynamicSymbol& symbol : links.Symbols)
            if (symbol.Defined && !symbol.Local)
                defined.insert(symbol.Name);
        library.RPath = std::move(links.RPath);
        library.RunPath = std::move(links.RunPath);
        need(links.RequiredLibraries, library);
    }
    std::set<std::string> told;
    for (const Tavik::TDynamicSymbol& symbol : own.Symbols)
        if (!symbol.Defined && !symbol.Weak && !symbol.Local && !defined.count(symbol.Name) &&
            told.insert(symbol.Name).second)
            answers.Undefined.push_back(symbol.Name);
}

std::string VersionOf(const Tavik::TPackageInfo& info) {
    return info.Metadata.HasVersion ? "is " + info.Metadata.Version.ToString() : "declares no version";
}

// The required packages of `info`, and theirs in turn, as the server's load finds them: the
// file <name>.bpl in the folder of the package that requires it, of a version at least the
// one asked for, no package requiring itself through others. `chain` leads to `info`,
// `stack` holds the names on the way.
void CheckRequirements(const Tavik::TPackageInfo& info, const std::string& chain,
                       std::vector<std::string>& stack, TCheckAnswers& answers) {
    const fs::path folder = fs::path(info.FileName).parent_path();
    const std::string name = fs::path(info.FileName).filename().string();
    for (const Tavik::TPackageRequirement& requirement : info.Metadata.Requires) {
        const std::string step = chain + name + " requires " + requirement.Text + "; ";
        bool cycle = false;
        for (std::size_t i = 0; i < stack.size() && !cycle; ++i)
            if (Tavik::AnsiSameText(stack[i], requirement.Name)) {
                std::string text;
                for (std::size_t j = i; j < stack.size(); ++j)
                    text += stack[j] + " -> ";
                answers.Unsatisfied.push_back(text + requirement.Name + " (the packages require each other)");
                cycle = true;
            }
        if (cycle)
            continue;
        const fs::path file = folder / (requirement.Name + ".bpl");
        std::error_code error;
        if (!fs::is_regular_file(file, error)) {
            const std::string where = folder.empty() ? std::string("./") : folder.string() + "/";
            answers.Unsatisfied.push_back(step + "no " + requirement.Name + ".bpl in " + where);
            continue;
        }
        Tavik::TPackageInfo required;
        try {
            required = Tavik::ReadPackageInfo(file.string());
        } catch (const Tavik::EPackageError& e) {
            answers.Unsatisfied.push_back(step + e.Message);
            continue;
        }
        if (!requirement.SatisfiedBy(required.Metadata.HasVersion, required.Metadata.Version)) {
            answers.Unsatisfied.push_back(step + file.filename().string() + " " + VersionOf(required) + " (" +
                                          file.string() + ")");
            continue;
        }
        stack.push_back(requirement.Name);
        CheckRequirements(required, step, stack, answers);
        stack.pop_back();
    }
}

} // namespace

TCheckAnswers CheckPackage(const Tavik::TPackageInfo& info, const TLibrarySearch& search) {
    TCheckAnswers answers;
    for (const std::string& library : info.RequiredLibraries)
        if (search.Find(library, info).empty())
            answers.Missing.push_back(library);
    if (info.InterfaceVersion != Tavik::LibraryInterfaceVersion())
        answers.Incompatible = "built for interface version " + std::to_string(info.InterfaceVersion) +
                               ", this library is version " +
                               std::to_string(Tavik::LibraryInterfaceVersion());
    CheckSymbols(info, search, answers);
    std::vector<std::string> stack{fs::path(info.FileName).stem().string()};
    CheckRequirements(info, "", stack, answers);
    try {
        answers.Untrusted = Tavik::WhyPackageFileUntrusted(info.FileName);
    } catch (const Tavik::EPackageError& e) {
        answers.Untrusted = e.Message;
    }
    try {
        answers.StaysLoaded = Tavik::DescribeUnloadBlockers(Tavik::ReadUnloadBlockers(info.FileName));
    } catch (const Tavik::EPackageError& e) {
        answers.StaysLoaded.push_back("cannot tell: " + e.Message);
    }
    return answers;
}

} // namespace TavikTools
