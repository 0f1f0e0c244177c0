// SaveToIniFile: the file it writes, byte for byte, what it keeps of the old file,
// what it refuses to write, and that a failed save leaves the old file whole.
#include "tests/server/test_config_util.h"

#include "tests/support/CaseNames.h"
#include <tavik/platform/ini/IniFiles.h>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// ---------------------------------------------------------------------------------------
// A whole configuration: a host at @/prog/Host with its file @/prog/config/host.ini, two
// packages in @/prog/Plugins and one in @/shared, outside the host's tree. There are no
// drives here, so every absolute path has a relative form: the package outside the tree
// is written as a path that climbs out of the base folder (../../shared/Export.bpl), and
// it reads back as the same file.

struct ExampleCase {
    const char* Name;
    TPathSaveType Type;
    const char* Golden; // "@" stands for the temporary folder
};

const ExampleCase ExampleCases[] = {
    {"RelativeToIni", stRelativeToIni,
     "[Tavik ConfigDialog]\n"
     "Left=300\n"
     "Top=200\n"
     "Right=713\n"
     "Bottom=420\n"
     "PackagePath=../Plugins/\n"
     "[Tavik Groups]\n"
     "Packages=\n"
     "Tools=\n"
     "[Tavik_Packages]\n"
     "../Plugins/Reports.bpl=Report module\n"
     "[Tavik_Tools]\n"
     "../Plugins/Charts.bpl=\n"
     "../../shared/Export.bpl=Export filters\n"},
    {"RelativeToApp", stRelativeToApp,
     "[Tavik ConfigDialog]\n"
     "Left=300\n"
     "Top=200\n"
     "Right=713\n"
     "Bottom=420\n"
     "PackagePath=Plugins/\n"
     "[Tavik Groups]\n"
     "Packages=\n"
     "Tools=\n"
     "[Tavik_Packages]\n"
     "Plugins/Reports.bpl=Report module\n"
     "[Tavik_Tools]\n"
     "Plugins/Charts.bpl=\n"
     "../shared/Export.bpl=Export filters\n"},
    {"Fix", stFix,
     "[Tavik ConfigDialog]\n"
     "Left=300\n"
     "Top=200\n"
     "Right=713\n"
     "Bottom=420\n"
     "PackagePath=@/prog/Plugins/\n"
     "[Tavik Groups]\n"
     "Packages=\n"
     "Tools=\n"
     "[Tavik_Packages]\n"
     "@/prog/Plugins/Reports.bpl=Report module\n"
     "[Tavik_Tools]\n"
     "@/prog/Plugins/Charts.bpl=\n"
     "@/shared/Export.bpl=Export filters\n"},
};

class WholeConfigurationTest : public ConfigTest, public ::testing::WithParamInterface<ExampleCase> {};

TEST_P(WholeConfigurationTest, SavesTheFileAndReadsItBack) {
    const std::string reports = Place("config_reports", "prog/Plugins/Reports.bpl");
    const std::string charts = Place("config_charts", "prog/Plugins/Charts.bpl");
    const std::string exports = Place("config_export", "shared/Export.bpl");
    std::filesystem::create_directories(Path("prog/config"));
    const std::string ini = Path("prog/config/host.ini");

    Host->SetPathSaveType(GetParam().Type);
    Host->SetIniFileName(ini);
    Host->Groups.Add("Packages");
    Host->Groups.Add("Tools");
    Host->LoadCustomPackage(reports, "Packages");
    Host->LoadCustomPackage(charts, "Tools");
    Host->LoadCustomPackage(exports, "Tools");
    Host->DialogBounds = TRect{300, 200, 713, 420};
    Host->PackagePath = Path("prog/Plugins/");
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(ini), At(GetParam().Golden, Root));

    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Host->DialogBounds, (TRect{300, 200, 713, 420}));
    EXPECT_EQ(Host->PackagePath, Path("prog/Plugins/"));
    EXPECT_EQ(Host->Groups.ToVector(), (std::vector<std::string>{"Packages", "Tools"}));
    EXPECT_EQ(LoadedPackages(),
              (std::vector<LoadedPackage>{{reports, "Packages"}, {charts, "Tools"}, {exports, "Tools"}}));
    ASSERT_EQ(Packages->Count(), 3);
    EXPECT_EQ(RecordAt(0)->Description, "Report module");
    EXPECT_EQ(RecordAt(1)->Description, "");
    EXPECT_EQ(ClientNames(RecordAt(2)), std::vector<std::string>{"ConfigClient"});
    EXPECT_TRUE(Boxes.Boxes.empty());

    // Saving what was read gives the same file again.
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(ini), At(GetParam().Golden, Root));
}

