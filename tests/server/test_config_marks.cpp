// Marks of the configuration's entries (skipped, switched off, activation): each in a section
// named for the mark and the group, under the entry's key, read by LoadFromIniFile and written
// by SaveToIniFile; and switching a package off and on, which keeps its entry in its group and
// at its place.
#include "tests/server/test_config_util.h"

#include "tests/support/CaseNames.h"
#include <tavik/server/StartupJournal_i.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

const char* const Head = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n";

// The host's file is @/cfg/host.ini (stRelativeToIni); @/p/a.bpl, @/p/b.bpl and @/p/c.bpl
// load, @/p/missing.bpl does not exist.
class MarksTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        PlaceListedPackages();
        Ini = Path("cfg/host.ini");
        std::filesystem::create_directories(Path("cfg"));
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(Ini);
    }

    /// The not-loaded entries as "group/position: configured name" and their marks.
    std::vector<std::string> Entries() const {
        std::vector<std::string> entries;
        for (const TNotLoadedPackage& entry : Host->NotLoadedPackages)
            entries.push_back(entry.Group + "/" + std::to_string(entry.Position) + ": " +
                              entry.ConfiguredName + (entry.SwitchedOff ? " off" : "") +
                              (entry.HostStopped ? " skipped" : ""));
        return entries;
    }

    /// The loaded packages as "group: file name without folder", in the order of Packages.
    static std::vector<std::string> Loaded() {
        std::vector<std::string> loaded;
        for (const LoadedPackage& p : LoadedPackages())
            loaded.push_back(p.Group + ": " + ExtractFileName(p.FileName));
        return loaded;
    }

    /// The activation mark of @/p/<name> in `group`: "on-demand", "at-start" or "none".
    std::string Activation(const std::string& group, const std::string& name) const {
        const std::optional<TPackageActivation> activation = Host->EntryActivation(group, Path("p/" + name));
        if (!activation)
            return "none";
        return *activation == paOnDemand ? "on-demand" : "at-start";
    }

    std::string Ini;
};

// A file with marks: what LoadFromIniFile makes of it, what a save writes, and that a new
// start over the saved file reads the same again and saves it byte for byte.
struct MarkCase {
    const char* Name;
    const char* File;  // after Head
    const char* Saved; // after Head; nullptr: the file as it was
    std::vector<std::string> Loaded;
    std::vector<std::string> Entries; // as Entries gives them
    // "group/name=activation" for each entry that has a mark or must have none.
    std::vector<std::string> Activations;
};

