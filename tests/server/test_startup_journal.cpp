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
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
        List = TStartupJournal::SkippedFileNameFor(Ini);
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

    // `text` with "@" standing for the temporary folder.
    std::string Expanded(std::string text) const {
        for (std::size_t at; (at = text.find('@')) != std::string::npos;)
            text.replace(at, 1, Root);
        return text;
    }

    static std::string Join(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines)
            text += (text.empty() ? "" : "\n") + line;
        return text;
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
        "[Tavik Skipped_Tools]\n../p/killer.bpl=the host stopped while loading it\n";
    std::string Ini;
    std::string Journal;
    std::string List; // the skipped packages that no save has marked yet
};

TEST_F(StartupJournalTest, SkipsThePackageThatKilledAStartUntilItIsLoadedAgain) {
    ASSERT_NO_FATAL_FAILURE(StartAndDie());
    ASSERT_TRUE(std::filesystem::exists(Journal)) << "the dead host left its journal";
    EXPECT_EQ(ReadFile(Journal), "Tavik loading journal 2\nloading=" + Path("p/killer.bpl") + "\n");
    EXPECT_EQ(std::filesystem::status(Journal).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "no one else can open it, so no one else can hold its lock";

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
    EXPECT_EQ(ReadFile(List), "Tavik loading journal 2\nskipped=" + Path("p/killer.bpl") + "\n")
        << "the skip is remembered until a save marks it";
    EXPECT_TRUE(Host->StartupGuardProblems.empty());
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(File) + Marked)
        << "the save keeps the skipped package in its place and marks it";
    EXPECT_FALSE(std::filesystem::exists(List)) << "the file marks it now";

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
    EXPECT_EQ(ReadFile(Ini).find("[Tavik Skipped"), std::string::npos);
}

// Hand-edited content of the marks' section (the group's, or the group-less one of earlier
// releases) that marks nothing: every package loads, nothing is reported, the group section
// stays whole and the save drops the section's keys. Lines that are no key stay, as in any
// section the save writes anew: they end up before the sections written at the end.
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
    for (const char* section : {"[Tavik Skipped_Tools]\n", "[Tavik Skipped]\n"}) {
        SCOPED_TRACE(section);
        Restart();
        Boxes.Boxes.clear();
        WriteFile(Ini, std::string(File) + section + GetParam().Section);
        Host->LoadFromIniFile();
        EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
        EXPECT_TRUE(Boxes.Boxes.empty());
        EXPECT_TRUE(Host->NotLoadedPackages.empty());
        Host->SaveToIniFile();
        EXPECT_EQ(ReadFile(Ini), std::string(Head) + GetParam().Kept + Loaded);
    }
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

// Journals that name nothing the file lists, or are no journal, are removed and change nothing;
// a file that the configuration does not list now is still remembered as one that killed a
// start, so that no requirement loads it.
struct IgnoredCase {
    const char* Name;
    const char* Content;
    bool Remembered = false;
};

const IgnoredCase IgnoredCases[] = {
    {"Garbage", "\x7f"
                "ELF and more bytes\n"},
    {"Empty", ""},
    {"CutShort", "Tavik loading journal 2\nloading=@/p/kil"},
    {"ALineAfterTheLoadingOne", "Tavik loading journal 2\nloading=@/p/killer.bpl\nskipped=@/p/a.bpl\n"},
    {"AnEmptyLine", "Tavik loading journal 2\nskipped=@/p/a.bpl\n\nloading=@/p/killer.bpl\n"},
    {"AnEmptyName", "Tavik loading journal 2\nskipped=\nloading=@/p/killer.bpl\n"},
    {"ABadEscape", "Tavik loading journal 2\nloading=@/p/killer.bpl\\x\n"},
    {"AnotherVersion", "Tavik loading journal 1\ngroup=Tools\nkey=../p/killer.bpl\n"},
    {"AFileTheConfigurationDoesNotList", "Tavik loading journal 2\nloading=@/p/gone.bpl\n", true},
};

