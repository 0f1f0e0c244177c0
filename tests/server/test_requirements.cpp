// Packages that require others, with real fixture packages copied under the names their
// requirements use: the required ones load first (once, also in a diamond), a load that
// cannot be satisfied is refused before any code of the requiring package runs and leaves
// nothing loaded or mapped, needed packages are kept, and the configuration lists only what
// was chosen.
#include "tests/fixtures/core/registry_probe/RegistryProbe.h"
#include "tests/server/test_config_util.h"
#include "tests/support/CaseNames.h"
#include <tavik/core/Requirements_i.h>
#include <tavik/platform/packagefiles/PackageMetadata.h>
#include <tavik/platform/packagefiles/PackageRecords.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// The file names of the registered packages without their folders, in the order of Packages.
std::vector<std::string> Loaded() {
    std::vector<std::string> names;
    // Packages can be null when there is no registry, so the condition tests it before calling
    // Count(); the result is then an empty list.
    for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i)
        names.push_back(ShortName(RecordAt(i)));
    return names;
}

// Adds to ConfigTest what the tests below share: a lookup of records by short name, a look at the
// mappings of the process, and one set of four packages whose requirements meet in Base.
class Requirements : public ConfigTest {
protected:
    // Returns the first record whose file name without folder matches, so two packages of the same
    // file name in different folders cannot be told apart. The result is nullptr when none
    // matches; many tests dereference it at once, so a package that failed to load would crash
    // them rather than fail an expectation.
    PPackageRec Record(const std::string& shortName) const {
        for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i)
            if (ShortName(RecordAt(i)) == shortName)
                return RecordAt(i);
        return nullptr;
    }
    // Whether any file of the temporary folder is mapped.
    bool AnyMapped() const {
        // Linux lists the mappings of the process here, one per line with the path of the mapped
        // file at its end. The slash added to Root keeps a neighbouring folder whose name merely
        // begins like Root from matching.
        std::ifstream maps("/proc/self/maps");
        for (std::string line; std::getline(maps, line);)
            if (line.find(Root + "/") != std::string::npos)
                return true;
        return false;
    }
    // Reports requires Charts>=2.0 and Math; Charts and Math both require Base.
    void PlaceDiamond() {
        // The same fixture serves as Charts and as Math: a copy goes by its file name, also in the
        // lines it logs. Its version is 2.1.0, which meets the minimum of 2.0 that Reports sets
        // for Charts. Base gets the 1.4.0 fixture, which is enough because nobody asks for a
        // minimum there.
        Place("deps_reports", "p/Reports.bpl");
        Place("deps_needs_base", "p/Charts.bpl");
        Place("deps_needs_base", "p/Math.bpl");
        Place("deps_leaf14", "p/Base.bpl");
    }
};

// The order follows from going down before going on: Reports asks for Charts, Charts for Base, so
// Base starts first and Charts second. Math then finds Base loaded already and starts at once, and
// Reports comes last.
TEST_F(Requirements, RequiredPackagesLoadFirstDepthFirstAndADiamondLoadsOnce) {
    PlaceDiamond();
    const PPackageRec reports = Host->LoadCustomPackage(Path("p/Reports.bpl"), "Tools");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"init Base", "init Charts", "init Math", "init Reports"}));
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Base.bpl", "Charts.bpl", "Math.bpl", "Reports.bpl"}));
    // Needs holds the direct requirements in the order they are declared. Base is missing from
    // this list although Reports depends on it through the other two.
    EXPECT_EQ(reports->Needs, (std::vector<PPackageRec>{Record("Charts.bpl"), Record("Math.bpl")}));
    EXPECT_EQ(Record("Charts.bpl")->Needs, std::vector<PPackageRec>{Record("Base.bpl")});
    EXPECT_EQ(Record("Math.bpl")->Needs, std::vector<PPackageRec>{Record("Base.bpl")});
    EXPECT_TRUE(reports->RequiredBy.empty());
    // RequiredBy is the full file name of the package whose load brought this one in, and it is
    // empty for a package the host asked for. Base keeps Charts here: Math found it loaded later
    // and does not replace the entry.
    EXPECT_EQ(Record("Charts.bpl")->RequiredBy, Path("p/Reports.bpl"));
    EXPECT_EQ(Record("Base.bpl")->RequiredBy, Path("p/Charts.bpl"));
    // The host named the group for Reports alone; the packages loaded on its behalf join the same
    // one.
    for (const std::string& name : Loaded())
        EXPECT_EQ(Record(name)->Group, "Tools") << name;
    EXPECT_EQ(reports->Metadata.VersionText(), "1.0.0");
    EXPECT_EQ(Record("Base.bpl")->Metadata.Vendor, "Tavik tests");
}