const MarkCase MarkCases[] = {
    {"SwitchedOff",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=Was off\n"
     "../p/c.bpl=Export filters\n"
     "[Tavik Off_Tools]\n../p/b.bpl=switched off\n",
     nullptr,
     {"Tools: a.bpl", "Tools: c.bpl"},
     {"Tools/1: ../p/b.bpl off"},
     {}},
    {"Skipped",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[Tavik Skipped_Tools]\n../p/a.bpl=the host stopped while loading it\n",
     nullptr,
     {"Tools: b.bpl"},
     {"Tools/0: ../p/a.bpl skipped"},
     {}},
    {"Activations",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "../p/c.bpl=Export filters\n[Tavik Activation_Tools]\n../p/a.bpl=on-demand\n../p/c.bpl=at-start\n",
     nullptr,
     {"Tools: a.bpl", "Tools: b.bpl", "Tools: c.bpl"},
     {},
     {"Tools/a.bpl=on-demand", "Tools/b.bpl=none", "Tools/c.bpl=at-start"}},
    {"EveryKindInOneGroupInEntryOrder",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/c.bpl=\n../p/missing.bpl=Gone\n../p/b.bpl=\n"
     "../p/a.bpl=Report module\n"
     "[Tavik Skipped_Tools]\n../p/missing.bpl=the host stopped while loading it\n"
     "[Tavik Off_Tools]\n../p/c.bpl=switched off\n../p/b.bpl=switched off\n"
     "[Tavik Activation_Tools]\n../p/c.bpl=on-demand\n../p/missing.bpl=at-start\n../p/a.bpl=on-demand\n",
     nullptr,
     {"Tools: a.bpl"},
     {"Tools/0: ../p/c.bpl off", "Tools/1: ../p/missing.bpl skipped", "Tools/2: ../p/b.bpl off"},
     {"Tools/c.bpl=on-demand", "Tools/missing.bpl=at-start", "Tools/a.bpl=on-demand", "Tools/b.bpl=none"}},
    {"TheSameFileInTwoGroups",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[Tavik_Other]\n../p/b.bpl=\n[Tavik Off_Tools]\n../p/b.bpl=switched off\n"
     "[Tavik Activation_Tools]\n../p/b.bpl=on-demand\n[Tavik Activation_Other]\n../p/b.bpl=at-start\n",
     nullptr,
     {"Tools: a.bpl", "Other: b.bpl"},
     {"Tools/1: ../p/b.bpl off"},
     {"Tools/b.bpl=on-demand", "Other/b.bpl=at-start", "Tools/a.bpl=none"}},
    {"AMarkWhoseKeyIsNoEntryOfItsGroup",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n[Tavik_Other]\n../p/c.bpl=\n"
     "[Tavik Off_Tools]\n../p/c.bpl=switched off\n[Tavik Activation_Tools]\n../p/c.bpl=on-demand\n"
     "[Tavik Skipped_Tools]\n../p/c.bpl=the host stopped while loading it\n",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n[Tavik_Other]\n"
     "../p/c.bpl=Export filters\n",
     {"Tools: a.bpl", "Other: c.bpl"},
     {},
     {"Tools/c.bpl=none", "Other/c.bpl=none"}},
    {"AValueNoMarkHas",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n[Tavik Off_Tools]\n../p/a.bpl=off\n"
     "[Tavik Activation_Tools]\n../p/a.bpl=lazy\n",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n",
     {"Tools: a.bpl"},
     {},
     {"Tools/a.bpl=none"}},
    {"SectionNamesInAnyCase",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[tavik off_tools]\n../p/b.bpl=switched off\n[TAVIK ACTIVATION_TOOLS]\n../P/A.BPL=on-demand\n",
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[Tavik Off_Tools]\n../p/b.bpl=switched off\n[Tavik Activation_Tools]\n../p/a.bpl=on-demand\n",
     {"Tools: a.bpl"},
     {"Tools/1: ../p/b.bpl off"},
     {"Tools/a.bpl=on-demand"}},
    {"TheOldSectionOfSkipMarks",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[Tavik_Other]\n../p/b.bpl=\n../p/c.bpl=\n"
     "[Tavik Skipped]\n../p/b.bpl=the host stopped while loading it\n../p/gone.bpl=the host stopped while "
     "loading it\n",
     "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/b.bpl=\n"
     "[Tavik_Other]\n../p/b.bpl=\n../p/c.bpl=Export filters\n"
     "[Tavik Skipped_Tools]\n../p/b.bpl=the host stopped while loading it\n"
     "[Tavik Skipped_Other]\n../p/b.bpl=the host stopped while loading it\n",
     {"Tools: a.bpl", "Other: c.bpl"},
     {"Tools/1: ../p/b.bpl skipped", "Other/0: ../p/b.bpl skipped"},
     {}},
};

