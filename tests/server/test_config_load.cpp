// LoadFromIniFile: what it reads of the file, which packages it loads in which order,
// and that each package that fails is reported while the others still load.
#include "tests/server/test_config_util.h"

#include "tests/support/CaseNames.h"
#include "tests/support/ChildWithin.h"
#include <tavik/platform/ini/IniFiles.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// Every case has these packages: @/p/a.bpl, @/p/b.bpl, @/p/c.bpl (working, with the
// descriptions "Report module", "", "Export filters"), @/p/fails.bpl (its start-up
// raises), @/p/text.bpl (a text file). @/p/missing.bpl does not exist. The host's file
// is @/cfg/host.ini unless a case names another; the current directory is @/work.
struct LoadCase {
    const char* Name;
    const char* File; // content of the file; "@" for the temporary folder
    TPathSaveType Type;
    std::vector<std::string> Groups;
    std::vector<std::pair<const char*, const char*>> Loaded; // file ("@"), group
    // One box per failed package, in order; each must hold all of its texts ("@").
    std::vector<std::vector<const char*>> Messages;
    const char* IniName = "@/cfg/host.ini";
};

const char* const AlreadyLoadedA = "Package already loaded:\r  @/p/a.bpl\r  Report module";

const LoadCase LoadCases[] = {
    {"NoGroupsSectionLoadsThePackagesGroup",
     "[Tavik_Packages]\n@/p/a.bpl=\n@/p/b.bpl=\n",
     stFix,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}, {"@/p/b.bpl", "Packages"}},
     {}},
    {"EmptyGroupsSectionLoadsThePackagesGroup",
     "[Tavik Groups]\n; none\n[Tavik_Packages]\n@/p/a.bpl=\n",
     stFix,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}},
     {}},
    {"GroupsWithoutPackagesStay",
     "[Tavik Groups]\nNone=\nEmpty=\nTools=\n[Tavik_Empty]\n; nothing\n"
     "[Tavik_Tools]\n@/p/a.bpl=\n",
     stFix,
     {"None", "Empty", "Tools"},
     {{"@/p/a.bpl", "Tools"}},
     {}},
    {"GroupByGroupInFileOrder",
     "[Tavik_Second]\n@/p/c.bpl=\n@/p/a.bpl=\n[Tavik Groups]\nFirst=\nSecond=\n"
     "[Tavik_First]\n@/p/b.bpl=\n",
     stFix,
     {"First", "Second"},
     {{"@/p/b.bpl", "First"}, {"@/p/c.bpl", "Second"}, {"@/p/a.bpl", "Second"}},
     {}},
    {"SectionOfAnUnlistedGroupIsIgnored",
     "[Tavik Groups]\nTools=\n[Tavik_Old]\n@/p/b.bpl=\n[Tavik_Tools]\n@/p/a.bpl=\n",
     stFix,
     {"Tools"},
     {{"@/p/a.bpl", "Tools"}},
     {}},
    {"SamePackageTwiceInOneGroup",
     "[Tavik_Packages]\n@/p/a.bpl=\n@/p/./a.bpl=\n@/p/b.bpl=\n",
     stFix,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}, {"@/p/b.bpl", "Packages"}},
     {{AlreadyLoadedA}}},
    {"SamePackageInTwoGroups",
     "[Tavik Groups]\nOne=\nTwo=\n[Tavik_One]\n@/p/a.bpl=\n[Tavik_Two]\n@/P/A.BPL=\n@/p/b.bpl=\n",
     stFix,
     {"One", "Two"},
     {{"@/p/a.bpl", "One"}, {"@/p/b.bpl", "Two"}},
     {{AlreadyLoadedA}}},
    {"FailuresAreReportedAndTheRestLoads",
     "[Tavik Groups]\nBad=\nGood=\n[Tavik_Bad]\n@/p/missing.bpl=\n@/p/text.bpl=\n@/p/fails.bpl=\n@/p/a.bpl=\n"
     "[Tavik_Good]\n@/p/b.bpl=\n",
     stFix,
     {"Bad", "Good"},
     {{"@/p/a.bpl", "Bad"}, {"@/p/b.bpl", "Good"}},
     {{"@/p/missing.bpl"}, {"@/p/text.bpl"}, {"config_initfails: the start-up refuses"}}},
    {"RelativeKeysAgainstTheFileFolder",
     "[Tavik_Packages]\n../p/a.bpl=\nsub/../../p/b.bpl=\n",
     stRelativeToIni,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}, {"@/p/b.bpl", "Packages"}},
     {}},
    {"RelativeKeysAgainstTheHostFolder",
     "[Tavik_Packages]\n../p/a.bpl=\n",
     stRelativeToApp,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}},
     {},
     "@/elsewhere/host.ini"},
    {"RelativeKeysAgainstTheCurrentDirectory",
     "[Tavik_Packages]\n../p/a.bpl=\n",
     stFix,
     {"Packages"},
     {{"@/p/a.bpl", "Packages"}},
     {}},
    // A bare file name has no folder: it is found in the current directory, and so
    // are its relative keys.
    {"BareFileNameReadsAgainstTheCurrentDirectory",
     "[Tavik_Packages]\n../p/b.bpl=\n",
     stRelativeToIni,
     {"Packages"},
     {{"@/p/b.bpl", "Packages"}},
     {},
     "bare.ini"},
    {"FileWithoutSections", "Left=10\njust text\n@/p/a.bpl=\n", stFix, {"Packages"}, {}, {}},
    // Keys are matched without regard to case; the group keeps the spelling of the file.
    {"SectionNamesIgnoreCase",
     "[TAVIK GROUPS]\nTools=\n[tavik_tools]\n@/p/a.bpl=\n",
     stFix,
     {"Tools"},
     {{"@/p/a.bpl", "Tools"}},
     {}},
};