class IgnoredJournalTest : public StartupJournalTest, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredJournalTest, IsRemovedAndEveryPackageLoads) {
    WriteFile(Journal, Expanded(GetParam().Content));
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    EXPECT_FALSE(std::filesystem::exists(Journal));
    EXPECT_EQ(std::filesystem::exists(List), GetParam().Remembered);
}

INSTANTIATE_TEST_SUITE_P(Journals, IgnoredJournalTest, ::testing::ValuesIn(IgnoredCases), CaseName());

TEST_F(StartupJournalTest, TheJournalOfAHostThatIsStillLoadingIsLeftAlone) {
    const std::string content = "Tavik loading journal 2\nloading=" + Path("p/killer.bpl") + "\n";
    WriteFile(Journal, content);
    // Another process loading the same file holds its journal's lock.
    const int held = ::open(Journal.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const ChildResult child = RunInChildWithin(20, [this] {
        Host->LoadFromIniFile();
        return std::to_string(Packages->Count()) + " " + Join(Host->StartupGuardProblems);
    });
    ::close(held);
    EXPECT_TRUE(child.Finished) << child.Output;
    EXPECT_EQ(child.Output, "3 The start-up journal \"" + Journal +
                                "\" cannot be used: another process holds it: it loads this configuration "
                                "now; this start is not guarded against packages that kill it")
        << "nothing is skipped for a host that lives, and the load says it is unguarded";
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
    ASSERT_EQ(Host->StartupGuardProblems.size(), 1U) << "said once, not in a box";
    EXPECT_NE(Host->StartupGuardProblems[0].find(Journal), std::string::npos);
}

// Configurations with several packages that kill a start, and one that requires a killer
// (needer.bpl requires killer): each start after a death gets further, until one runs, and
// every later one runs too, whether the host saved in between or not.
struct KillersCase {
    const char* Name;
    const char* Entries;               // the keys of group Tools, one a line
    int Deaths;                        // the starts that die before one runs
    std::vector<std::string> Loaded;   // what the start that runs loads
    std::vector<std::string> Skipped;  // the entries skipped since they killed a start
    const char* NeedsKillerFails = ""; // the entry whose requirement on a skipped one fails
};

const KillersCase KillersCases[] = {
    {"TwoKillers",
     "../p/a.bpl=\n../p/killer.bpl=\n../p/killer2.bpl=\n../p/b.bpl=\n",
     2,
     {"a.bpl", "b.bpl"},
     {"killer.bpl", "killer2.bpl"}},
    {"ARequirementOnAKiller",
     "../p/a.bpl=\n../p/killer.bpl=\n../p/needer.bpl=\n../p/b.bpl=\n",
     1,
     {"a.bpl", "b.bpl"},
     {"killer.bpl"},
     "needer.bpl"},
    {"TwoKillersAndOneThatRequiresOne",
     "../p/a.bpl=\n../p/killer.bpl=\n../p/killer2.bpl=\n../p/needer.bpl=\n../p/b.bpl=\n",
     2,
     {"a.bpl", "b.bpl"},
     {"killer.bpl", "killer2.bpl"},
     "needer.bpl"},
};

class KillersTest : public StartupJournalTest, public ::testing::WithParamInterface<KillersCase> {
protected:
    void SetUp() override {
        StartupJournalTest::SetUp();
        Place("config_killer", "p/killer2.bpl");
        Place("config_needs_killer", "p/needer.bpl");
        WriteFile(Ini, std::string("[Tavik Groups]\nTools=\n[Tavik_Tools]\n") + GetParam().Entries);
    }

    // One start that runs: what it loads, skips and refuses.
    void ExpectARunningStart(bool firstAfterADeath) {
        EXPECT_EQ(LoadedNames(), GetParam().Loaded);
        std::vector<std::string> skipped;
        for (const TNotLoadedPackage& entry : Host->NotLoadedPackages) {
            const std::string name = ExtractFileName(entry.FileName);
            if (entry.HostStopped) {
                skipped.push_back(name);
                continue;
            }
            EXPECT_EQ(name, GetParam().NeedsKillerFails) << entry.Reason;
            EXPECT_EQ(entry.Reason, "Cannot load package " + Path("p/needer.bpl") +
                                        ": needer.bpl requires killer; " + Path("p/killer.bpl") +
                                        " is skipped since the host stopped while loading it at an "
                                        "earlier start; it loads again when it is loaded by itself");
        }
        EXPECT_EQ(skipped, GetParam().Skipped);
        const std::size_t failures = std::string(GetParam().NeedsKillerFails).empty() ? 0 : 1;
        EXPECT_EQ(Boxes.Boxes.size(), (firstAfterADeath ? 1 : 0) + failures)
            << "the death is reported once, the failed requirement at each start";
        EXPECT_FALSE(std::filesystem::exists(Journal));
    }
};

TEST_P(KillersTest, EveryStartAfterADeathGetsFurtherUntilOneRuns) {
    for (int death = 0; death < GetParam().Deaths; ++death) {
        SCOPED_TRACE("start " + std::to_string(death + 1));
        ASSERT_NO_FATAL_FAILURE(StartAndDie());
    }
    {
        SCOPED_TRACE("the first start that runs");
        Host->LoadFromIniFile();
        ExpectARunningStart(true);
    }
    {
        SCOPED_TRACE("a start after one that did not save");
        Restart();
        Boxes.Boxes.clear();
        Host->LoadFromIniFile();
        ExpectARunningStart(false);
        Host->SaveToIniFile();
        EXPECT_FALSE(std::filesystem::exists(List));
    }
    {
        SCOPED_TRACE("a start after one that saved");
        Restart();
        Boxes.Boxes.clear();
        Host->LoadFromIniFile();
        ExpectARunningStart(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Configurations, KillersTest, ::testing::ValuesIn(KillersCases), CaseName());

TEST_F(StartupJournalTest, ARequirementLoadsTheKillerOnlyOnceItWasLoadedOnPurpose) {
    Place("config_needs_killer", "p/needer.bpl");
    ASSERT_NO_FATAL_FAILURE(StartAndDie());
    Host->LoadFromIniFile();
    EXPECT_THROW(Host->LoadCustomPackage(Path("p/needer.bpl"), "Tools"), EPackageError)
        << "a requirement does not load the skipped package after the load either";
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl"}));

    Host->LoadCustomPackage(Path("p/killer.bpl"), "Tools");
    EXPECT_FALSE(std::filesystem::exists(List)) << "loaded on purpose, it is no longer skipped";
    Host->LoadCustomPackage(Path("p/needer.bpl"), "Tools");
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "b.bpl", "killer.bpl", "needer.bpl"}));

    // The next start, without a save, loads it as any other.
    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
}