class MarkRoundTrip : public MarksTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkRoundTrip, ReadSavedAndReadAgain) {
    const MarkCase& c = GetParam();
    WriteFile(Ini, std::string(Head) + c.File);
    const std::string saved = std::string(Head) + (c.Saved != nullptr ? c.Saved : c.File);
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "the file as written" : "the saved file, at the next start");
        Boxes.Boxes.clear();
        Host->LoadFromIniFile();
        EXPECT_EQ(Loaded(), c.Loaded);
        EXPECT_EQ(Entries(), c.Entries);
        for (const std::string& expected : c.Activations) {
            const std::size_t slash = expected.find('/');
            const std::size_t equals = expected.find('=');
            EXPECT_EQ(Activation(expected.substr(0, slash), expected.substr(slash + 1, equals - slash - 1)),
                      expected.substr(equals + 1))
                << expected;
        }
        for (const TNotLoadedPackage& entry : Host->NotLoadedPackages)
            if (entry.SwitchedOff) {
                EXPECT_EQ(entry.Reason, SwitchedOffMessage);
                EXPECT_TRUE(Host->GetPackage(entry.FileName) != nullptr || !IsMapped(entry.FileName))
                    << entry.FileName << " is mapped, and no other entry loaded it";
            }
        EXPECT_TRUE(Boxes.Boxes.empty()) << "marks are read without a box";
        Host->SaveToIniFile();
        EXPECT_EQ(ReadFile(Ini), saved);
        Restart();
    }
}

INSTANTIATE_TEST_SUITE_P(Marks, MarkRoundTrip, ::testing::ValuesIn(MarkCases), CaseName());

TEST_F(MarksTest, AnActivationMarkSetInMemoryIsSavedWhileItsEntryIsThere) {
    WriteFile(Ini, std::string(Head) + "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                                       "../p/missing.bpl=\n");
    Host->LoadFromIniFile();
    Host->SetEntryActivation("Tools", Path("p/a.bpl"), paOnDemand);
    Host->SetEntryActivation("Tools", Path("p/missing.bpl"), paAtStart);
    Host->SetEntryActivation("Other", Path("p/a.bpl"), paAtStart); // no entry there
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) +
                                 "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                                 "../p/missing.bpl=\n[Tavik Activation_Tools]\n"
                                 "../p/a.bpl=on-demand\n../p/missing.bpl=at-start\n");
    Host->SetEntryActivation("Tools", Path("p/a.bpl"), std::nullopt);
    Host->SetEntryActivation("Tools", Path("p/missing.bpl"), std::nullopt);
    EXPECT_EQ(Activation("Tools", "a.bpl"), "none");
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) +
                                 "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                                 "../p/missing.bpl=\n")
        << "the last mark gone, its section goes";
}

// Switching off unloads the package at once and keeps its entry in its place, among loaded
// and failed entries; the save marks it, the next start leaves it unloaded and unmapped, and
// switching it on loads it into its place again.
TEST_F(MarksTest, ASwitchedOffPackageKeepsItsPlaceUntilItIsSwitchedOn) {
    const std::string file = "[Tavik Groups]\nTools=\nOther=\n[Tavik_Tools]\n../p/a.bpl=Report module\n"
                             "../p/missing.bpl=Gone\n../p/b.bpl=\n../p/c.bpl=Export filters\n";
    WriteFile(Ini, std::string(Head) + file);
    Host->LoadFromIniFile();
    ASSERT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: b.bpl", "Tools: c.bpl"}));
    Boxes.Boxes.clear();

    ASSERT_TRUE(IsMapped(Path("p/b.bpl"))) << "the mappings name the files so";
    Host->SwitchPackageOff(Host->GetPackage(Path("p/b.bpl")));
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: c.bpl"}));
    EXPECT_FALSE(IsMapped(Path("p/b.bpl")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/1: ../p/missing.bpl", "Tools/2: ../p/b.bpl off"}));
    EXPECT_EQ(Host->NotLoadedPackages[1].Reason, SwitchedOffMessage);
    EXPECT_EQ(Host->NotLoadedPackages[1].FileName, Path("p/b.bpl"));
    const std::string marked = std::string(Head) + file + "[Tavik Off_Tools]\n../p/b.bpl=switched off\n";
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), marked);

    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: c.bpl"}));
    EXPECT_FALSE(IsMapped(Path("p/b.bpl"))) << "a switched-off package is never opened";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/1: ../p/missing.bpl", "Tools/2: ../p/b.bpl off"}));
    EXPECT_EQ(Boxes.Texts("ShowMessage").size(), 1U) << "only the missing file is reported";
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), marked);

    const PPackageRec b = Host->SwitchPackageOn(1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->FileName, Path("p/b.bpl"));
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: b.bpl", "Tools: c.bpl"}))
        << "it takes its place in Packages";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/1: ../p/missing.bpl"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + file) << "its mark goes";
}

