// The guide's pages carry their code: each fenced block of C++ or CMake is preceded by a
// line naming the file of the tree it shows, <!-- file: docs/examples/greeter/Greeter.cpp -->,
// and holds exactly that file's text. Any other block may name a file too (an output, a form
// file) and is then held to it; blocks of shell commands need none.

#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TavikTest::PrintTo;
using TavikTest::ReadFile;
using TavikTest::TTempFolder;

// The languages whose blocks must show a file.
const std::set<std::string> CodeLanguages = {"cpp", "c++", "cmake"};

// `text` without blanks at either end.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The file a marker line names, or "" when the line is no marker.
std::string MarkedFile(const std::string& line) {
    const std::string open = "<!-- file:";
    const std::string close = "-->";
    const std::string text = Trimmed(line);
    if (!text.starts_with(open) || !text.ends_with(close))
        return {};
    return Trimmed(text.substr(open.size(), text.size() - open.size() - close.size()));
}

// Where `shown` and `file` part, as "line N", for a message.
std::string FirstDifference(const std::string& shown, const std::string& file) {
    int line = 1;
    std::size_t at = 0;
    for (; at < shown.size() && at < file.size() && shown[at] == file[at]; ++at)
        if (shown[at] == '\n')
            ++line;
    return "line " + std::to_string(line);
}

// What is wrong with the code blocks of the page `page`, whose files are named relative to
// `root`; one line per fault, "<page>:<line>: <what>".
std::vector<std::string> PageProblems(const std::string& page, const std::string& root) {
    std::vector<std::string> lines;
    {
        std::ifstream in(page);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
    }
    std::vector<std::string> problems;
    const std::string name = fs::path(page).filename().string();
    const auto fault = [&](std::size_t index, const std::string& what) {
        problems.push_back(name + ":" + std::to_string(index + 1) + ": " + what);
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string marked = MarkedFile(lines[i]);
        const std::string text = Trimmed(lines[i]);
        if (!marked.empty() && (i + 1 >= lines.size() || !Trimmed(lines[i + 1]).starts_with("```"))) {
            fault(i, "the line names " + marked + ", but no code block follows it");
            continue;
        }
        if (!text.starts_with("```"))
            continue;
        const std::string language = Trimmed(text.substr(3));
        std::string shown;
        std::size_t end = i + 1;
        for (; end < lines.size() && Trimmed(lines[end]) != "```"; ++end)
            shown += lines[end] + "\n";
        if (end == lines.size()) {
            fault(i, "the code block has no closing ```");
            break;
        }
        const std::string file = i > 0 ? MarkedFile(lines[i - 1]) : std::string();
        if (language.empty())
            fault(i, "the code block names no language (```cpp, ```cmake, ```sh, ```text, ...)");
        else if (file.empty() && CodeLanguages.contains(language))
            fault(i,
                  "the " + language + " block names no file: put <!-- file: PATH --> on the line above it");
        else if (!file.empty() && !fs::is_regular_file(root + "/" + file))
            fault(i, "the block shows " + file + ", which does not exist");
        else if (!file.empty() && ReadFile(root + "/" + file) != shown)
            fault(i, "the block differs from " + file + " from its " +
                         FirstDifference(shown, ReadFile(root + "/" + file)) + " on");
        i = end;
    }
    return problems;
}

// The guide's pages, the README and the contributors' page.
TEST(GuidePages, EveryCodeBlockIsTheFileItNames) {
    const std::string root = TAVIK_SOURCE_DIR;
    std::vector<std::string> pages = {root + "/README.md", root + "/docs/contributing.md"};
    for (const auto& entry : fs::directory_iterator(root + "/docs/guide"))
        if (entry.path().extension() == ".md")
            pages.push_back(entry.path().string());
    std::sort(pages.begin() + 2, pages.end());
    for (const std::string& page : pages)
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
    for (const std::string& page : pages)
        for (const std::string& problem : PageProblems(page, TAVIK_SOURCE_DIR))
            ADD_FAILURE() << problem;
}

// A page and the file src/a.cpp beside it: what the check says of the page.
struct TPageCase {
    const char* Name;
    std::string Page;
    std::string Problem; ///< empty: none
};

class PageCheck : public ::testing::TestWithParam<TPageCase> {};

TEST_P(PageCheck, FindsABlockThatIsNotItsFile) {
    const TPageCase& c = GetParam();
    TTempFolder folder;
    folder.Write("src/a.cpp", "int a = 1;\n\nint b = 2;\n");
    folder.Write("page.md", c.Page);
    const std::vector<std::string> problems = PageProblems(folder.File("page.md"), folder.Path());
    if (c.Problem.empty()) {
        EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
        ASSERT_EQ(problems.size(), 1U);
        EXPECT_EQ(problems.front(), c.Problem);
    }
}

const std::string Marker = "<!-- file: src/a.cpp -->\n";

INSTANTIATE_TEST_SUITE_P(
    Pages, PageCheck,
    ::testing::Values(
        TPageCase{"TheFileAsItIs", "Text.\n\n" + Marker + "```cpp\nint a = 1;\n\nint b = 2;\n```\n", ""},
        TPageCase{"ShellAndOutputNeedNoFile", "```sh\nmake demo\n```\n\n```text\nResult=5\n```\n", ""},
        TPageCase{"ALineChanged", Marker + "```cpp\nint a = 1;\n\nint b = 3;\n```\n",
                  "page.md:2: the block differs from src/a.cpp from its line 3 on"},
        TPageCase{"ALineMissing", Marker + "```cpp\nint a = 1;\nint b = 2;\n```\n",
                  "page.md:2: the block differs from src/a.cpp from its line 2 on"},
        TPageCase{"TheFileGoesOn", Marker + "```cpp\nint a = 1;\n```\n",
                  "page.md:2: the block differs from src/a.cpp from its line 2 on"},
        TPageCase{"ACppBlockWithoutFile", "Text.\n```cpp\nint a = 1;\n```\n",
                  "page.md:2: the cpp block names no file: put <!-- file: PATH --> on the line above it"},
        TPageCase{"ACMakeBlockWithoutFile", "```cmake\nproject(A)\n```\n",
                  "page.md:1: the cmake block names no file: put <!-- file: PATH --> on the line above it"},
        TPageCase{"AMarkerApartFromItsBlock", Marker + "\nText.\n",
                  "page.md:1: the line names src/a.cpp, but no code block follows it"},
        TPageCase{"AFileThatIsNotThere", "<!-- file: src/b.cpp -->\n```cpp\nint b;\n```\n",
                  "page.md:2: the block shows src/b.cpp, which does not exist"},
        TPageCase{"ABlockWithoutLanguage", "```\nint a = 1;\n```\n",
                  "page.md:1: the code block names no language (```cpp, ```cmake, ```sh, ```text, ...)"},
        TPageCase{"ABlockNeverClosed", Marker + "```cpp\nint a = 1;\n",
                  "page.md:2: the code block has no closing ```"}),
    TavikTest::CaseName());

} // namespace