// A journal or list of skipped packages that the host cannot take for its own skips nothing,
// is left where it is when it is not the host's to remove, and makes the load say once that
// it is not guarded. Files of another user need root to be made.
struct UntrustedCase {
    const char* Name;
    bool Journal; // the journal, else the list of skipped packages
    // Puts the thing at `name`; false when only root can.
    bool (*Plant)(const std::string& name, const std::string& content);
    const char* Why; // what the report says about it
    bool Stays;      // whether it stays at its name
};

constexpr uid_t Nobody = 65534;

bool OfAnotherUser(const std::string& name, const std::string& content) {
    WriteFile(name, content);
    return ::chown(name.c_str(), Nobody, static_cast<gid_t>(-1)) == 0;
}

bool WritableByAll(const std::string& name, const std::string& content) {
    WriteFile(name, content);
    return ::chmod(name.c_str(), 0666) == 0;
}

bool AFolder(const std::string& name, const std::string&) {
    return std::filesystem::create_directory(name);
}

bool ALink(const std::string& name, const std::string& content) {
    WriteFile(name + ".real", content);
    std::filesystem::create_symlink(name + ".real", name);
    return true;
}

bool AFifo(const std::string& name, const std::string&) {
    return ::mkfifo(name.c_str(), 0600) == 0;
}