class LoadTest : public ConfigTest, public ::testing::WithParamInterface<LoadCase> {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        PlaceListedPackages();
        std::filesystem::create_directories(Path("work"));
        std::filesystem::create_directories(Path("cfg"));
        ASSERT_TRUE(SetCurrentDir(Path("work")));
    }
};

TEST_P(LoadTest, LoadsTheListedPackages) {
    const LoadCase& c = GetParam();
    const std::string iniName = At(c.IniName, Root);
    // A relative name is the current directory's.
    WriteFile(iniName.front() == '/' ? iniName : Path("work/" + iniName), At(c.File, Root));
    Host->SetPathSaveType(c.Type);
    Host->SetIniFileName(iniName);
    Host->Groups.Add("Stale");
    Host->LoadFromIniFile();

    EXPECT_EQ(Host->Groups.ToVector(), c.Groups);
    std::vector<LoadedPackage> expected;
    for (const auto& [file, group] : c.Loaded)
        expected.push_back({At(file, Root), group});
    EXPECT_EQ(LoadedPackages(), expected);
    // A failed package leaves nothing behind: only the loaded ones hold numbers.
    int numbers = 0;
    for (int n = 0; n < AppGroups->Size(); ++n)
        numbers += AppGroups->Get(n) ? 1 : 0;
    EXPECT_EQ(numbers, static_cast<int>(expected.size()));

    ASSERT_EQ(Boxes.Boxes.size(), c.Messages.size());
    for (std::size_t i = 0; i < c.Messages.size(); ++i) {
        EXPECT_EQ(Boxes.Boxes[i].Kind, "ShowMessage");
        for (const char* text : c.Messages[i])
            EXPECT_NE(Boxes.Boxes[i].Text.find(At(text, Root)), std::string::npos)
                << "box " << i << " \"" << Boxes.Boxes[i].Text << "\" lacks \"" << At(text, Root) << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadTest, ::testing::ValuesIn(LoadCases), CaseName());

// The dialog's settings: whole numbers, 0 for anything else; the package folder through FixPath.
TEST_F(ConfigTest, ReadsTheDialogSettings) {
    struct Case {
        const char* File;
        TRect Bounds;
        const char* PackagePath;
    };
    const Case cases[] = {
        {"[Tavik ConfigDialog]\nLeft=-5\nTop=+7\nRight= 713 \nBottom=420\nPackagePath=../Plugins/\n",
         {-5, 7, 713, 420},
         "@/prog/Plugins/"},
        {"[Tavik ConfigDialog]\nLeft=abc\nTop=12x\nRight=99999999999\nBottom=\nPackagePath=\n",
         {0, 0, 0, 0},
         "@/prog/config/"},
        {"[tavik configdialog]\nleft=1\nTOP=2\n", {1, 2, 0, 0}, "@/prog/config/"},
        {"", {0, 0, 0, 0}, "@/prog/config/"},
    };
    std::filesystem::create_directories(Path("prog/config"));
    const std::string ini = Path("prog/config/host.ini");
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(ini);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        WriteFile(ini, c.File);
        Host->DialogBounds = TRect{1, 1, 1, 1};
        Host->LoadFromIniFile();
        EXPECT_EQ(Host->DialogBounds, c.Bounds);
        EXPECT_EQ(Host->PackagePath, At(c.PackagePath, Root));
    }
}

