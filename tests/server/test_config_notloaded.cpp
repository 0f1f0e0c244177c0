// Configured packages that do not load: LoadFromIniFile keeps them in NotLoadedPackages,
// SaveToIniFile writes them back in their group and place, and the list follows the loads.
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

// The host's file is @/cfg/host.ini (stRelativeToIni); @/p/a.bpl, @/p/b.bpl and @/p/c.bpl
// load, @/p/link.bpl is a symbolic link to @/p/a.bpl, @/p/fails.bpl is a package whose
// start-up raises, @/p/text.bpl is no package and @/p/missing.bpl does not exist (a share
// that is not mounted).
class NotLoadedTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        PlaceListedPackages();
        std::filesystem::create_symlink("a.bpl", Path("p/link.bpl"));
        Ini = Path("cfg/host.ini");
        std::filesystem::create_directories(Path("cfg"));
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(Ini);
    }

    /// The not-loaded entries as "group/position: configured name -> file name".
    static std::vector<std::string> Entries(const TDynBPLServer& server) {
        std::vector<std::string> entries;
        for (const TNotLoadedPackage& entry : server.NotLoadedPackages)
            entries.push_back(entry.Group + "/" + std::to_string(entry.Position) + ": " +
                              entry.ConfiguredName + " -> " + entry.FileName);
        return entries;
    }

    std::string Ini;
};

// Each kind of failure, first, between and last in its group: a load and a save give the
// file back byte for byte, and a new start reads the same entries again.
struct KeptCase {
    const char* Name;
    const char* File; // "@" for the temporary folder; written in the form a save gives
    // Per not-loaded entry: "group/position: configured name -> file name" ("@"), and what
    // its reason holds.
    std::vector<std::pair<std::string, std::string>> Entries;
};

const char* const Head = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n";

const KeptCase KeptCases[] = {
    {"MissingFileBetweenLoadedOnes",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
     "../p/missing.bpl=What it was\n../p/b.bpl=\n[Tavik_Other]\n../p/c.bpl=Export filters\n",
     {{"Tools/1: ../p/missing.bpl -> @/p/missing.bpl", "@/p/missing.bpl"}}},
    {"StartUpFailsFirstInItsGroup",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n[Tavik_Other]\n"
     "../p/fails.bpl=Refuses\n../p/c.bpl=Export filters\n",
     {{"Other/0: ../p/fails.bpl -> @/p/fails.bpl", "config_initfails: the start-up refuses"}}},
    {"NoPackageLastInItsGroup",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n../p/text.bpl=\n",
     {{"Tools/2: ../p/text.bpl -> @/p/text.bpl", "@/p/text.bpl"}}},
    {"AGroupOfFailuresOnly",
     "[Tavik Groups]\nShare=\nTools=\n[Tavik_Share]\n../p/missing.bpl=\n../p/text.bpl=\n../p/fails.bpl=\n"
     "[Tavik_Tools]\n../p/a.bpl=Report module\n",
     {{"Share/0: ../p/missing.bpl -> @/p/missing.bpl", "@/p/missing.bpl"},
      {"Share/1: ../p/text.bpl -> @/p/text.bpl", "@/p/text.bpl"},
      {"Share/2: ../p/fails.bpl -> @/p/fails.bpl", "config_initfails: the start-up refuses"}}},
    {"FailuresAroundEveryLoadedOne",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/missing.bpl=\n../p/a.bpl=Report module\n../p/text.bpl=\n"
     "../p/b.bpl=\n../p/fails.bpl=\n",
     {{"Tools/0: ../p/missing.bpl -> @/p/missing.bpl", "@/p/missing.bpl"},
      {"Tools/2: ../p/text.bpl -> @/p/text.bpl", "@/p/text.bpl"},
      {"Tools/4: ../p/fails.bpl -> @/p/fails.bpl", "config_initfails: the start-up refuses"}}},
    // The registry refuses a file that is loaded already; the entry stays all the same.
    {"TheSameFileInTwoGroups",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n[Tavik_Other]\n"
     "../p/a.bpl=Report module\n../p/c.bpl=Export filters\n",
     {{"Other/0: ../p/a.bpl -> @/p/a.bpl", "Package already loaded:\r  @/p/a.bpl\r  Report module"}}},
    {"AFileAndALinkToIt",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n../p/link.bpl=Report "
     "module\n",
     {{"Tools/2: ../p/link.bpl -> @/p/link.bpl", "(the same file as @/p/link.bpl)"}}},
    {"ALinkAndTheFileInAnotherGroup",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/link.bpl=Report module\n[Tavik_Other]\n"
     "../p/b.bpl=\n../p/a.bpl=Report module\n",
     {{"Other/1: ../p/a.bpl -> @/p/a.bpl", "(the same file as @/p/a.bpl)"}}},
    // Both name the same file in the same words once made absolute: the second keeps its own.
    {"TheSameFileTwiceInItsGroup",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/./a.bpl=Report module\n",
     {{"Tools/1: ../p/./a.bpl -> @/p/a.bpl", "Package already loaded:\r  @/p/a.bpl"}}},
};