// The first and the last entry of a group, switched off and on, come back where they were.
TEST_F(MarksTest, TheFirstAndTheLastEntryComeBackInPlace) {
    const std::string file = "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report "
                             "module\n../p/b.bpl=\n../p/c.bpl=Export filters\n";
    WriteFile(Ini, std::string(Head) + file);
    Host->LoadFromIniFile();
    Host->SwitchPackageOff(Host->GetPackage(Path("p/c.bpl")));
    Host->SwitchPackageOff(Host->GetPackage(Path("p/a.bpl")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/2: ../p/c.bpl off", "Tools/0: ../p/a.bpl off"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + file +
                                 "[Tavik Off_Tools]\n../p/a.bpl=switched off\n../p/c.bpl=switched off\n");
    Host->SwitchPackageOn(1);
    Host->SwitchPackageOn(0);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: b.bpl", "Tools: c.bpl"}));
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + file);
}

// A package that loaded packages need: switching it off alone is refused, naming them, and
// changes nothing; with dpUnloadFirst they are switched off first, and each entry keeps its
// place. Switched off, it is no requirement's to load.
TEST_F(MarksTest, APackageThatOthersNeed) {
    Place("deps_leaf14", "p/Base.bpl");
    Place("deps_needs_base", "p/Charts.bpl");
    const std::string file = "[Tavik Groups]\nTools=\n[Tavik_Tools]\n"
                             "../p/Base.bpl=Requirement fixture: version 1.4.0, requires nothing\n"
                             "../p/Charts.bpl=Requirement fixture: version 2.1.0, requires Base\n"
                             "../p/a.bpl=Report module\n";
    WriteFile(Ini, std::string(Head) + file);
    Host->LoadFromIniFile();
    ASSERT_EQ(Loaded(), (std::vector<std::string>{"Tools: Base.bpl", "Tools: Charts.bpl", "Tools: a.bpl"}));

    try {
        Host->SwitchPackageOff(Host->GetPackage(Path("p/Base.bpl")));
        ADD_FAILURE() << "switched off while Charts needs it";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Cannot switch off package " + Path("p/Base.bpl") +
                                 ": Charts.bpl needs it (switch off the packages that need it first)");
    }
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: Base.bpl", "Tools: Charts.bpl", "Tools: a.bpl"}));
    EXPECT_TRUE(Host->NotLoadedPackages.empty());

    Host->SwitchPackageOff(Host->GetPackage(Path("p/Base.bpl")), dpUnloadFirst);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl"}));
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Tools/1: ../p/Charts.bpl off", "Tools/0: ../p/Base.bpl off"}));
    EXPECT_FALSE(IsMapped(Path("p/Base.bpl")));
    EXPECT_FALSE(IsMapped(Path("p/Charts.bpl")));

    // Charts cannot come back while Base is switched off: its entry stays with the reason.
    try {
        Host->SwitchPackageOn(0);
        ADD_FAILURE() << "switched on without its requirement";
    } catch (const EPackageError& e) {
        EXPECT_NE(e.Message.find("Base.bpl is switched off"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Tools/1: ../p/Charts.bpl", "Tools/0: ../p/Base.bpl off"}));
    EXPECT_NE(Host->NotLoadedPackages[0].Reason.find("Base.bpl is switched off"), std::string::npos);
    EXPECT_FALSE(IsMapped(Path("p/Base.bpl")));

    Host->SwitchPackageOn(1);
    Host->SwitchPackageOn(0);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: Base.bpl", "Tools: Charts.bpl", "Tools: a.bpl"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + file);
}

// At a start, too, a package that requires a switched-off one fails to load, naming it, and
// the switched-off one is not opened.
TEST_F(MarksTest, AStartDoesNotLoadASwitchedOffPackageForARequirement) {
    Place("deps_leaf14", "p/Base.bpl");
    Place("deps_needs_base", "p/Charts.bpl");
    WriteFile(Ini, std::string(Head) +
                       "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/Base.bpl=\n../p/Charts.bpl=\n"
                       "[Tavik Off_Tools]\n../p/Base.bpl=switched off\n");
    Host->LoadFromIniFile();
    EXPECT_TRUE(Loaded().empty());
    EXPECT_EQ(Entries(),
              (std::vector<std::string>{"Tools/0: ../p/Base.bpl off", "Tools/1: ../p/Charts.bpl"}));
    EXPECT_EQ(Host->NotLoadedPackages[1].Reason,
              "Cannot load package " + Path("p/Charts.bpl") + ": Charts.bpl requires Base; " +
                  Path("p/Base.bpl") + " is switched off; it loads again when it is switched on");
    EXPECT_EQ(Boxes.Texts("ShowMessage"), std::vector<std::string>{Host->NotLoadedPackages[1].Reason});
    EXPECT_FALSE(IsMapped(Path("p/Base.bpl")));
}

// A package loaded only for a requirement is no entry of the configuration; a record that is
// not loaded is none either.
TEST_F(MarksTest, WhatIsNoEntryCannotBeSwitchedOff) {
    Place("deps_leaf14", "p/Base.bpl");
    Place("deps_needs_base", "p/Charts.bpl");
    Host->LoadCustomPackage(Path("p/Charts.bpl"), "Tools");
    EXPECT_THROW(Host->SwitchPackageOff(Host->GetPackage(Path("p/Base.bpl")), dpUnloadFirst), EPackageError);
    EXPECT_THROW(Host->SwitchPackageOff(nullptr), EPackageError);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: Base.bpl", "Tools: Charts.bpl"}));
    EXPECT_TRUE(Host->NotLoadedPackages.empty());
    EXPECT_THROW(Host->SwitchPackageOn(0), EListError);
}

// A package whose finalisation raises is unloaded all the same: the error passes on, and its
// entry stays in the configuration, switched off.
TEST_F(MarksTest, AFinalisationThatRaisesKeepsTheEntry) {
    Place("registry_finithrows", "p/fini.bpl");
    const std::string file =
        "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report module\n../p/fini.bpl=Fails to stop\n";
    WriteFile(Ini, std::string(Head) + file);
    Host->LoadFromIniFile();
    ASSERT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: fini.bpl"}));
    EXPECT_THROW(Host->SwitchPackageOff(Host->GetPackage(Path("p/fini.bpl"))), EPackageError);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl"}));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/1: ../p/fini.bpl off"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) +
                                 "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report "
                                 "module\n../p/fini.bpl=Registry fixture: finalisation fails\n"
                                 "[Tavik Off_Tools]\n../p/fini.bpl=switched off\n");
}

// A switched-off package whose file no longer loads: switching it on raises the load's error,
// and the entry stays in its place, no longer switched off, with that error as its reason.
TEST_F(MarksTest, AFailedSwitchOnKeepsTheEntryWithTheReason) {
    const std::string file = "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/a.bpl=Report "
                             "module\n../p/b.bpl=\n../p/c.bpl=Export filters\n";
    WriteFile(Ini, std::string(Head) + file + "[Tavik Off_Tools]\n../p/b.bpl=switched off\n");
    Host->LoadFromIniFile();
    std::filesystem::remove(Path("p/b.bpl"));
    WriteFile(Path("p/b.bpl"), "This is no package.\n");
    std::string message;
    try {
        Host->SwitchPackageOn(0);
    } catch (const Exception& e) {
        message = e.Message;
    }
    EXPECT_NE(message.find(Path("p/b.bpl")), std::string::npos) << message;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Tools/1: ../p/b.bpl"}));
    EXPECT_EQ(Host->NotLoadedPackages[0].Reason, message);
    EXPECT_EQ(Loaded(), (std::vector<std::string>{"Tools: a.bpl", "Tools: c.bpl"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Ini), std::string(Head) + file) << "kept in place, no longer marked";
}

} // namespace