// Without a file, or without a file name, every setting takes its default and nothing loads.
TEST_F(ConfigTest, MissingFileGivesTheDefaults) {
    struct Case {
        TPathSaveType Type;
        const char* Ini;
        const char* PackagePath;
    };
    const Case cases[] = {
        {stFix, "@/prog/config/absent.ini", "@/work/"},
        {stFix, "", "@/work/"},
        {stRelativeToIni, "@/prog/config/absent.ini", "@/prog/config/"},
        {stRelativeToIni, "", "@/work/"},
        {stRelativeToApp, "@/prog/config/absent.ini", "@/prog/"},
        {stRelativeToApp, "", "@/prog/"},
    };
    std::filesystem::create_directories(Path("prog/config"));
    std::filesystem::create_directories(Path("work"));
    ASSERT_TRUE(SetCurrentDir(Path("work")));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Ini) + " / type " + std::to_string(c.Type));
        Host->SetPathSaveType(c.Type);
        Host->SetIniFileName(At(c.Ini, Root));
        Host->DialogBounds = TRect{1, 2, 3, 4};
        Host->Groups.Clear();
        Host->Groups.Add("Old");
        Host->PackagePath = "/old/";
        Host->LoadFromIniFile();
        EXPECT_EQ(Host->DialogBounds, (TRect{0, 0, 0, 0}));
        EXPECT_EQ(Host->PackagePath, At(c.PackagePath, Root));
        EXPECT_EQ(Host->Groups.ToVector(), std::vector<std::string>{"Packages"});
        EXPECT_EQ(Packages->Count(), 0);
    }
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_FALSE(std::filesystem::exists(Path("prog/config/absent.ini")));
}

// A second load re-reads everything and tries every package again: each one still
// loaded is reported once.
TEST_F(ConfigTest, SecondLoadReportsEveryPackageStillLoaded) {
    const std::string a = Place("config_reports", "p/a.bpl");
    const std::string c = Place("config_export", "p/c.bpl");
    const std::string ini = Path("host.ini");
    WriteFile(ini, At("[Tavik ConfigDialog]\nLeft=5\n[Tavik Groups]\nOne=\nTwo=\n[Tavik_One]\n@/p/a.bpl=\n"
                      "[Tavik_Two]\n@/p/c.bpl=\n",
                      Root));
    Host->SetIniFileName(ini);
    Host->LoadFromIniFile();
    ASSERT_TRUE(Boxes.Boxes.empty());
    Host->DialogBounds.Left = 99;
    Host->LoadFromIniFile();
    EXPECT_EQ(Host->DialogBounds.Left, 5);
    EXPECT_EQ(Host->Groups.ToVector(), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{a, "One"}, {c, "Two"}}));
    EXPECT_EQ(Boxes.Texts("ShowMessage"),
              (std::vector<std::string>{"Package already loaded:\r  " + a + "\r  Report module",
                                        "Package already loaded:\r  " + c + "\r  Export filters"}));
}