// Neither required package lies in p/, next to Reports. Both are found among the loaded ones by
// name, whatever folder they came from, so no file search is needed and just Reports itself
// starts.
TEST_F(Requirements, ALoadedPackageOfAHighEnoughVersionSatisfiesARequirement) {
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf20", "lib/Charts.bpl");
    Place("deps_plain", "lib/Math.bpl"); // declares nothing: no version, and none is asked for
    const PPackageRec charts = Host->LoadCustomPackage(Path("lib/Charts.bpl"), "");
    const PPackageRec math = Host->LoadCustomPackage(Path("lib/Math.bpl"), "");
    // Reading the log also empties it, so the start-up lines of Charts and Math do not turn up in
    // the comparison below.
    Lines();
    const PPackageRec reports = Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    EXPECT_EQ(Lines(), std::vector<std::string>{"init Reports"});
    EXPECT_EQ(reports->Needs, (std::vector<PPackageRec>{charts, math}));
    // Being needed later does not turn a package the host chose into one that was loaded for
    // another.
    EXPECT_TRUE(charts->RequiredBy.empty());
    EXPECT_FALSE(math->Metadata.Declared());
}

TEST_F(Requirements, TheSearchPathIsLookedInAfterTheRequiringPackagesFolder) {
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf14", "p/Math.bpl");
    Place("deps_leaf14", "first/Charts.bpl"); // too low, but it is not where the search leads
    Place("deps_leaf20", "second/Charts.bpl");
    // The folders are tried in this order. Nothing is placed in the first, so it is passed over;
    // the second has Charts 2.0.0 and ends the search. Had the last one been tried before it, its
    // 1.4.0 would have failed the minimum of 2.0 and the load would have been refused.
    Host->PackageSearchPath = {Path("empty"), Path("second"), Path("first")};
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    EXPECT_EQ(Record("Charts.bpl")->FileName, Path("second/Charts.bpl"));
}

// One way in which loading Reports is refused. Reports itself is placed by the test, so a case
// lists just what lies beside it.
struct TRefusal {
    const char* Name;
    // A null fixture stands for a text file under that name, which is no package at all.
    std::vector<std::pair<const char*, const char*>> Placed; // fixture, file under p/
    const char* Message;                                     // "@" is the temporary folder
    std::vector<std::string> Ran;                            // the probe's lines
};

