// The path policy: FixPath makes stored paths absolute against the base folder of
// PathSaveType, RelPath makes absolute paths relative to it.
#include "tests/server/test_config_util.h"
#include "tests/support/CaseNames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// What FixPath must give: the expansion made with the base folder current, the
// way the path was always defined; FixPath itself leaves the current directory alone.
std::string ExpandedInside(const std::string& base, const std::string& path) {
    std::string saved;
    if (!base.empty()) {
        saved = GetCurrentDir();
        SetCurrentDir(base);
    }
    const std::string result = path.empty() ? ExtractFilePath(ExpandFileName("*")) : ExpandFileName(path);
    if (!saved.empty())
        SetCurrentDir(saved);
    return result;
}

struct BaseCase {
    const char* Name;
    const char* Base; // as the host names it, "@" for the temporary folder; "" for none
};

// Folders of the tree: @/work is the current directory, @/real/config a real folder,
// @/link a symbolic link to @/real/config, @/file.txt a file.
const BaseCase Bases[] = {
    {"NoBase", ""},
    {"ExistingFolder", "@/real/config/"},
    {"ThroughLink", "@/link/"},
    {"DotDotAfterLink", "@/link/../config/"},
    {"MissingFolder", "@/absent/config/"},
    {"FileAsFolder", "@/file.txt/"},
    {"Relative", "../real/config/"},
    {"RelativeMissing", "absent/"},
    {"Root", "/"},
};

const char* const StoredPaths[] = {
    "",
    "Reports.bpl",
    "../Plugins/Reports.bpl",
    "sub/./deeper/../Charts.bpl",
    "/opt/shared/Export.bpl",
    "Plugins/",
    "..",
    "../../../../../../../../../x.bpl",
};

class FixPathTest : public ConfigTest,
                    public ::testing::WithParamInterface<std::tuple<BaseCase, TPathSaveType>> {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        std::filesystem::create_directories(Path("real/config"));
        std::filesystem::create_directories(Path("work"));
        std::filesystem::create_directory_symlink(Path("real/config"), Path("link"));
        WriteFile(Path("file.txt"), "not a folder");
        ASSERT_TRUE(SetCurrentDir(Path("work")));
    }
};

TEST_P(FixPathTest, GivesWhatExpandingInsideTheBaseFolderGives) {
    const auto& [baseCase, type] = GetParam();
    const std::string base = At(baseCase.Base, Root);
    Host->SetPathSaveType(type);
    // The base folder comes from the file name for stRelativeToIni and from the
    // executable for stRelativeToApp; the other one points somewhere else.
    if (type == stRelativeToIni) {
        Host->SetIniFileName(base.empty() ? "" : base + "host.ini");
        Application.SetExeName(Path("elsewhere/Host"));
    } else {
        Host->SetIniFileName(Path("elsewhere/host.ini"));
        Application.SetExeName(base.empty() ? "Host" : base + "Host");
    }
    const std::string effectiveBase = type == stFix ? "" : base;
    const std::string cwd = GetCurrentDir();
    for (const char* stored : StoredPaths) {
        SCOPED_TRACE(std::string("stored path \"") + stored + "\"");
        EXPECT_EQ(Host->FixPath(stored), ExpandedInside(effectiveBase, stored));
        EXPECT_EQ(GetCurrentDir(), cwd);
    }
}

std::string FixPathCaseName(const ::testing::TestParamInfo<FixPathTest::ParamType>& info) {
    static const char* const types[] = {"Fix", "App", "Ini"};
    return std::string(std::get<0>(info.param).Name) + "_" + types[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Bases, FixPathTest,
                         ::testing::Combine(::testing::ValuesIn(Bases),
                                            ::testing::Values(stFix, stRelativeToApp, stRelativeToIni)),
                         FixPathCaseName);

// The same rules stated as results, so that a wrong reference cannot hide a fault.
TEST_F(ConfigTest, FixPathResultsOfTheBaseFolders) {
    std::filesystem::create_directories(Path("prog/config"));
    std::filesystem::create_directories(Path("real/folder"));
    std::filesystem::create_directory_symlink(Path("real/folder"), Path("prog/linked"));
    std::filesystem::create_directories(Path("work"));
    ASSERT_TRUE(SetCurrentDir(Path("work")));

    struct Case {
        TPathSaveType Type;
        const char* Ini;
        const char* Stored;
        const char* Expected;
    };
    const Case cases[] = {
        {stRelativeToIni, "@/prog/config/host.ini", "../Plugins/Reports.bpl", "@/prog/Plugins/Reports.bpl"},
        {stRelativeToIni, "@/prog/config/host.ini", "", "@/prog/config/"},
        {stRelativeToIni, "@/prog/config/host.ini", "/abs/x.bpl", "/abs/x.bpl"},
        // A base folder that does not exist cannot be made current: the expansion
        // happens against the unchanged current directory.
        {stRelativeToIni, "@/prog/missing/host.ini", "a.bpl", "@/work/a.bpl"},
        {stRelativeToIni, "@/prog/missing/host.ini", "", "@/work/"},
        // A bare file name has no folder part, and an empty one names no folder.
        {stRelativeToIni, "host.ini", "a.bpl", "@/work/a.bpl"},
        {stRelativeToIni, "", "", "@/work/"},
        {stFix, "@/prog/config/host.ini", "a.bpl", "@/work/a.bpl"},
        {stFix, "", "", "@/work/"},
        // The executable's folder counts whatever the file name is.
        {stRelativeToApp, "", "Plugins/Reports.bpl", "@/prog/Plugins/Reports.bpl"},
        {stRelativeToApp, "@/prog/config/host.ini", "", "@/prog/"},
        // Changing into a linked folder lands in the folder linked to.
        {stRelativeToIni, "@/prog/linked/host.ini", "a.bpl", "@/real/folder/a.bpl"},
        {stRelativeToIni, "@/prog/linked/host.ini", "../b.bpl", "@/real/b.bpl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Ini) + " / \"" + c.Stored + "\" / type " + std::to_string(c.Type));
        Host->SetPathSaveType(c.Type);
        Host->SetIniFileName(At(c.Ini, Root));
        EXPECT_EQ(Host->FixPath(c.Stored), At(c.Expected, Root));
        EXPECT_EQ(GetCurrentDir(), Path("work"));
    }
}

// A current directory that was removed cannot be gone back to; FixPath, which never
// leaves it, still expands against the base folder and stays where it was.
TEST_F(ConfigTest, FixPathWithARemovedCurrentDirectory) {
    std::filesystem::create_directories(Path("prog/config"));
    std::filesystem::create_directories(Path("gone"));
    ASSERT_TRUE(SetCurrentDir(Path("gone")));
    std::filesystem::remove(Path("gone"));
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("prog/config/host.ini"));
    EXPECT_EQ(Host->FixPath("x.bpl"), Path("prog/config/x.bpl"));
    EXPECT_EQ(GetCurrentDir(), "");
}