// A handler may change Groups while the groups are walked: the load still follows the
// groups of the file.
TEST_F(ConfigTest, GroupsChangedDuringTheLoad) {
    const std::string a = Place("config_reports", "p/a.bpl");
    const std::string b = Place("config_charts", "p/b.bpl");
    const std::string ini = Path("host.ini");
    WriteFile(ini,
              At("[Tavik Groups]\nOne=\nTwo=\n[Tavik_One]\n@/p/a.bpl=\n[Tavik_Two]\n@/p/b.bpl=\n", Root));
    Host->SetIniFileName(ini);
    Host->OnPackageLoaded = [this](TObject*, PPackageRec) {
        Host->Groups.Clear();
        Host->Groups.Add("Replaced");
        Host->Groups.Add("Other");
    };
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{a, "One"}, {b, "Two"}}));
    EXPECT_EQ(Host->Groups.ToVector(), (std::vector<std::string>{"Replaced", "Other"}));
}

// ---------------------------------------------------------------------------------------
// Files no one wrote by hand: each failed package is reported, the rest load.

class DamagedFileTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Good = Place("config_reports", "p/a.bpl");
        Ini = Path("host.ini");
        Host->SetIniFileName(Ini);
    }

    // The keys of the file's "Tavik_Packages" section: the packages the load tries.
    int ListedKeys() const {
        TMemIniFile file(Ini);
        TStringList keys;
        file.ReadSection("Tavik_Packages", keys);
        return keys.Count();
    }

    void ExpectOnlyTheGoodPackage() {
        EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{Good, "Packages"}}));
        for (const auto& box : Boxes.Boxes)
            EXPECT_EQ(box.Kind, "ShowMessage");
    }

    std::string Good;
    std::string Ini;
};

std::string RandomBytes(unsigned seed, std::size_t count, bool withLineBreaks) {
    std::string bytes;
    bytes.reserve(count);
    while (bytes.size() < count) {
        seed = seed * 1103515245u + 12345u;
        const char c = static_cast<char>((seed >> 16) & 0xff);
        if (withLineBreaks || (c != '\n' && c != '\r'))
            bytes += c;
    }
    return bytes;
}

TEST_F(DamagedFileTest, BinaryGarbage) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        WriteFile(Ini, RandomBytes(seed, 64 * 1024, true) + "\n[Tavik_Packages]\n" + Good + "=\n");
        Host->LoadFromIniFile();
        EXPECT_EQ(Host->Groups.ToVector(), std::vector<std::string>{"Packages"});
        ExpectOnlyTheGoodPackage();
        Host->UnloadAllPackages();
        Boxes.Boxes.clear();
    }
}

// Lines of random bytes, each with an "=", as keys of the group: every one is a
// package that cannot load, NUL bytes and all, and is reported.
TEST_F(DamagedFileTest, GarbageKeys) {
    std::string file = "[Tavik_Packages]\n";
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::string key = RandomBytes(seed, 40, false);
        // Keep each line a key of this section.
        if (key.front() == '[' || key.front() == ';')
            key.front() = 'k';
        file += key + "=" + RandomBytes(seed + 1000, 20, false) + "\n";
    }
    file += Good + "=\n";
    WriteFile(Ini, file);
    const int listed = ListedKeys();
    ASSERT_GT(listed, 100);
    Host->LoadFromIniFile();
    ExpectOnlyTheGoodPackage();
    EXPECT_EQ(static_cast<int>(Boxes.Boxes.size()), listed - 1);
}

TEST_F(DamagedFileTest, LinesOfMegabytes) {
    const std::string huge(4 << 20, 'x');
    WriteFile(Ini, "[Host]\nnote=" + huge + "\n" + huge + "\n[Tavik_Packages]\n" + Path(huge) + ".bpl=\n" +
                       Good + "=\n" + huge + "\n");
    Host->LoadFromIniFile();
    ExpectOnlyTheGoodPackage();
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_NE(Boxes.Boxes[0].Text.find("xxxxxxxx"), std::string::npos) << "the message names no file";
}

