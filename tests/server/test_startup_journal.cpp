// The start-up journal: a host that dies while LoadFromIniFile loads a package skips that
// package at its next start, says why, and keeps it in the configuration, marked, so that later
// starts skip it too until it is loaded again.
#include "tests/server/test_config_util.h"

#include "tests/support/CaseNames.h"
#include "tests/support/ChildWithin.h"
#include <tavik/server/StartupJournal_i.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// The host's file @/cfg/host.ini lists @/p/a.bpl, then @/p/killer.bpl, whose start-up kills
// the process when TAVIK_TEST_KILL_AT_START is set, then @/p/b.bpl, in group Tools.
class StartupJournalTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Place("config_reports", "p/a.bpl");
        Place("config_killer", "p/killer.bpl");
        Place("config_charts", "p/b.bpl");
        Ini = Path("cfg/host.ini");
        Journal = TStartupJournal::FileNameFor(Ini);
        WriteFile(Ini, File);
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(Ini);
    }

    // A host process that starts from the file and dies in the killer's start-up: a forked
    // copy of this one, whose registry stays as it was.
    void StartAndDie() const {
        const ChildResult child = RunInChildWithin(20, [this] {
            ::setenv("TAVIK_TEST_KILL_AT_START", "1", 1);
            Host->LoadFromIniFile();
            return std::string("the host survived its start");
        });
        ASSERT_FALSE(child.Finished) << child.Output;
        ASSERT_EQ(child.Output, "the child died (status 9)");
    }

    std::vector<std::string> LoadedNames() const {
        std::vector<std::string> names;
        for (const LoadedPackage& p : LoadedPackages())
            names.push_back(ExtractFileName(p.FileName));
        return names;
    }

    static constexpr const char* File = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\n"
                                        "PackagePath=../p/\n[Tavik Groups]\nTools=\n[Tavik_Tools]\n"
                                        "../p/a.bpl=Report module\n../p/killer.bpl=Kills\n../p/b.bpl=\n";
    // The file's parts: the dialog's section, the groups with their packages, and the groups as
    // the save writes them with every package loaded (descriptions from the packages).
    static constexpr const char* Head = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\n"
                                        "PackagePath=../p/\n";
    static constexpr const char* Groups = "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report "
                                          "module\n../p/killer.bpl=Kills\n../p/b.bpl=\n";
    static constexpr const char* Loaded = "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                                          "../p/killer.bpl=Kills to start\n../p/b.bpl=\n";
    // The section the save adds after a skip.
    static constexpr const char* Marked =
        "[Tavik Skipped]\n../p/killer.bpl=the host stopped while loading it\n";
    std::string Ini;
    std::string Journal;
};

TEST_F(StartupJournalTest, SkipsThePackageThatKilledAStartUntilItIsLoadedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAndDie());
    ASSERT_TRUE(std::filesystem::exists(Journal)) << "the dead host left its journal";
    EXPECT_EQ(ReadFile(Journal), "Tavik loading journal 1\ngroup=Tools\nkey=../p/killer.bpl\n");

    // The next start: the killer is skipped, reported once, and kept in its place.
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl"}));
    const std::string why =
        Path("p/killer.bpl") + " was not loaded: the host stopped while loading it last time";
    EXPECT_EQ(Boxes.Texts("ShowMessage"), std::vector<std::string>{why});
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
    EXPECT_EQ(Host->NotLoadedPackages[0].ConfiguredName, "../p/killer.bpl");
    EXPECT_EQ(Host->NotLoadedPackages[0].Group, "Tools");
    EXPECT_EQ(Host->NotLoadedPackages[0].Position, 1);
    EXPECT_EQ(Host->NotLoadedPackages[0].Reason, why);
    EXPECT_TRUE(Host->NotLoadedPackages[0].HostStopped);
    EXPECT_FALSE(std::filesystem::exists(Journal)) << "a finished load leaves no journal";
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(File) + Marked)
        << "the save keeps the skipped package in its place and marks it";

    // Every start after it skips the package again, without a box; each save keeps the file.
    const std::string still = StillSkippedMessage(Path("p/killer.bpl"));
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 2) + " after the killed one");
        Restart();
        Boxes.Boxes.clear();
        Host->LoadFromIniFile();
        EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl"}));
        EXPECT_TRUE(Boxes.Boxes.empty()) << "the skip was reported when the crash was found";
        ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
        EXPECT_EQ(Host->NotLoadedPackages[0].ConfiguredName, "../p/killer.bpl");
        EXPECT_EQ(Host->NotLoadedPackages[0].Position, 1);
        EXPECT_EQ(Host->NotLoadedPackages[0].Reason, still);
        EXPECT_TRUE(Host->NotLoadedPackages[0].HostStopped);
        EXPECT_FALSE(std::filesystem::exists(Journal));
        Host->SaveToIniFile();
        EXPECT_EQ(ReadFile(Ini), std::string(File) + Marked) << "byte for byte";
    }
}

// The skipped package loads when the host asks for it, after the killed start or at any later
// one, and the save drops its mark.
struct StartCase {
    const char* Name;
    bool Killed; // the start before was killed; else the file marks the package already
};

const StartCase StartCases[] = {{"AfterTheKilledStart", true}, {"AtALaterStart", false}};