INSTANTIATE_TEST_SUITE_P(SaveTypes, WholeConfigurationTest, ::testing::ValuesIn(ExampleCases), CaseName());

// ---------------------------------------------------------------------------------------
// What a save writes and keeps. The host's file is @/cfg/host.ini (stRelativeToIni), its
// packages lie in @/p.

struct SaveCase {
    const char* Name;
    const char* OldFile; // nullptr: no file yet
    std::vector<std::string> Groups;
    // Package copies: fixture, file name in @/p, group.
    std::vector<std::tuple<const char*, const char*, const char*>> Packages;
    const char* PackagePath; // "@" for the temporary folder
    const char* Expected;
};

const char* const Bounds0 = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\n";

const SaveCase SaveCases[] = {
    {"PackageOfAnUnlistedGroupIsLeftOut",
     nullptr,
     {"Tools"},
     {{"config_reports", "a.bpl", "Tools"}, {"config_charts", "b.bpl", "Hidden"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"},
    {"GroupWithoutPackagesHasNoSection",
     nullptr,
     {"Empty", "Tools"},
     {{"config_reports", "a.bpl", "Tools"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\nEmpty=\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"},
    {"PackagePathEqualToTheBaseFolderIsEmpty",
     nullptr,
     {"Packages"},
     {},
     "@/cfg/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=\n[Tavik Groups]\nPackages=\n"},
    {"SameGroupTwiceIsStoredOnce",
     nullptr,
     {"Tools", "Other", "Tools"},
     {{"config_reports", "a.bpl", "Tools"},
      {"config_charts", "b.bpl", "Other"},
      {"config_export", "c.bpl", "Tools"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/c.bpl=Export filters\n"
     "[Tavik_Other]\n../p/b.bpl=\n"},
    // The file cannot tell the two apart: the first spelling stands for both, and its
    // section keeps the packages of each, in the order of Packages.
    {"GroupsDifferingInCaseShareTheFirstSpelling",
     nullptr,
     {"Tools", "tools"},
     {{"config_reports", "a.bpl", "tools"}, {"config_charts", "b.bpl", "Tools"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"},
    // Sections and keys of others, comments and blank lines stay byte for byte; the
    // section of a group no longer listed stays too; the groups are written anew.
    {"ForeignContentSurvives",
     "; the host's settings\r\n[Host]\nTheme = dark\n\n[Tavik ConfigDialog]\nLeft=1\nZoom=150\nBottom=2\n"
     "[Tavik "
     "Groups]\nOld=\nTools=\n[Tavik_Old]\n../p/old.bpl=gone\n[Tavik_Tools]\n../p/stale.bpl=\n[Tail]\nx=1\n",
     {"Tools"},
     {{"config_reports", "a.bpl", "Tools"}},
     "@/p/",
     "; the host's settings\n[Host]\nTheme = dark\n\n[Tavik "
     "ConfigDialog]\nLeft=0\nZoom=150\nBottom=0\nTop=0\n"
     "Right=0\nPackagePath=../p/\n[Tavik_Old]\n../p/old.bpl=gone\n[Tail]\nx=1\n"
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"},
    // "=" and blanks around a group name do not survive a load unchanged, but the file stays sound.
    {"LossyGroupNamesAreWritten",
     nullptr,
     {"a=b", " padded "},
     {{"config_reports", "a.bpl", "a=b"}, {"config_charts", "b.bpl", " padded "}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\na=b=\npadded=\n[Tavik_a=b]\n../p/a.bpl=Report module\n[Tavik_ padded]\n../p/b.bpl=\n"},
    // A description is never read back: a line break in it becomes a blank.
    {"DescriptionWithALineBreak",
     nullptr,
     {"Packages"},
     {{"config_twolines", "a.bpl", "Packages"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
     "[Tavik Groups]\nPackages=\n[Tavik_Packages]\n../p/a.bpl=Exports and imports\n"},
    {"NoGroups",
     "[Tavik Groups]\nTools=\n",
     {},
     {{"config_reports", "a.bpl", "Tools"}},
     "@/p/",
     "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"},
};

class SaveTest : public ConfigTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, WritesTheExpectedFile) {
    const SaveCase& c = GetParam();
    const std::string ini = Path("cfg/host.ini");
    std::filesystem::create_directories(Path("cfg"));
    if (c.OldFile != nullptr)
        WriteFile(ini, At(c.OldFile, Root));
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(ini);
    for (const std::string& group : c.Groups)
        Host->Groups.Add(group);
    for (const auto& [fixture, file, group] : c.Packages)
        Host->LoadCustomPackage(Place(fixture, std::string("p/") + file), group);
    Host->PackagePath = At(c.PackagePath, Root);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(ini), At(c.Expected, Root));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveTest, ::testing::ValuesIn(SaveCases), CaseName());

// The save against the edits it stands for, made one by one on the file object over
// the same old file: Left, Top, Right, Bottom and PackagePath of "Tavik ConfigDialog",
// "Tavik Groups" erased, then for each group its key, its section erased and its
// packages written. Names with blanks, "=" or keys that the file object takes as one
// are among them.
struct EditsCase {
    const char* Name;
    std::vector<std::string> Groups;
    std::vector<std::tuple<const char*, const char*, const char*>> Packages; // fixture, file in @/p, group
};

const EditsCase EditsCases[] = {
    {"PlainNames",
     {"Packages", "Tools", "Empty"},
     {{"config_reports", "a.bpl", "Tools"},
      {"config_charts", "b.bpl", "Packages"},
      {"config_export", "c.bpl", "Tools"}}},
    {"GroupWithEquals",
     {"Tools", "x=y"},
     {{"config_reports", "a.bpl", "x=y"}, {"config_charts", "b.bpl", "Tools"}}},
    {"GroupWithBlanks",
     {"\tTools ", "Other"},
     {{"config_reports", "a.bpl", "\tTools "}, {"config_charts", "b.bpl", "Other"}}},
    {"PathsTheFileTakesAsOneKey",
     {"Tools"},
     {{"config_reports", "a.bpl", "Tools"}, {"config_charts", "a.bpl ", "Tools"}}},
    {"PathWithEquals",
     {"Tools"},
     {{"config_reports", "k=v.bpl", "Tools"}, {"config_charts", "b.bpl", "Tools"}}},
    // @/p/link leads to @/o/sub: two packages whose names expand to one stored path.
    {"PathsThatExpandAlike",
     {"Tools"},
     {{"config_reports", "a.bpl", "Tools"}, {"config_charts", "link/../a.bpl", "Tools"}}},
};

class SaveEditsTest : public ConfigTest, public ::testing::WithParamInterface<EditsCase> {};

TEST_P(SaveEditsTest, WritesWhatTheEditsWrite) {
    const EditsCase& c = GetParam();
    const std::string old =
        "[Host]\nx=1\n[Tavik_Tools]\n; kept\nold.bpl=\n[Tavik Groups]\nGone=\n[tavik_other]\nq=\n[Tail]\n";
    WriteFile(Path("cfg/host.ini"), old);
    WriteFile(Path("ref/host.ini"), old);
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("cfg/host.ini"));
    Host->DialogBounds = TRect{1, 2, 3, 4};
    Host->PackagePath = Path("p/");
    for (const std::string& group : c.Groups)
        Host->Groups.Add(group);
    std::filesystem::create_directories(Path("o/sub"));
    std::filesystem::create_directories(Path("p"));
    std::filesystem::create_directory_symlink(Path("o/sub"), Path("p/link"));
    for (const auto& [fixture, file, group] : c.Packages)
        Host->LoadCustomPackage(Place(fixture, std::string("p/") + file), group);
    Host->SaveToIniFile();

    TMemIniFile edits(Path("ref/host.ini"));
    edits.WriteInteger("Tavik ConfigDialog", "Left", 1);
    edits.WriteInteger("Tavik ConfigDialog", "Top", 2);
    edits.WriteInteger("Tavik ConfigDialog", "Right", 3);
    edits.WriteInteger("Tavik ConfigDialog", "Bottom", 4);
    edits.WriteString("Tavik ConfigDialog", "PackagePath", "../p/");
    edits.EraseSection("Tavik Groups");
    for (const std::string& group : c.Groups) {
        edits.WriteString("Tavik Groups", group, "");
        edits.EraseSection("Tavik_" + group);
        for (int i = 0; i < Packages->Count(); ++i)
            if (RecordAt(i)->Group == group)
                edits.WriteString("Tavik_" + group, Host->RelPath(RecordAt(i)->FileName),
                                  RecordAt(i)->Description);
    }
    EXPECT_EQ(ReadFile(Path("cfg/host.ini")), edits.Text());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveEditsTest, ::testing::ValuesIn(EditsCases), CaseName());

// Groups of the same name, also in another letter case, come back from the file as one.
TEST_F(ConfigTest, SameNamedGroupsComeBackAsOne) {
    const std::string a = Place("config_reports", "p/a.bpl");
    const std::string b = Place("config_charts", "p/b.bpl");
    Host->SetIniFileName(Path("host.ini"));
    for (const char* group : {"Tools", "tools", "Tools"})
        Host->Groups.Add(group);
    Host->LoadCustomPackage(a, "tools");
    Host->LoadCustomPackage(b, "Tools");
    Host->SaveToIniFile();
    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Host->Groups.ToVector(), std::vector<std::string>{"Tools"});
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{a, "Tools"}, {b, "Tools"}}));
}

TEST_F(ConfigTest, SaveWithoutFileNameWritesNothing) {
    std::filesystem::create_directories(Path("work"));
    ASSERT_TRUE(SetCurrentDir(Path("work")));
    Host->Groups.Add("Packages");
    Host->LoadCustomPackage(Place("config_reports", "a.bpl"), "Packages");
    Host->SaveToIniFile();
    EXPECT_TRUE(std::filesystem::is_empty(Path("work")));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

// The new content replaces the file as a whole: the file keeps its permissions, and no
// temporary file stays behind.
TEST_F(ConfigTest, SaveReplacesTheFileKeepingItsPermissions) {
    const std::string ini = Path("cfg/host.ini");
    WriteFile(ini, "[Host]\nx=1\n");
    ::chmod(ini.c_str(), 0640);
    Host->SetIniFileName(ini);
    Host->Groups.Add("Packages");
    Host->SaveToIniFile();
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(ini),
              "[Host]\nx=1\n" + std::string(Bounds0) + "PackagePath=\n[Tavik Groups]\nPackages=\n");
    EXPECT_EQ(std::vector<std::string>{"host.ini"}, [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Path("cfg")))
            names.push_back(e.path().filename().string());
        return names;
    }());
}

// ---------------------------------------------------------------------------------------
// Names that would break the file: the save refuses them before it writes anything.

struct RefusalCase {
    const char* Name;
    std::vector<std::string> Groups;
    const char* PackageFile; // a copy of config_reports under @/cfg, in the first group; nullptr: none
    const char* PackagePath; // "@" for the temporary folder
    const char* Named;       // what the message must name
};

const RefusalCase RefusalCases[] = {
    {"GroupWithLineFeed",
     {"Tools", "two\nlines"},
     nullptr,
     "@/cfg/",
     "group name \"two\\nlines\" holds a line break"},
    {"GroupWithCarriageReturn",
     {"cr\rhere"},
     nullptr,
     "@/cfg/",
     "group name \"cr\\rhere\" holds a line break"},
    {"GroupWithClosingBracket", {"a]b"}, nullptr, "@/cfg/", "group name \"a]b\" holds \"]\""},
    {"GroupOpeningASection", {"[Extra"}, nullptr, "@/cfg/", "group name \"[Extra\" begins with \"[\""},
    {"GroupThatIsAComment",
     {"Tools", "  ;note"},
     nullptr,
     "@/cfg/",
     "group name \"  ;note\" begins with \";\""},
    {"PackagePathOpeningASection", {"Tools"}, "[x].bpl", "@/cfg/", "path \"[x].bpl\" of package"},
    {"PackagePathThatIsAComment", {"Tools"}, ";x.bpl", "@/cfg/", "path \";x.bpl\" of package"},
    {"PackagePathWithLineBreak", {"Tools"}, "a\nb.bpl", "@/cfg/", "path \"a\\nb.bpl\" of package"},
    // The stored form of a package's folder is checked once for all its packages: a folder
    // that breaks the file refuses a package whose own name is fine.
    {"PackageFolderOfAPathWithLineBreak",
     {"Tools"},
     "new\nfolder/x.bpl",
     "@/cfg/",
     "path \"new\\nfolder/x.bpl\" of package"},
    {"PackageFolderOfAPathThatIsAComment", {"Tools"}, " ;d/x.bpl", "@/cfg/", "path \" ;d/x.bpl\" of package"},
    {"PackageFolderWithLineBreak",
     {"Tools"},
     nullptr,
     "@/new\nfolder/",
     "package folder \"@/new\\nfolder/\""},
};

class RefusalTest : public ConfigTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, WritesNothingAndNamesTheCulprit) {
    const RefusalCase& c = GetParam();
    const std::string old = "[Tavik Groups]\nOld=\n[Tavik_Old]\n../p/old.bpl=\n";
    for (const bool fileExists : {true, false}) {
        SCOPED_TRACE(fileExists ? "over an existing file" : "without a file");
        const std::string ini = Path(fileExists ? "cfg/host.ini" : "cfg/new.ini");
        if (fileExists)
            WriteFile(ini, old);
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(ini);
        Host->Groups.Clear();
        for (const std::string& group : c.Groups)
            Host->Groups.Add(group);
        Host->PackagePath = At(c.PackagePath, Root);
        if (c.PackageFile != nullptr && Packages->Count() == 0)
            Host->LoadCustomPackage(Place("config_reports", std::string("cfg/") + c.PackageFile),
                                    c.Groups[0]);
        try {
            Host->SaveToIniFile();
            ADD_FAILURE() << "the save was not refused";
        } catch (const EInOutError& error) {
            EXPECT_NE(error.Message.find("\"" + ini + "\""), std::string::npos) << error.Message;
            EXPECT_NE(error.Message.find(At(c.Named, Root)), std::string::npos) << error.Message;
        }
        if (fileExists)
            EXPECT_EQ(ReadFile(ini), old);
        else
            EXPECT_FALSE(std::filesystem::exists(ini));
    }
}

INSTANTIATE_TEST_SUITE_P(Names, RefusalTest, ::testing::ValuesIn(RefusalCases), CaseName());

// ---------------------------------------------------------------------------------------
// A save whose write fails leaves the old file as it was and passes the error on.

// Limits the size of files the process may write, for its lifetime; the signal that
// a write beyond it raises is ignored, so that the write fails with an error instead.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = FOld;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(ConfigTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string ini = Path("cfg/host.ini");
    const std::string old = "[Tavik Groups]\nOld=\n";
    WriteFile(ini, old);
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(ini);
    Host->Groups.Add("Packages");
    for (int i = 0; i < 20; ++i)
        Host->Groups.Add("A group with a long name, number " + std::to_string(i));
    std::string message;
    {
        const FileSizeLimit limit(old.size() + 64);
        try {
            Host->SaveToIniFile();
        } catch (const EInOutError& error) {
            message = error.Message;
        }
    }
    EXPECT_NE(message.find(ini), std::string::npos) << "no error naming the file: " << message;
    EXPECT_EQ(ReadFile(ini), old);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Path("cfg")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"host.ini"});
}

TEST_F(ConfigTest, SaveIntoAMissingFolderFailsNamingTheFile) {
    const std::string ini = Path("absent/host.ini");
    Host->SetIniFileName(ini);
    Host->Groups.Add("Packages");
    try {
        Host->SaveToIniFile();
        ADD_FAILURE() << "the save did not fail";
    } catch (const EInOutError& error) {
        EXPECT_NE(error.Message.find(ini), std::string::npos) << error.Message;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("absent")));
}

// A file of garbage is kept as it stands; the configuration is added after it and
// reads back.
TEST_F(ConfigTest, SaveOverGarbageKeepsItAndReadsBack) {
    std::string garbage;
    unsigned seed = 7;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        garbage += static_cast<char>((seed >> 16) & 0xff);
    }
    // No section of the configuration may appear by chance.
    for (char& ch : garbage)
        if (ch == '[')
            ch = '(';
    const std::string ini = Path("host.ini");
    WriteFile(ini, garbage);
    const std::string a = Place("config_reports", "p/a.bpl");
    Host->SetIniFileName(ini);
    Host->Groups.Add("Tools");
    Host->LoadCustomPackage(a, "Tools");
    Host->SaveToIniFile();
    const std::string saved = ReadFile(ini);
    EXPECT_NE(saved.find("[Tavik_Tools]\n" + a + "=Report module\n"), std::string::npos);

    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Host->Groups.ToVector(), std::vector<std::string>{"Tools"});
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{a, "Tools"}}));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

} // namespace