class KeptTest : public NotLoadedTest, public ::testing::WithParamInterface<KeptCase> {};

TEST_P(KeptTest, KeepsEachFailureInItsGroupAndPlace) {
    const KeptCase& c = GetParam();
    const std::string file = At(std::string(Head) + c.File, Root);
    WriteFile(Ini, file);
    std::vector<std::string> expected;
    for (const auto& entry : c.Entries)
        expected.push_back(At(entry.first, Root));

    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host), expected);
    EXPECT_EQ(Boxes.Boxes.size(), expected.size()) << "every failure is still reported";
    for (std::size_t i = 0;
         i < c.Entries.size() && i < Host->NotLoadedPackages.size() && i < Boxes.Boxes.size(); ++i) {
        const std::string& reason = Host->NotLoadedPackages[i].Reason;
        EXPECT_NE(reason.find(At(c.Entries[i].second, Root)), std::string::npos) << reason;
        EXPECT_EQ(reason, Boxes.Boxes[i].Text) << "the reason is the message the user was shown";
    }
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), file);

    // The entries survive the host's end and a new start.
    Host->UnloadAllPackages();
    EXPECT_EQ(Entries(*Host), expected) << "unloading the packages keeps the entries";
    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host), expected);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), file);
}

INSTANTIATE_TEST_SUITE_P(Failures, KeptTest, ::testing::ValuesIn(KeptCases), CaseName());

// A not-loaded entry is written with the path rules of the loaded ones; a key that no rule
// can turn into a key of the file again is written as it was read.
TEST_F(NotLoadedTest, FollowsThePathRulesOfTheLoadedPackages) {
    WriteFile(Ini, At(std::string(Head) + "[Tavik Groups]\nTools=\n[Tavik_Tools]\nsub/../../p/missing.bpl=\n"
                                          "../p/a.bpl=\nx/../[odd].bpl=\n",
                      Root));
    Host->LoadFromIniFile();
    ASSERT_EQ(Host->NotLoadedPackages.size(), 2u);
    EXPECT_EQ(Host->NotLoadedPackages[1].FileName, Path("cfg/[odd].bpl"));

    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini),
              At(std::string(Head) + "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/missing.bpl=\n"
                                     "../p/a.bpl=Report module\nx/../[odd].bpl=\n",
                 Root));
    Host->SetPathSaveType(stFix);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini),
              At("[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=@/p/\n"
                 "[Tavik Groups]\nTools=\n[Tavik_Tools]\n@/p/missing.bpl=\n@/p/a.bpl=Report module\n"
                 "@/cfg/[odd].bpl=\n",
                 Root));
}

// A package that was loaded before the read stands for the first entry of its group that
// names it; every other entry the registry refuses stays, once, however often the file is
// read.
TEST_F(NotLoadedTest, APackageLoadedBeforeTheReadStandsForOneEntry) {
    const std::string file =
        At(std::string(Head) + "[Tavik Groups]\nOne=\nTwo=\n[Tavik_One]\n../p/a.bpl=Report module\n"
                               "../p/./a.bpl=Report module\n[Tavik_Two]\n../p/A.BPL=\n"
                               "../p/missing.bpl=\n",
           Root);
    WriteFile(Ini, file);
    const std::vector<std::string> expected = {At("One/1: ../p/./a.bpl -> @/p/a.bpl", Root),
                                               At("Two/0: ../p/A.BPL -> @/p/A.BPL", Root),
                                               At("Two/1: ../p/missing.bpl -> @/p/missing.bpl", Root)};
    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host), expected);
    EXPECT_EQ(Boxes.Boxes.size(), 3u);
    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host), expected);
    EXPECT_EQ(Boxes.Boxes.size(), 7u) << "the second read also reports the package loaded already";
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{Path("p/a.bpl"), "One"}}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), file);
}