TEST_F(ConfigTest, RelPathFollowsTheBaseFolderOfEachSaveType) {
    struct Case {
        TPathSaveType Type;
        const char* Ini;
        const char* Path;
        const char* Expected;
    };
    const Case cases[] = {
        {stFix, "/prog/config/host.ini", "/prog/Plugins/Reports.bpl", "/prog/Plugins/Reports.bpl"},
        {stRelativeToIni, "/prog/config/host.ini", "/prog/Plugins/Reports.bpl", "../Plugins/Reports.bpl"},
        {stRelativeToIni, "/prog/config/host.ini", "/prog/config/", ""},
        {stRelativeToIni, "/prog/config/host.ini", "/prog/config/sub/x.bpl", "sub/x.bpl"},
        // Letter case does not tell folders apart, as file names compare.
        {stRelativeToIni, "/prog/config/host.ini", "/PROG/Plugins/x.bpl", "../Plugins/x.bpl"},
        // Every absolute path has a relative form here: it may climb out to the root.
        {stRelativeToIni, "/prog/config/host.ini", "/shared/Export.bpl", "../../shared/Export.bpl"},
        {stRelativeToIni, "", "/prog/Plugins/Reports.bpl", "/prog/Plugins/Reports.bpl"},
        {stRelativeToApp, "/elsewhere/host.ini", "/prog/Plugins/Reports.bpl", "Plugins/Reports.bpl"},
        {stRelativeToApp, "/elsewhere/host.ini", "/prog/Plugins/", "Plugins/"},
        {stRelativeToApp, "host.ini", "/prog/Plugins/Reports.bpl", "Plugins/Reports.bpl"},
        // Without a file name RelPath leaves the path as it is, although FixPath would
        // still resolve against the executable's folder.
        {stRelativeToApp, "", "/prog/Plugins/Reports.bpl", "/prog/Plugins/Reports.bpl"},
    };
    Application.SetExeName("/prog/Host");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Ini) + " / " + c.Path + " / type " + std::to_string(c.Type));
        Host->SetPathSaveType(c.Type);
        Host->SetIniFileName(c.Ini);
        EXPECT_EQ(Host->RelPath(c.Path), c.Expected);
    }
}

// A configuration named without a folder lies in the current directory: its paths are stored
// relative to that folder, so that the folder can move with its packages.
TEST_F(ConfigTest, ABareFileNameStoresPathsRelativeToTheCurrentDirectory) {
    Place("config_reports", "prog/Plugins/a.bpl");
    std::filesystem::create_directories(Path("prog/config"));
    ASSERT_TRUE(SetCurrentDir(Path("prog/config")));
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName("host.ini");
    EXPECT_EQ(Host->RelPath(Path("prog/config/sub/x.bpl")), "sub/x.bpl");
    Host->Groups.Add("Tools");
    Host->PackagePath = Path("prog/Plugins/");
    Host->LoadCustomPackage(Path("prog/Plugins/a.bpl"), "Tools");
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Path("prog/config/host.ini")),
              "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../Plugins/\n"
              "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../Plugins/a.bpl=Report module\n");

    // The tree moves; the host starts in the configuration's new folder.
    Restart();
    std::filesystem::rename(Path("prog"), Path("moved"));
    ASSERT_TRUE(SetCurrentDir(Path("moved/config")));
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{Path("moved/Plugins/a.bpl"), "Tools"}}));
    EXPECT_EQ(Host->PackagePath, Path("moved/Plugins/"));
}

// What RelPath writes, FixPath reads back as the same file, for each save type.
TEST_F(ConfigTest, FixPathUndoesRelPath) {
    std::filesystem::create_directories(Path("prog/config"));
    const std::vector<std::string> paths = {Path("prog/Plugins/Reports.bpl"), Path("prog/config/"),
                                            Path("prog/config/x.bpl"), Path("shared/Export.bpl"), "/x.bpl"};
    for (const TPathSaveType type : {stFix, stRelativeToApp, stRelativeToIni}) {
        Host->SetPathSaveType(type);
        Host->SetIniFileName(Path("prog/config/host.ini"));
        for (const std::string& path : paths) {
            SCOPED_TRACE(path + " / type " + std::to_string(type));
            EXPECT_EQ(Host->FixPath(Host->RelPath(path)), path);
        }
    }
}

} // namespace