class LoadAgainTest : public StartupJournalTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(LoadAgainTest, ASkippedPackageLoadsAgainWhenAsked) {
    if (GetParam().Killed)
        ASSERT_NO_FATAL_FAILURE(StartAndDie());
    else
        WriteFile(Ini, std::string(File) + Marked);
    Host->LoadFromIniFile();
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
    Host->LoadCustomPackage(Path("p/killer.bpl"), "Tools");
    EXPECT_TRUE(Host->NotLoadedPackages.empty()) << "its record stands for the entry now";
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
                             "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
                             "../p/killer.bpl=Kills to start\n")
        << "the package loaded by hand is saved where Packages holds it, with its own description";

    // The next start loads it as any other.
    Restart();
    Boxes.Boxes.clear();
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl", "killer.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Starts, LoadAgainTest, ::testing::ValuesIn(StartCases), CaseName());

TEST_F(StartupJournalTest, AMarkDoesNotSkipAPackageThatIsLoaded) {
    WriteFile(Ini, std::string(File) + Marked);
    Host->LoadCustomPackage(Path("p/killer.bpl"), "Tools");
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"killer.bpl", "a.bpl", "b.bpl"}));
    EXPECT_TRUE(Host->NotLoadedPackages.empty()) << "its record configures it";
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini).find("[Tavik Skipped]"), std::string::npos);
}

// Hand-edited content of the marks' section that marks nothing: every package loads, nothing
// is reported, the group section stays whole and the save drops the section's keys. Lines that
// are no key stay, as in any section the save writes anew: they end up before the sections
// written at the end.
struct GarbageCase {
    const char* Name;
    const char* Section; // the section's lines after its name
    const char* Kept;    // its lines that the save keeps
};

const GarbageCase GarbageCases[] = {
    {"AnotherValue", "../p/killer.bpl=it crashed\n", ""},
    {"EmptyValue", "../p/killer.bpl=\n", ""},
    {"NoEqualsSign", "../p/killer.bpl\n", "../p/killer.bpl\n"},
    {"EmptyKey", "=the host stopped while loading it\n", ""},
    {"AKeyNoGroupLists", "../p/gone.bpl=the host stopped while loading it\n", ""},
    {"ACommentedMark", ";../p/killer.bpl=the host stopped while loading it\n",
     ";../p/killer.bpl=the host stopped while loading it\n"},
    {"Bytes", "\x01\xfe\xff=\x7f\x80\n\xc3\n", "\xc3\n"},
};

class GarbageMarkTest : public StartupJournalTest, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(GarbageMarkTest, IsIgnored) {
    WriteFile(Ini, std::string(File) + "[Tavik Skipped]\n" + GetParam().Section);
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + GetParam().Kept + Loaded);
}

INSTANTIATE_TEST_SUITE_P(Marks, GarbageMarkTest, ::testing::ValuesIn(GarbageCases), CaseName());

TEST_F(StartupJournalTest, AMarkAmongGarbageStillSkipsItsPackage) {
    WriteFile(Ini, std::string(File) + "[tavik skipped]\njunk\n../p/gone.bpl=1\n"
                                       "../P/KILLER.BPL=the host stopped while loading it\n");
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
    EXPECT_TRUE(Host->NotLoadedPackages[0].HostStopped);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + "junk\n" + Groups + Marked)
        << "the section is written anew with its mark";
}

// Journals that name nothing the file lists, or are no journal, are removed and change nothing.
struct IgnoredCase {
    const char* Name;
    const char* Content;
};

const IgnoredCase IgnoredCases[] = {
    {"Garbage", "\x7f"
                "ELF and more bytes\n"},
    {"Empty", ""},
    {"CutShort", "Tavik loading journal 1\ngroup=Tools\nkey=../p/kil"},
    {"TrailingLines", "Tavik loading journal 1\ngroup=Tools\nkey=../p/killer.bpl\nkey=../p/a.bpl\n"},
    {"AnotherVersion", "Tavik loading journal 2\ngroup=Tools\nkey=../p/killer.bpl\n"},
    {"AKeyTheFileDoesNotList", "Tavik loading journal 1\ngroup=Tools\nkey=../p/gone.bpl\n"},
    {"AnotherGroup", "Tavik loading journal 1\ngroup=Other\nkey=../p/killer.bpl\n"},
};

class IgnoredJournalTest : public StartupJournalTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredJournalTest, IsRemovedAndEveryPackageLoads) {
    WriteFile(Journal, GetParam().Content);
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    EXPECT_FALSE(std::filesystem::exists(Journal));
}

INSTANTIATE_TEST_SUITE_P(Journals, IgnoredJournalTest, ::testing::ValuesIn(IgnoredCases), CaseName());

TEST_F(StartupJournalTest, TheJournalOfAHostThatIsStillLoadingIsLeftAlone) {
    const std::string content = "Tavik loading journal 1\ngroup=Tools\nkey=../p/killer.bpl\n";
    WriteFile(Journal, content);
    // Another process loading the same file holds its journal's lock.
    const int held = ::open(Journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ChildResult child = RunInChildWithin(20, [this] {
        Host->LoadFromIniFile();
        return std::to_string(Packages->Count());
    });
    ::close(held);
    EXPECT_TRUE(child.Finished) << child.Output;
    EXPECT_EQ(child.Output, "3") << "nothing is skipped for a host that lives";
    EXPECT_EQ(ReadFile(Journal), content);
}

TEST_F(StartupJournalTest, AFolderThatTakesNoJournalLoadsUnguarded) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder";
    std::filesystem::permissions(Path("cfg"),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Host->LoadFromIniFile();
    std::filesystem::permissions(Path("cfg"), std::filesystem::perms::owner_all);
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

} // namespace