// The list follows the loads: a later load of the file takes its entry out, wherever it
// loads; a second LoadFromIniFile records the failures of its own read only.
TEST_F(NotLoadedTest, TheListFollowsTheLoads) {
    const std::string file = At(std::string(Head) + "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n"
                                                    "../p/missing.bpl=\n../p/fails.bpl=\n[Tavik_Other]\n"
                                                    "../p/a.bpl=Report module\n",
                                Root);
    WriteFile(Ini, file);
    Host->LoadFromIniFile();
    ASSERT_EQ(Host->NotLoadedPackages.size(), 2u);

    // The share is there again: the user adds the file to another group.
    Place("config_charts", "p/missing.bpl");
    Host->LoadCustomPackage(Path("p/missing.bpl"), "Other");
    EXPECT_EQ(Entries(*Host), std::vector<std::string>{At("Tools/0: ../p/fails.bpl -> @/p/fails.bpl", Root)});
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini),
              At(std::string(Head) + "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n"
                                     "../p/fails.bpl=\n[Tavik_Other]\n../p/a.bpl=Report module\n"
                                     "../p/missing.bpl=\n",
                 Root));

    // A failed load keeps the list as it was.
    EXPECT_THROW(Host->LoadCustomPackage(Path("p/fails.bpl"), "Tools"), Exception);
    EXPECT_EQ(Host->NotLoadedPackages.size(), 1u);

    // A second read: what loads now is no entry, what still fails is recorded once.
    WriteFile(Ini, file);
    Host->UnloadAllPackages();
    Boxes.Boxes.clear();
    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host), std::vector<std::string>{At("Tools/1: ../p/fails.bpl -> @/p/fails.bpl", Root)});
    EXPECT_EQ(LoadedPackages(),
              (std::vector<LoadedPackage>{{Path("p/missing.bpl"), "Tools"}, {Path("p/a.bpl"), "Other"}}));
}

// On a second read the packages loaded before hold their places: a failure after one of
// them stays after it.
TEST_F(NotLoadedTest, PackagesLoadedBeforeTheReadCountForThePlace) {
    const std::string file =
        At(std::string(Head) + "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                               "../p/missing.bpl=\n",
           Root);
    WriteFile(Ini, file);
    Host->LoadFromIniFile();
    Host->LoadFromIniFile();
    EXPECT_EQ(Entries(*Host),
              std::vector<std::string>{At("Tools/1: ../p/missing.bpl -> @/p/missing.bpl", Root)});
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), file);
}

// The host may edit the list: an entry beyond its group's end goes last, one with only a
// configured name is written as it is, one without any name is refused.
TEST_F(NotLoadedTest, EntriesTheHostMade) {
    Host->Groups.Add("Tools");
    Host->PackagePath = Path("cfg/");
    Host->LoadCustomPackage(Path("p/a.bpl"), "Tools");
    Host->NotLoadedPackages.push_back({"far.bpl", Path("p/far.bpl"), "Tools", 9, "gone", "Far"});
    Host->NotLoadedPackages.push_back({"../p/first.bpl", "", "Tools", 0, "gone", "two\nlines"});
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=\n"
                             "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/first.bpl=two lines\n"
                             "../p/a.bpl=Report module\n../p/far.bpl=Far\n");
    const std::string saved = ReadFile(Ini);
    Host->NotLoadedPackages.push_back({"", "", "Tools", 0, "gone", ""});
    EXPECT_THROW(Host->SaveToIniFile(), EInOutError);
    EXPECT_EQ(ReadFile(Ini), saved);
}