// A key with a NUL byte in it names no file; its first part must not be loaded in its stead.
TEST_F(DamagedFileTest, FileNameWithANulByte) {
    WriteFile(Ini, "[Tavik_Packages]\n" + Good + std::string(1, '\0') + "tail=\n");
    Host->LoadFromIniFile();
    EXPECT_EQ(Packages->Count(), 0);
    ASSERT_EQ(Boxes.Boxes.size(), 1u);
    EXPECT_NE(Boxes.Boxes[0].Text.find("NUL"), std::string::npos) << Boxes.Boxes[0].Text;
}

// A file that exists but cannot be read is the caller's error, and nothing changes.
TEST_F(DamagedFileTest, UnreadableFileIsAnError) {
    std::filesystem::create_directories(Path("folder.ini"));
    Host->SetIniFileName(Path("folder.ini"));
    Host->Groups.Add("Kept");
    EXPECT_THROW(Host->LoadFromIniFile(), EInOutError);
    EXPECT_EQ(Host->Groups.ToVector(), std::vector<std::string>{"Kept"});
}

// A FIFO, a device or a folder named as a package is refused at once, by the server's
// load and by a configuration that lists it; the load goes on with the next package. Each
// run is a child process with a time limit: opening a FIFO could block for ever.
TEST_F(DamagedFileTest, PackagesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
    const std::string fifo = Path("p/pipe.bpl");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = Path("p/folder.bpl");
    std::filesystem::create_directories(folder);
    const std::vector<std::pair<std::string, std::string>> files = {{fifo, "a FIFO"},
                                                                    {"/dev/null", "a character device"},
                                                                    {"/dev/zero", "a character device"},
                                                                    {folder, "a folder"}};
    const auto refusal = [](const std::string& file, const std::string& kind) {
        return "Cannot read package " + file + ": it is " + kind + ", not a regular file";
    };

    for (const auto& [file, kind] : files) {
        SCOPED_TRACE(file);
        const ChildResult run = RunInChildWithin(10, [&, f = file]() -> std::string {
            try {
                Host->LoadCustomPackage(f, "");
                return "loaded";
            } catch (const EPackageError& e) {
                return e.Message + (Packages->Count() == 0 ? "" : " (a record stays)");
            }
        });
        EXPECT_TRUE(run.Finished) << run.Output;
        EXPECT_EQ(run.Output, refusal(file, kind));
    }

    std::string ini = "[Tavik_Packages]\n";
    for (const auto& entry : files)
        ini += entry.first + "=\n";
    WriteFile(Ini, ini + Good + "=\n");
    const ChildResult run = RunInChildWithin(10, [&]() -> std::string {
        Host->LoadFromIniFile();
        std::string report;
        for (const auto& box : Boxes.Boxes)
            report += box.Kind + ": " + box.Text + "\n";
        for (const LoadedPackage& p : LoadedPackages())
            report += "loaded: " + p.FileName + "\n";
        return report;
    });
    EXPECT_TRUE(run.Finished) << run.Output;
    std::string expected;
    for (const auto& [file, kind] : files)
        expected += "ShowMessage: " + refusal(file, kind) + "\n";
    EXPECT_EQ(run.Output, expected + "loaded: " + Good + "\n");
}

// A FIFO or a device as the configuration file is the caller's error too, raised at once
// instead of a block or an endless read; nothing changes.
TEST_F(DamagedFileTest, AConfigurationFileThatIsNoRegularFileIsAnError) {
    const std::string fifo = Path("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{
             {fifo, "a FIFO"}, {"/dev/zero", "a character device"}}) {
        SCOPED_TRACE(name);
        const ChildResult run = RunInChildWithin(
            10,
            [&, n = name]() -> std::string {
                Host->SetIniFileName(n);
                Host->Groups.Add("Kept");
                try {
                    Host->LoadFromIniFile();
                    return "loaded";
                } catch (const EInOutError& e) {
                    return e.Message + (Host->Groups.ToVector() == std::vector<std::string>{"Kept"}
                                            ? ""
                                            : " (the groups changed)");
                }
            },
            std::uint64_t{2} << 30);
        EXPECT_TRUE(run.Finished) << run.Output;
        EXPECT_EQ(run.Output, "Cannot read \"" + name + "\": it is " + kind + ", not a regular file");
    }
}

} // namespace
