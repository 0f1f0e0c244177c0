#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tavik;
using TavikTest::TTempFolder;
using TavikTest::WriteFile;

namespace {

// Runs each test inside a fresh current directory, restored afterwards.
class FileNames : public ::testing::Test {
protected:
    void SetUp() override {
        FOldDir = GetCurrentDir();
        std::filesystem::create_directories(FFolder.File("cwd/sub"));
        ASSERT_TRUE(SetCurrentDir(FFolder.File("cwd/sub")));
        FCwd = GetCurrentDir();
    }
    void TearDown() override { SetCurrentDir(FOldDir); }

    // In a case, "<cwd>" stands for the current directory, "<parent>" for its
    // parent and "<cwd-below-root>" for the current directory without its leading "/".
    std::string Fill(std::string text) const {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<cwd>", FCwd},
                                          {"<parent>", FCwd.substr(0, FCwd.rfind('/'))},
                                          {"<cwd-below-root>", FCwd.substr(1)}}) {
            for (auto pos = text.find(mark); pos != std::string::npos; pos = text.find(mark))
                text.replace(pos, mark.size(), value);
        }
        return text;
    }

    TTempFolder FFolder;
    std::string FOldDir;
    std::string FCwd;
};

TEST_F(FileNames, ExpandFileNameResolvesLexicallyAgainstTheCurrentDirectory) {
    struct Case {
        const char* Input;
        const char* Expected;
    };
    const Case cases[] = {
        {"/a/b/c.bpl", "/a/b/c.bpl"},
        {"/a/./b/../c", "/a/c"},
        {"/a//b///c", "/a/b/c"},
        {"/a/b/", "/a/b/"}, // a trailing separator stays
        {"/a/b/./", "/a/b/"},
        {"/a/b/../", "/a/"},
        {"/a/b/..", "/a"}, // ending in ".." names the folder
        {"/a/b/.", "/a/b"},
        {"/../x", "/x"}, // ".." above the root stays at the root
        {"/a/b/c/../../../../..", "/"},
        {"/", "/"},
        {"/No/Such/Folder/../F.ini", "/No/Such/F.ini"}, // nothing needs to exist; case stays
        {"x.bpl", "<cwd>/x.bpl"},
        {"./x/", "<cwd>/x/"},
        {"../x.bpl", "<parent>/x.bpl"},
        {"..", "<parent>"},
        {".", "<cwd>"},
        {"*", "<cwd>/*"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFileName(c.Input), Fill(c.Expected)) << "input: " << c.Input;
}

TEST(FileNameParts, PathNameAndExtension) {
    struct Case {
        const char* Input;
        const char* Path;
        const char* Name;
        const char* Ext;
    };
    const Case cases[] = {
        {"/a/b/c.bpl", "/a/b/", "c.bpl", ".bpl"},
        {"c.bpl", "", "c.bpl", ".bpl"},
        {"/a/b/", "/a/b/", "", ""},
        {"/", "/", "", ""},
        {"", "", "", ""},
        {"/a.d/c", "/a.d/", "c", ""}, // a dot in a folder name is no extension
        {"a.tar.gz", "", "a.tar.gz", ".gz"},
        {"/home/u/.profile", "/home/u/", ".profile", ""}, // a hidden file has no extension
        {"/home/u/.profile.bak", "/home/u/", ".profile.bak", ".bak"},
        {"/x/..", "/x/", "..", ""},
        {"name.", "", "name.", "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(c.Input), c.Path) << "input: " << c.Input;
        EXPECT_EQ(ExtractFileName(c.Input), c.Name) << "input: " << c.Input;
        EXPECT_EQ(ExtractFileExt(c.Input), c.Ext) << "input: " << c.Input;
    }
}

TEST(FileNameParts, ChangeFileExtReplacesOnlyTheLastExtensionOfTheLastPart) {
    struct Case {
        const char* Name;
        const char* Ext;
        const char* Expected;
    };
    const Case cases[] = {
        {"/a/host.ini", ".bak", "/a/host.bak"}, {"/a/host.ini", "", "/a/host"},
        {"/a/host", ".ini", "/a/host.ini"},     {"/a.d/host", ".ini", "/a.d/host.ini"},
        {"/a.d/host", "", "/a.d/host"},         {"a.tar.gz", "", "a.tar"},
        {".profile", ".bak", ".profile.bak"},   {"", ".ini", ".ini"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeFileExt(c.Name, c.Ext), c.Expected) << c.Name << " + " << c.Ext;
}

TEST(FileNameParts, IncludeTrailingPathDelimiter) {
    const std::pair<const char*, const char*> cases[] = {
        {"/a", "/a/"}, {"/a/", "/a/"}, {"/", "/"}, {"a", "a/"}, {"", ""}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(IncludeTrailingPathDelimiter(in), out) << in;
}

TEST(FileNameParts, CompareFileNameFoldsAsciiLettersOnly) {
    struct Case {
        const char* A;
        const char* B;
        int Sign;
    };
    const Case cases[] = {
        {"/Prog/Reports.BPL", "/prog/reports.bpl", 0},
        {"a", "b", -1},
        {"B", "a", 1},
        {"ab", "a", 1},
        {"", "", 0},
        {"\xC3\x84", "\xC3\xA4", -1}, // UTF-8 letters beyond ASCII are not folded
        {"a_", "A^", 1},              // '_' and '^' lie between the cases: no folding by subtraction
    };
    for (const auto& c : cases) {
        const int r = AnsiCompareFileName(c.A, c.B);
        EXPECT_EQ((r > 0) - (r < 0), c.Sign) << c.A << " vs " << c.B;
        EXPECT_EQ(AnsiSameFileName(c.A, c.B), c.Sign == 0) << c.A << " vs " << c.B;
    }
}

TEST(FileNameParts, ANameWithANulByteIsNoSystemFileName) {
    EXPECT_EQ(WhyNoSystemFileName("/prog/a.bpl"), "");
    EXPECT_EQ(WhyNoSystemFileName(""), "");
    for (const std::string& name : {std::string("/prog/a.bpl\0x", 13), std::string(1, '\0')})
        EXPECT_EQ(WhyNoSystemFileName(name), "the file name holds a NUL byte") << name.size();
}

// Every name look-up folds through these: a case table that hashes names apart which
// AnsiSameText finds equal would miss them, and folding beyond ASCII would merge names.
TEST(TextFolding, CaseChangesHashesAndComparisonsAgree) {
    struct Case {
        const char* Text;
        const char* Lower;
        const char* Upper;
    };
    const Case cases[] = {
        {"TDynBPLClient", "tdynbplclient", "TDYNBPLCLIENT"},
        {"Tavik_Group 1", "tavik_group 1", "TAVIK_GROUP 1"},
        {"@[`{", "@[`{", "@[`{"},                                     // the bytes around both letter ranges
        {"\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4", "\xC3\x84\xC3\xA4"}, // UTF-8 letters stay
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LowerCase(c.Text), c.Lower) << c.Text;
        EXPECT_EQ(UpperCase(c.Text), c.Upper) << c.Text;
        for (const char* other : {c.Lower, c.Upper}) {
            EXPECT_TRUE(AnsiSameText(c.Text, other)) << c.Text << " vs " << other;
            EXPECT_EQ(FoldedHash(c.Text), FoldedHash(other)) << c.Text << " vs " << other;
            EXPECT_TRUE(TFoldedEqual{}(c.Text, other));
        }
    }
    EXPECT_FALSE(AnsiSameText("\xC3\x84", "\xC3\xA4"));
    EXPECT_NE(FoldedHash("Group1"), FoldedHash("Group2"));
    // Bytes past ASCII whose low seven bits are a letter stay apart, in a whole word of
    // eight and in the bytes after it.
    EXPECT_NE(FoldedHash("\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xDA"),
              FoldedHash("\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xFA"));
    EXPECT_NE(FoldedHash("TDynBPLClient\xC1"), FoldedHash("TDynBPLClient\xE1"));
}

TEST_F(FileNames, ExtractRelativePathClimbsFromTheBaseFolder) {
    struct Case {
        const char* Base;
        const char* File;
        const char* Expected;
    };
    const Case cases[] = {
        {"/prog/config/", "/prog/plugins/reports.bpl", "../plugins/reports.bpl"},
        {"/prog/", "/prog/plugins/reports.bpl", "plugins/reports.bpl"},
        {"/prog/config/", "/prog/config/a.bpl", "a.bpl"},
        {"/prog/config/", "/prog/config/", ""}, // the base folder itself
        {"/prog/config/", "/prog/plugins/", "../plugins/"},
        {"/prog/config/", "/prog/", "../"},
        {"/prog/config/", "/shared/export.bpl", "../../shared/export.bpl"},
        {"/prog/config/", "/x.bpl", "../../x.bpl"},
        {"/", "/a/b.bpl", "a/b.bpl"},
        {"/a/b/c/", "/a/b", "../../b"},
        // a folder whose name starts like the base's is no common folder
        {"/prog/config/", "/prog/configs/a.bpl", "../configs/a.bpl"},
        // folder names compare as file names do, without case
        {"/Prog/Config/", "/prog/config/sub/a.bpl", "sub/a.bpl"},
        {"/PROG/x/", "/prog/y/a.bpl", "../y/a.bpl"},
        // the base is a folder with or without its separator
        {"/prog/config", "/prog/config/a.bpl", "a.bpl"},
        {"/prog/config", "/prog/a.bpl", "../a.bpl"},
        // both are normalised first
        {"/prog//config/./", "/prog/x/../config/a.bpl", "a.bpl"},
        // relative names are taken against the current directory
        {"cfg/", "plugins/a.bpl", "../plugins/a.bpl"},
        {"/", "a.bpl", "<cwd-below-root>/a.bpl"},
        {"/prog/config/", "", ""},
        {"", "/a/b.bpl", "/a/b.bpl"},
    };
    for (const auto& c : cases) {
        const std::string expected = Fill(c.Expected);
        const std::string rel = ExtractRelativePath(c.Base, c.File);
        EXPECT_EQ(rel, expected) << c.Base << " -> " << c.File;
        // Taken against the base, the result names the same file.
        if (*c.Base != 0 && *c.File != 0) {
            EXPECT_TRUE(AnsiSameFileName(ExpandFileName(IncludeTrailingPathDelimiter(c.Base) + rel),
                                         ExpandFileName(c.File)))
                << c.Base << " + " << rel;
        }
    }
}

TEST_F(FileNames, SetCurrentDirReportsFailureAndKeepsTheDirectory) {
    WriteFile(FFolder.File("plain-file"), "x");
    const std::string bad[] = {FFolder.File("missing"), FFolder.File("plain-file"),
                               FFolder.File("plain-file/x"), ""};
    for (const auto& folder : bad) {
        EXPECT_FALSE(SetCurrentDir(folder)) << folder;
        EXPECT_EQ(GetCurrentDir(), FCwd) << folder;
    }
    EXPECT_TRUE(SetCurrentDir(".."));
    EXPECT_EQ(GetCurrentDir(), Fill("<parent>"));
    EXPECT_TRUE(SetCurrentDir("/"));
    EXPECT_EQ(GetCurrentDir(), "/");
}

} // namespace