// How the failures of a read reach the user: a box each as they happen (the default), or one
// summary after the last package that lists each with its group and reason, and the guard's
// problems; a read without failures shows neither.
struct ReportCase {
    const char* Name;
    TLoadFailureReport Report;
    bool Failing; // the file lists packages that fail
};

class ReportTest : public NotLoadedTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportTest, ShowsEachFailureOnceInTheChosenWay) {
    const ReportCase& c = GetParam();
    WriteFile(Ini, std::string(Head) + "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/a.bpl=\n" +
                       (c.Failing ? "../p/missing.bpl=\n../p/fails.bpl=\n" : "") +
                       "../p/b.bpl=\n[Tavik_Share]\n" + (c.Failing ? "../p/text.bpl=\n" : "") +
                       "../p/c.bpl=\n");
    EXPECT_EQ(Host->LoadFailureReport(), lrEachFailure) << "the default";
    Host->SetLoadFailureReport(c.Report);
    Host->LoadFromIniFile();

    EXPECT_EQ(LoadedPackages().size(), 3u);
    ASSERT_EQ(Host->NotLoadedPackages.size(), c.Failing ? 3u : 0u);
    std::vector<std::string> reasons;
    for (const TNotLoadedPackage& entry : Host->NotLoadedPackages)
        reasons.push_back(entry.Reason);
    if (c.Report == lrEachFailure) {
        EXPECT_EQ(Boxes.Texts("ShowMessage"), reasons);
        EXPECT_TRUE(Boxes.Summaries.empty());
        return;
    }
    EXPECT_TRUE(Boxes.Texts("ShowMessage").empty());
    if (!c.Failing) {
        EXPECT_TRUE(Boxes.Summaries.empty());
        return;
    }
    ASSERT_EQ(Boxes.Summaries.size(), 1u);
    const TLoadFailureSummary& summary = Boxes.Summaries.front();
    ASSERT_EQ(summary.Failures.size(), 3u);
    for (std::size_t i = 0; i < summary.Failures.size(); ++i) {
        const TNotLoadedPackage& entry = Host->NotLoadedPackages[i];
        EXPECT_EQ(summary.Failures[i].FileName, entry.FileName);
        EXPECT_EQ(summary.Failures[i].Group, entry.Group);
        EXPECT_EQ(summary.Failures[i].Reason, entry.Reason);
    }
    EXPECT_EQ(summary.GuardProblems, Host->StartupGuardProblems);
    // The plain form that a host without a window gets names every file with its reason.
    const std::string text = LoadFailureText(summary);
    EXPECT_EQ(text.rfind("3 packages of the configuration were not loaded:", 0), 0u) << text;
    for (const TNotLoadedPackage& entry : Host->NotLoadedPackages)
        EXPECT_NE(text.find(entry.FileName + " (group " + entry.Group + "):\n    "), std::string::npos)
            << text;
}

const ReportCase ReportCases[] = {
    {"EachFailureInABoxOfItsOwn", lrEachFailure, true},
    {"AllFailuresInOneSummary", lrSummary, true},
    {"NoBoxWithoutFailures", lrEachFailure, false},
    {"NoSummaryWithoutFailures", lrSummary, false},
};

INSTANTIATE_TEST_SUITE_P(Reports, ReportTest, ::testing::ValuesIn(ReportCases), CaseName());

// The guard's problems come in the summary with the failures: a folder where the journal's
// file should be leaves the start unguarded.
TEST_F(NotLoadedTest, TheSummaryNamesWhatKeptTheGuardFromWorking) {
    WriteFile(Ini, std::string(Head) + "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/missing.bpl=\n");
    std::filesystem::create_directories(Ini + ".loading");
    Host->SetLoadFailureReport(lrSummary);
    Host->LoadFromIniFile();
    ASSERT_EQ(Boxes.Summaries.size(), 1u);
    ASSERT_FALSE(Host->StartupGuardProblems.empty());
    EXPECT_EQ(Boxes.Summaries.front().GuardProblems, Host->StartupGuardProblems);
    EXPECT_NE(LoadFailureText(Boxes.Summaries.front()).find(Host->StartupGuardProblems.front()),
              std::string::npos);
}

} // namespace