// Ran shows how far a load got. Where it is empty, the trouble was found before any package
// started, even one level further down, as in MissingFurtherDown. A start-up that throws leaves an
// init line without a fini line, so in SecondRequirementFails Charts is stopped and Math is not.
// In NotAPackage the bad file is noticed after Charts has started, which therefore has to be
// stopped again.
const TRefusal Refusals[] = {
    {"Missing",
     {{"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; no Charts.bpl in @/p/",
     {}},
    {"VersionTooLow",
     {{"deps_leaf14", "Charts.bpl"}, {"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; Charts.bpl is 1.4.0 "
     "(@/p/Charts.bpl)",
     {}},
    {"NoVersionDeclared",
     {{"deps_plain", "Charts.bpl"}, {"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; Charts.bpl declares no "
     "version (@/p/Charts.bpl)",
     {}},
    {"Cycle",
     {{"deps_needs_reports", "Charts.bpl"}, {"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports -> Charts -> Reports (the packages require each other)",
     {}},
    {"MissingFurtherDown",
     {{"deps_needs_base", "Charts.bpl"}, {"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; Charts.bpl requires Base; no "
     "Base.bpl in @/p/",
     {}},
    {"RequiredLoadFails",
     {{"deps_initfails", "Charts.bpl"}, {"deps_leaf14", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; its load failed: Cannot load "
     "package @/p/Charts.bpl: unit DepsMain: the start-up of Charts fails on purpose",
     {"init Charts"}},
    {"SecondRequirementFails",
     {{"deps_leaf20", "Charts.bpl"}, {"deps_initfails", "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Math; its load failed: Cannot load package "
     "@/p/Math.bpl: unit DepsMain: the start-up of Math fails on purpose",
     {"init Charts", "init Math", "fini Charts"}},
    {"NotAPackage",
     {{"deps_leaf20", "Charts.bpl"}, {nullptr, "Math.bpl"}},
     "Cannot load package @/p/Reports.bpl: Reports.bpl requires Math; Cannot read package @/p/Math.bpl: "
     "not an ELF file",
     {"init Charts", "fini Charts"}},
};

class Refusal : public Requirements, public ::testing::WithParamInterface<TRefusal> {};

// The whole message is compared, because it has to lead from the package the host asked for down
// to the cause. The checks after it cover what a partial load could leave: records, group numbers,
// mappings and the name of the group.
TEST_P(Refusal, NamesTheChainAndLeavesNothingBehind) {
    const TRefusal& c = GetParam();
    Place("deps_reports", "p/Reports.bpl");
    // Files are placed after Reports but before the load, so the requirements are met or missed by
    // what lies in p/ at that moment.
    for (const auto& [fixture, file] : c.Placed)
        if (fixture != nullptr)
            Place(fixture, std::string("p/") + file);
        else
            WriteFile(Path(std::string("p/") + file), "no package\n");
    Host->IniFileName(); // the configuration is not touched: there is none to compare
    try {
        Host->LoadCustomPackage(Path("p/Reports.bpl"), "Tools");
        // FAIL() returns from the test and throws nothing, so it cannot end up in the handler
        // below, and the remaining checks are skipped when the load went through.
        FAIL() << "the load was not refused";
    } catch (const EPackageError& e) {
        // At() puts the temporary folder in place of each "@", which lets the table spell out
        // complete paths before that folder is known.
        EXPECT_EQ(e.Message, At(c.Message, Root));
    }
    EXPECT_EQ(Lines(), c.Ran) << "no code of Reports runs, and what was loaded for it is unloaded";
    EXPECT_EQ(Packages->Count(), 0);
    // A loaded package occupies a number in AppGroups. Going through all of them finds one that an
    // undone load failed to give back, and prints which.
    for (int n = 0; n < AppGroups->Size(); ++n)
        EXPECT_FALSE(GroupInUse(n)) << n;
    EXPECT_FALSE(AnyMapped());
    // The load named the group Tools, and a refused load must not leave that name in the host's
    // list either.
    EXPECT_EQ(Host->Groups.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(Refusals), CaseName());

// A loaded package decides the matter by its name: with Charts 1.4.0 in memory the requirement of
// 2.0 fails. The message then gives the folder it was loaded from, where the refusal for a file
// not yet loaded gives the file's path.
TEST_F(Requirements, ALoadedPackageOfTooLowAVersionRefusesAndStaysLoaded) {
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf14", "lib/Charts.bpl");
    Place("deps_leaf20", "p/Math.bpl");
    Host->LoadCustomPackage(Path("lib/Charts.bpl"), "");
    Lines();
    try {
        Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
        FAIL();
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, At("Cannot load package @/p/Reports.bpl: Reports.bpl requires Charts>=2.0; "
                                "Charts.bpl is 1.4.0 (loaded from @/lib/)",
                                Root));
    }
    // Nothing started, so Math was not loaded in passing, and nothing stopped: Charts was there
    // before the refused load, so undoing that load must not touch it.
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(Loaded(), std::vector<std::string>{"Charts.bpl"});
}

// Base is needed by two packages and Charts by one, which covers both wordings of the refusal. A
// refused unload has to leave all four packages running and registered.
TEST_F(Requirements, ANeededPackageRefusesToUnloadNamingItsDependants) {
    PlaceDiamond();
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    Lines();
    for (const char* name : {"Base.bpl", "Charts.bpl"}) {
        try {
            Host->UnloadCustomPackage(Record(name));
            FAIL() << name;
        } catch (const EPackageError& e) {
            EXPECT_NE(e.Message.find(std::string("Cannot unload package ") + Path("p/") + name),
                      std::string::npos);
            // Comparing with a std::string compares the characters; two character pointers would
            // compare addresses. The message names the direct dependants in load order, so for
            // Base it does not mention Reports.
            EXPECT_NE(e.Message.find(name == std::string("Base.bpl") ? "Charts.bpl, Math.bpl need it"
                                                                     : "Reports.bpl needs it"),
                      std::string::npos)
                << e.Message;
        }
    }
    EXPECT_EQ(Lines(), std::vector<std::string>{});
    EXPECT_EQ(Loaded().size(), 4u);
    // Unlike the message, this list includes indirect dependants, and it is in an order in which
    // they can be unloaded: Reports needs the other two and goes first, then Math and Charts, the
    // later loaded before the earlier.
    EXPECT_EQ(PackageFileNames(Host->GetDependants(Record("Base.bpl"))), "Reports.bpl, Math.bpl, Charts.bpl");
}

// However a needs list comes to name a package (the server's load, an assignment by the host,
// one in a handler), unloading the package is refused while a registered record's list names
// it, and allowed once none does (the list cleared, its record gone, only a copy left).
// Charts needs Base.
struct TNeedsChange {
    const char* Name;
    // With deps_plain the needs list starts out empty, so what it names comes from the case
    // itself; deps_needs_base fills it through its declared requirement.
    const char* ChartsFixture;
    std::function<void(TDynBPLServer& host, const std::string& base, const std::string& charts)> Need;
    // Must end with no registered record naming Base. A copy put into kept outlives this call and
    // still exists when the unload is tried again.
    std::function<void(TDynBPLServer& host, PPackageRec charts, std::optional<TPackageNeeds>& kept)> Release;
};

// Loads Base and Charts, then makes Charts need Base as host code may.
void HostAssignsNeeds(TDynBPLServer& host, const std::string& base, const std::string& charts) {
    // Base is loaded first because its record has to exist before a list can name it. The
    // assignment happens after the load of Charts has returned, so it replaces whatever list that
    // load made.
    const PPackageRec needed = host.LoadCustomPackage(base, "");
    host.LoadCustomPackage(charts, "")->Needs = std::vector<PPackageRec>{needed};
}

const TNeedsChange NeedsChanges[] = {
    {"LoadedWithItsRequirement", "deps_needs_base",
     [](TDynBPLServer& host, const std::string& base, const std::string& charts) {
         // Loading Base by itself first makes it a package the host chose. If Charts had brought
         // it in, unloading Charts would take Base along, and the record pointer the test still
         // holds would dangle.
         host.LoadCustomPackage(base, "");
         host.LoadCustomPackage(charts, "");
     },
     [](TDynBPLServer& host, PPackageRec charts, std::optional<TPackageNeeds>&) {
         host.UnloadCustomPackage(charts);
     }},
    {"AssignedByTheHost", "deps_plain", HostAssignsNeeds,
     [](TDynBPLServer&, PPackageRec charts, std::optional<TPackageNeeds>&) { charts->Needs.clear(); }},
    {"AssignedInOnPackageLoaded", "deps_plain",
     [](TDynBPLServer& host, const std::string& base, const std::string& charts) {
         // The handler is set after Base has loaded; set earlier, it would also run for Base
         // itself. It captures the record pointer by value, since it outlives no more than the
         // following load but runs inside it.
         const PPackageRec needed = host.LoadCustomPackage(base, "");
         host.OnPackageLoaded = [needed](TObject*, PPackageRec loaded) {
             loaded->Needs = std::vector<PPackageRec>{needed};
         };
         host.LoadCustomPackage(charts, "");
         // Removing the handler keeps it from writing to the records of later loads.
         host.OnPackageLoaded = nullptr;
     },
     [](TDynBPLServer& host, PPackageRec charts, std::optional<TPackageNeeds>&) {
         host.UnloadCustomPackage(charts);
     }},
    {"CopiedBeforeItWasEmptied", "deps_plain", HostAssignsNeeds,
     [](TDynBPLServer&, PPackageRec charts, std::optional<TPackageNeeds>& kept) {
         kept.emplace(charts->Needs); // a list outside the registry names Base from here on
         // An empty list in the record is enough to free Base. The copy in kept names it as
         // before, but it belongs to no registered record and so holds nothing back.
         charts->Needs = TPackageNeeds();
     }},
};

class NeedsList : public Requirements, public ::testing::WithParamInterface<TNeedsChange> {};

// Tries the same unload twice, before and after Release, so that the list is the one thing that
// changed between the refusal and the success.
TEST_P(NeedsList, KeepsWhatItNamesLoadedWhileARecordsListNamesIt) {
    Place("deps_leaf14", "p/Base.bpl");
    Place(GetParam().ChartsFixture, "p/Charts.bpl");
    GetParam().Need(*Host, Path("p/Base.bpl"), Path("p/Charts.bpl"));
    const PPackageRec base = Record("Base.bpl");
    const PPackageRec charts = Record("Charts.bpl");
    // These stop the test early, because both pointers are passed on and used below.
    ASSERT_NE(base, nullptr);
    ASSERT_NE(charts, nullptr);
    try {
        Host->UnloadCustomPackage(base);
        FAIL() << "Base was unloaded while Charts needs it";
    } catch (const EPackageError& e) {
        EXPECT_NE(e.Message.find("Charts.bpl needs it"), std::string::npos) << e.Message;
    }
    // Declared here and not inside the case, so that a copied list is still alive during the
    // second unload.
    std::optional<TPackageNeeds> kept;
    GetParam().Release(*Host, charts, kept);
    EXPECT_NO_THROW(Host->UnloadCustomPackage(base));
    EXPECT_EQ(Record("Base.bpl"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Changes, NeedsList, ::testing::ValuesIn(NeedsChanges), CaseName());

// Charts is the one named, yet Reports stops before it because it needs Charts. With both gone,
// nobody needs Math any more, and Base, which Charts had brought in, becomes free once Math has
// stopped. All four were loaded for the sake of Reports, so none remains.
TEST_F(Requirements, DependantsGoFirstWhenAskedAndWhatWasLoadedOnlyForThemFollows) {
    PlaceDiamond();
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    Lines();
    Host->UnloadCustomPackage(Record("Charts.bpl"), dpUnloadFirst);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"fini Reports", "fini Charts", "fini Math", "fini Base"}));
    EXPECT_EQ(Packages->Count(), 0);
    EXPECT_FALSE(AnyMapped());
}

// Base is loaded on the host's own request first, which leaves its RequiredBy empty. It therefore
// stays when Reports goes, although Charts and Math, which also needed it, are removed with
// Reports.
TEST_F(Requirements, UnloadingTheChosenPackageTakesWhatWasLoadedForItButNotWhatWasChosen) {
    PlaceDiamond();
    Host->LoadCustomPackage(Path("p/Base.bpl"), "");
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    Lines();
    Host->UnloadCustomPackage(Path("p/Reports.bpl"));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"fini Reports", "fini Charts", "fini Math"}));
    EXPECT_EQ(Loaded(), std::vector<std::string>{"Base.bpl"});
}

TEST_F(Requirements, TheServerUnloadsDependantsBeforeWhatTheyNeedWhateverTheirPlaces) {
    PlaceDiamond();
    Place("deps_plain", "p/Other.bpl");
    Host->LoadCustomPackage(Path("p/Other.bpl"), "");
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    // The dialog's moves may put a package before what it needs.
    Packages->Move(Packages->IndexOf(Record("Reports.bpl")), 0);
    // The places are now Reports, Base, Charts, Math, Other. Going strictly from the last to the
    // first would stop Math right after Other, while Reports still needs it. The expected order
    // instead takes Reports out before Math and then carries on with Charts and Base.
    Packages->Move(Packages->IndexOf(Record("Other.bpl")), Packages->Count() - 1);
    Lines();
    Host.reset();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"fini Other", "fini Reports", "fini Math", "fini Charts",
                                                 "fini Base"}));
}

// With Reports moved to the front, the places are Reports, Base, Charts, Math. Math is last but
// needed, so Reports has to go ahead of it here too.
TEST_F(Requirements, UnloadAllPackagesKeepsTheSameOrder) {
    PlaceDiamond();
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    Packages->Move(Packages->IndexOf(Record("Reports.bpl")), 0);
    Lines();
    Host->UnloadAllPackages();
    EXPECT_EQ(Lines(), (std::vector<std::string>{"fini Reports", "fini Math", "fini Charts", "fini Base"}));
}

TEST_F(Requirements, TheConfigurationListsOnlyWhatWasChosenAndLoadsTheSameSetAgain) {
    PlaceDiamond();
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("host.ini"));
    // Math is chosen as well, after Reports pulled it in: it is listed once, under its own group.
    WriteFile(Path("host.ini"), "[Tavik Groups]\nTools=\n[Tavik_Tools]\np/Reports.bpl=\np/Math.bpl=\n");
    Host->LoadFromIniFile();
    EXPECT_EQ(Boxes.Texts("ShowMessage"), std::vector<std::string>{});
    // Reports had set this entry when it brought Math in. Math's own line in the file clears it,
    // which is what makes Math count as chosen when the configuration is saved.
    EXPECT_TRUE(Record("Math.bpl")->RequiredBy.empty());
    const std::vector<std::string> set = Loaded();
    Host->SaveToIniFile();
    const std::string saved = ReadFile(Path("host.ini"));
    // The text after each file name is the description of the package. Math now precedes Reports,
    // the reverse of the file that was read.
    EXPECT_NE(saved.find("[Tavik_Tools]\np/Math.bpl=Requirement fixture: version 2.1.0, requires Base\n"
                         "p/Reports.bpl=Requirement fixture: requires Charts>=2.0 and Math\n"),
              std::string::npos)
        << saved;
    // Charts and Base were loaded for others, so they are left out; reading Reports and Math again
    // brings them back.
    EXPECT_EQ(saved.find("Charts.bpl"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("Base.bpl"), std::string::npos) << saved;
    Restart();
    Lines();
    Host->LoadFromIniFile();
    std::vector<std::string> again = Loaded();
    std::vector<std::string> before = set;
    // Both lists are sorted because the load order may differ: with Math listed first, Base and
    // Math can load ahead of Charts, where the first run had Charts before Math. The set is what
    // has to match.
    std::sort(again.begin(), again.end());
    std::sort(before.begin(), before.end());
    EXPECT_EQ(again, before);
    EXPECT_EQ(Boxes.Texts("ShowMessage"), std::vector<std::string>{});
}

// Math is missing, so Reports cannot load. Unlike a direct load, reading the configuration does
// not throw for this; the failure is kept in NotLoadedPackages with its reason, and the entry in
// the file survives.
TEST_F(Requirements, ARefusedLoadOfTheConfigurationLeavesTheFileAsItWas) {
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf20", "p/Charts.bpl");
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("host.ini"));
    const std::string text = "[Tavik Groups]\nTools=\n[Tavik_Tools]\np/Reports.bpl=\n";
    WriteFile(Path("host.ini"), text);
    Host->LoadFromIniFile();
    EXPECT_EQ(Packages->Count(), 0);
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1u);
    EXPECT_NE(Host->NotLoadedPackages[0].Reason.find("no Math.bpl in"), std::string::npos);
    EXPECT_EQ(ReadFile(Path("host.ini")), text);
    EXPECT_FALSE(AnyMapped());
}

// A package whose records lack METADATA reads as declaring nothing: built without any
// (its records are those of an older build), or with its record's kind changed so that no
// reader takes it for metadata.
TEST_F(Requirements, PackagesWithoutTheMetadataRecordDeclareNothing) {
    const TPackageInfo plain = ReadPackageInfo(RegistryFixture("deps_plain"));
    EXPECT_FALSE(plain.Metadata.Declared());
    EXPECT_EQ(plain.Resources.size(), 2u);

    std::string bytes = ReadFile(RegistryFixture("deps_leaf14"));
    // Finds the start of the records by their marker. As read below, a count lies 20 bytes after
    // it and the entries begin at 32, each 16 bytes long with its kind in the first four. The kind
    // of the entry with index 2 is thus at 32 + 32 = 64.
    const std::size_t records = bytes.find("TAVIKPKG");
    ASSERT_NE(records, std::string::npos);
    std::uint32_t count = 0;
    // Copied byte by byte because the position in the string need not be aligned for a 32-bit
    // number.
    std::memcpy(&count, bytes.data() + records + 20, 4);
    bool stripped = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        char* kind = bytes.data() + records + 32 + 16 * i;
        std::uint32_t value = 0;
        std::memcpy(&value, kind, 4);
        if (value == static_cast<std::uint32_t>(TResourceKind::rkMetadata)) {
            // The new kind takes the same four bytes, so the file keeps its length and the other
            // contents stay where they are.
            value = static_cast<std::uint32_t>(TResourceKind::rkData);
            std::memcpy(kind, &value, 4);
            stripped = true;
        }
    }
    // Without this, a fixture that had no metadata to begin with would let the checks below
    // succeed for the wrong reason.
    ASSERT_TRUE(stripped);
    WriteFile(Path("p/Math.bpl"), bytes);
    // The change was made to a copy in memory and written under p/, so the fixture itself still
    // reads as 1.4.0.
    EXPECT_EQ(ReadPackageInfo(RegistryFixture("deps_leaf14")).Metadata.VersionText(), "1.4.0");
    EXPECT_FALSE(ReadPackageInfo(Path("p/Math.bpl")).Metadata.Declared());
    // It loads and satisfies a requirement without a minimum, as any package does.
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf20", "p/Charts.bpl");
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Charts.bpl", "Math.bpl", "Reports.bpl"}));
    EXPECT_FALSE(Record("Math.bpl")->Metadata.Declared());
}

// A version declared with fewer than three parts (VERSION 2, VERSION 2.1) is stored with all
// three, the missing ones 0, and compares so: 2 satisfies >=2.0 and >=1.5, not >=2.1.
TEST_F(Requirements, AVersionOfFewerPartsCountsTheMissingOnesAsZero) {
    EXPECT_EQ(ReadPackageResource(RegistryFixture("deps_leaf20"), "METADATA"), "Version=2.0.0\n");
    EXPECT_EQ(ReadPackageResource(RegistryFixture("deps_needs_base"), "METADATA"),
              "Version=2.1.0\nRequires=Base\n");
    EXPECT_EQ(ReadPackageInfo(RegistryFixture("deps_needs_base")).Metadata.VersionText(), "2.1.0");

    // Reports requires Charts>=2.0: Charts of version 2 satisfies it, loaded before or not.
    Place("deps_reports", "p/Reports.bpl");
    Place("deps_leaf20", "p/Charts.bpl");
    Place("deps_leaf14", "p/Math.bpl");
    Host->LoadCustomPackage(Path("p/Reports.bpl"), "");
    EXPECT_EQ(Record("Charts.bpl")->Metadata.VersionText(), "2.0.0");
    struct Case {
        const char* Requirement;
        bool Satisfied;
    };
    // The parts are compared from the left and the first difference decides. For 1.5 that is 2
    // against 1, so the smaller second part of 2.0.0 no longer matters; for 2.1 the first parts
    // are equal and 0 against 1 fails.
    for (const Case& c : {Case{"Charts>=2", true}, Case{"Charts>=1.5", true}, Case{"Charts>=2.0.0", true},
                          Case{"Charts>=2.1", false}, Case{"Charts>=3", false}}) {
        SCOPED_TRACE(c.Requirement);
        TPackageRequirement requirement;
        ASSERT_TRUE(ParsePackageRequirement(c.Requirement, requirement));
        EXPECT_EQ(requirement.SatisfiedBy(true, Record("Charts.bpl")->Metadata.Version), c.Satisfied);
    }
}

} // namespace