const UntrustedCase UntrustedCases[] = {
    {"AJournalOfAnotherUser", true, OfAnotherUser, "uid 65534), not to the user the host runs as", true},
    {"AJournalOthersCanWrite", true, WritableByAll, "every user can write it (mode 0666)", true},
    {"AFolderAtTheJournalsName", true, AFolder, "it is no regular file", true},
    {"ALinkAtTheJournalsName", true, ALink, "it is a symbolic link", true},
    {"AFifoAtTheJournalsName", true, AFifo, "it is no regular file", true},
    {"AListOfAnotherUser", false, OfAnotherUser, "uid 65534), not to the user the host runs as", true},
    {"AListOthersCanWrite", false, WritableByAll, "every user can write it (mode 0666)", true},
};

class UntrustedJournalTest : public StartupJournalTest,
                             public ::testing::WithParamInterface<UntrustedCase> {};

TEST_P(UntrustedJournalTest, SkipsNothingAndIsReported) {
    const std::string name = GetParam().Journal ? Journal : List;
    const std::string content = GetParam().Journal
                                    ? "Tavik loading journal 2\nloading=" + Path("p/killer.bpl") + "\n"
                                    : "Tavik loading journal 2\nskipped=" + Path("p/killer.bpl") + "\n";
    if (!GetParam().Plant(name, content))
        GTEST_SKIP() << "only root can make a file of another user";
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"a.bpl", "killer.bpl", "b.bpl"}));
    EXPECT_TRUE(Boxes.Boxes.empty()) << "no box of its own";
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    ASSERT_EQ(Host->StartupGuardProblems.size(), 1U);
    const std::string& problem = Host->StartupGuardProblems[0];
    EXPECT_EQ(problem.rfind("The start-up journal \"" + name + "\" cannot be used: ", 0), 0U) << problem;
    EXPECT_NE(problem.find(GetParam().Why), std::string::npos) << problem;
    std::error_code ec;
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(name, ec)), GetParam().Stays);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini).find("[Tavik Skipped"), std::string::npos) << "nothing is marked";
}

INSTANTIATE_TEST_SUITE_P(Files, UntrustedJournalTest, ::testing::ValuesIn(UntrustedCases), CaseName());

TEST_F(StartupJournalTest, NoOtherUserCanOpenTheJournalToHoldItsLock) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can act as another user";
    ASSERT_NO_FATAL_FAILURE(StartAndDie());
    // The folders let every user through: the journal's own mode is what keeps them out.
    for (const std::string& folder : {Root, Path("cfg")})
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string journal = Journal;
    const ChildResult child = RunInChildWithin(20, [&journal] {
        if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
            return std::string("cannot become uid 65534");
        const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC);
        return std::string(fd < 0 && errno == EACCES ? "refused" : "opened");
    });
    EXPECT_TRUE(child.Finished) << child.Output;
    EXPECT_EQ(child.Output, "refused");
}

// A host that opened the journal, and was delayed before it took the lock, while the host that
// wrote it finished (removing it while it held the lock) and maybe another started (writing a
// new one): the file it holds is no longer the one at the name, and it says nothing.
struct DelayedCase {
    const char* Name;
    bool Replaced; // a new journal is at the name by then
};

const DelayedCase DelayedCases[] = {{"TheWriterFinished", false}, {"AnotherHostStartedSince", true}};

class DelayedReaderTest : public StartupJournalTest, public ::testing::WithParamInterface<DelayedCase> {};

TEST_P(DelayedReaderTest, TrustsNoFileThatIsGoneFromTheName) {
    const std::string content = "Tavik loading journal 2\nloading=" + Path("p/killer.bpl") + "\n";
    WriteFile(Journal, content);
    ASSERT_EQ(::chmod(Journal.c_str(), 0600), 0);
    const int fd = ::open(Journal.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::unlink(Journal.c_str()), 0);
    if (GetParam().Replaced) {
        WriteFile(Journal, content);
        ASSERT_EQ(::chmod(Journal.c_str(), 0600), 0);
    }
    const TJournalFile read = ReadJournalFile(Journal, fd, true, true);
    EXPECT_EQ(read.State, TJournalFile::jfNone);
    EXPECT_TRUE(read.Content.Loading.empty());
    EXPECT_EQ(std::filesystem::exists(Journal), GetParam().Replaced) << "the new one is left alone";
}

INSTANTIATE_TEST_SUITE_P(Races, DelayedReaderTest, ::testing::ValuesIn(DelayedCases), CaseName());

} // namespace
