// Packages that load on first use: declared app objects stand in for the package's own in
// every walk, and executing one or calling a declared service loads the package at its place.
#include "tests/server/test_config_util.h"

#include "tests/support/CaseNames.h"

#include <tavik/core/AppObject.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/server/BPLServer_i.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// What the fixture ondemand_<letter> registers, as a package declares it.
TPackageDeclarations DemandDeclarations(const std::string& letter, int extraObjects = 0) {
    // An object's identifier combines the package file's base name, the client's name and the
    // object's number: letter "A" at p/a.bpl gives a_DemandA_Obj0 and a_DemandA_Obj1. The letter's
    // case matters, since the tests look these identifiers up literally.
    TDeclaredClient client;
    client.Name = "Demand" + letter;
    client.Services = {"Demand" + letter + ".Count"};
    client.AppObjects.push_back(
        {"TAppObject",
         0,
         {{"ObjectType", "otCommand"}, {"Caption", letter + " Count"}, {"MenuPath", "Tools"}}});
    client.AppObjects.push_back(
        {"TAppObject",
         1,
         {{"ObjectType", "otCommand"}, {"Caption", letter + " Reset"}, {"MenuPath", "Tools"}}});
    // Extra objects are numbered from 2, after the two real commands. The fixture package
    // registers no such object, which lets a test see what becomes of a declaration without a
    // counterpart.
    for (int i = 0; i < extraObjects; ++i)
        client.AppObjects.push_back(
            {"TAppObject", 2 + i, {{"ObjectType", "otCommand"}, {"Caption", "Gone"}}});
    return {{client}};
}

// Keeps two logs that tests compare with exact lists: Executed fills when a command's own code
// calls back into the host, Told when the server sends a notification. Both are fed by hooks on
// the current Host. Restart builds another server without these hooks, so neither log grows after
// it.
class OnDemand : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Host->OnService("Host.Executed",
                        [this](TStringList& args) { Executed.push_back(args.Values("Object")); });
        Listen();
    }

    // Every notification the server is told, as "<notification> <id>".
    void Listen() {
        // The notification's numeric value indexes the names, so they must stay in the order of
        // the enum and cover each of its values.
        Host->OnAppObjectNotification = [this](TObject*, TAppObject* object, TAppObjectNotification n) {
            static const char* const names[] = {"register",    "unregister", "changed", "assigned",
                                                "unassigning", "iterate",    "takeover"};
            Told.push_back(std::string(names[n]) + " " + object->ObjectID());
        };
    }

    // Declares the copy of ondemand_<letter> at `file` as the configuration would, in `group`
    // at `position`.
    std::string Declare(const std::string& letter, const std::string& file, int position = 0,
                        const std::string& group = "Packages", int extraObjects = 0) {
        const std::string name = Path(file);
        // A file that already exists is kept. The fixture's name takes the letter in lower case,
        // while the declarations take it as given.
        if (!letter.empty() && !std::filesystem::exists(name))
            Place("ondemand_" + LowerCase(letter), file);
        // The relative name is the configured one, which a save writes as in "p/a.bpl=On demand
        // A". The full name is what DeclaredPackages reports as FileName and what activating and
        // unloading go by.
        Detail::TServerAccess::DeclarePackage(*Host, {file, name, group, position, "On demand " + letter,
                                                      DemandDeclarations(letter, extraObjects)});
        return name;
    }

    // The identifiers of the commands in walk order.
    std::vector<std::string> WalkOrder() const {
        std::vector<std::string> ids;
        // Each step hands the last object back to get its successor; null both starts and ends the
        // walk.
        for (TAppObject* o = Host->GetNextAppObject(nullptr, otCommand, ""); o != nullptr;
             o = Host->GetNextAppObject(o, otCommand, ""))
            ids.push_back(o->ObjectID());
        return ids;
    }

    std::vector<std::string> Executed;
    std::vector<std::string> Told;
};

// Only Execute may map the file: looking the object up, reading its properties and replaying the
// notifications must all leave it unmapped.
TEST_F(OnDemand, ADeclaredCommandIsShownUnmappedAndLoadsItsPackageWhenExecuted) {
    const std::string file = Declare("A", "p/a.bpl");
    EXPECT_FALSE(IsMapped(file));
    EXPECT_EQ(Packages->Count(), 0);
    ASSERT_EQ(Host->DeclaredPackages.size(), 1U);
    EXPECT_EQ(Told, (std::vector<std::string>{"register a_DemandA_Obj0", "register a_DemandA_Obj1"}));
    TAppObject* declared = Host->GetAppObjectByID("a_DemandA_Obj0");
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->Caption(), "A Count");
    EXPECT_EQ(declared->MenuPath(), "Tools");
    EXPECT_EQ(declared->ObjectType(), otCommand);
    // A late listener's replay finds them too.
    Told.clear();
    Host->IterateAppObjects();
    EXPECT_EQ(Told, (std::vector<std::string>{"iterate a_DemandA_Obj0", "iterate a_DemandA_Obj1"}));
    EXPECT_FALSE(IsMapped(file));

    Told.clear();
    // This one call loads the package and then runs its own command, so both effects can be
    // checked as soon as it returns.
    declared->Execute();
    // The package's objects took over from the declared ones: nothing was withdrawn or added.
    EXPECT_EQ(Told, (std::vector<std::string>{"takeover a_DemandA_Obj0", "takeover a_DemandA_Obj1"}));
    EXPECT_TRUE(IsMapped(file));
    EXPECT_EQ(Executed, std::vector<std::string>{"A Count"});
    EXPECT_TRUE(Host->DeclaredPackages.empty());
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0)->FileName, file);
    TAppObject* real = Host->GetAppObjectByID("a_DemandA_Obj0");
    ASSERT_NE(real, nullptr);
    EXPECT_NE(real->GetBPLObject()->GetClientPackage(real->GetBPLObject()), nullptr);
    EXPECT_TRUE(Boxes.Boxes.empty());
}

// A form declares a glyph as the BMP file it streams (Glyph.Data, hexadecimal): the declared
// command shows it before the load, so that its tool-bar button is there from the start.
TEST_F(OnDemand, ADeclaredCommandShowsTheGlyphItsFormHolds) {
    TBitmap drawn;
    drawn.SetSize(2, 1);
    drawn.SetPixels(0, 0, RGB(255, 0, 0));
    drawn.SetPixels(1, 0, RGB(0, 255, 0));
    std::string hex;
    // Each byte gives two digits, the high half first: 0x4D, the second byte of a BMP file,
    // becomes "4D".
    for (const std::uint8_t byte : drawn.SaveToStream()) {
        static constexpr char Digits[] = "0123456789ABCDEF";
        hex += Digits[byte >> 4];
        hex += Digits[byte & 15];
    }
    // The damaged data keeps 40 digits, which is 20 bytes and less than a BMP file's headers take,
    // and ends in two characters that are not hexadecimal. The command must still be declared,
    // only without a glyph.
    const struct {
        const char* Name;
        std::string Data;
        bool Shown;
        const char* File;
    } cases[] = {{"a form's glyph", hex, true, "glyph"},
                 {"damaged data", hex.substr(0, 40) + "zz", false, "damaged"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases stay declared on one server, so each needs its own file name to get its own
        // identifier, glyph_DemandA_Obj0 or damaged_DemandA_Obj0. No file is placed under either
        // name: declaring does not need one.
        const std::string configured = std::string("p/") + c.File + ".bpl";
        TPackageDeclarations declarations = DemandDeclarations("A");
        declarations.Clients[0].AppObjects[0].Properties.emplace_back("Glyph.Data", c.Data);
        Detail::TServerAccess::DeclarePackage(
            *Host, {configured, Path(configured), "Packages", 0, "", declarations});
        TAppObject* declared = Host->GetAppObjectByID(std::string(c.File) + "_DemandA_Obj0");
        ASSERT_NE(declared, nullptr);
        EXPECT_EQ(!declared->GetGlyph()->Empty(), c.Shown);
        if (c.Shown) {
            EXPECT_TRUE(declared->GetGlyph()->Equals(drawn));
        }
    }
}

// The declared service name picks the package: "DemandB.Count" stands only in B's declarations, so
// B loads and answers within the same call while A stays declared. The result is 1 when B answers
// and 0 when nobody does.
TEST_F(OnDemand, ACallOfADeclaredServiceLoadsThePackageBeforeItsWalk) {
    Declare("A", "p/a.bpl");
    const std::string b = Declare("B", "p/b.bpl", 1);
    TStringList args;
    EXPECT_EQ(Host->CallService("DemandB.Count", &args, false), 1);
    EXPECT_EQ(args.Values("Answer"), "B");
    EXPECT_TRUE(IsMapped(b));
    EXPECT_FALSE(IsMapped(Path("p/a.bpl")));
    ASSERT_EQ(Host->DeclaredPackages.size(), 1U);
    EXPECT_EQ(Host->DeclaredPackages[0].FileName, Path("p/a.bpl"));
    // A call that no declaration matches loads nothing.
    EXPECT_EQ(Host->CallService("Other.Count", &args, false), 0);
    EXPECT_EQ(Host->DeclaredPackages.size(), 1U);
}

// A call made while the server is notifying must not load a package. The new caption sends
// noChanged, the handler calls a service that only a declared package offers, and the call returns
// 0.
TEST_F(OnDemand, FromInsideAHandlerNothingActivates) {
    const std::string a = Declare("A", "p/a.bpl");
    // Starts at -1 so that the later check for 0 also proves that the handler ran.
    int answered = -1;
    Host->OnAppObjectNotification = [&](TObject*, TAppObject*, TAppObjectNotification n) {
        if (n == noChanged) {
            TStringList args;
            answered = Host->CallService("DemandA.Count", &args, false);
        }
    };
    TAppObject* declared = Host->GetAppObjectByID("a_DemandA_Obj1");
    ASSERT_NE(declared, nullptr);
    declared->SetCaption("Reset all");
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(IsMapped(a));
    EXPECT_EQ(Host->DeclaredPackages.size(), 1U);
}

// Packages listed in order, each loaded at start ("=") or declared ("?"), then the declared
// ones activated in the order given: the walk and Packages read as with all loaded at start,
// before the activations and after each.
struct OrderCase {
    const char* Name;
    std::vector<std::string> Listed; // "=a" or "?a": a.bpl, a copy of ondemand_a
    // Names without the mark. Each case activates all its declared packages, because the last
    // check compares the complete registry with the eager one.
    std::vector<std::string> Activations;
};

class OnDemandOrder : public OnDemand, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(OnDemandOrder, TheWalkAfterActivationIsTheEagerOne) {
    const OrderCase& c = GetParam();
    // The text after the mark is the file's base name, and its first letter picks the fixture:
    // "=a2" places ondemand_a as p/a2.bpl, a second copy whose objects have identifiers of their
    // own.
    const auto fileOf = [this](const std::string& item) { return Path("p/" + item.substr(1) + ".bpl"); };
    for (const std::string& item : c.Listed)
        Place("ondemand_" + item.substr(1, 1), "p/" + item.substr(1) + ".bpl");
    // The reference run loads every entry whatever its mark, so the expected orders come from the
    // server itself and not from a written list.
    for (const std::string& item : c.Listed)
        Host->LoadCustomPackage(fileOf(item), "Packages");
    const std::vector<std::string> eagerWalk = WalkOrder();
    const std::vector<LoadedPackage> eagerPackages = LoadedPackages();
    Restart();
    int position = 0;
    for (const std::string& item : c.Listed) {
        if (item[0] == '=')
            Host->LoadCustomPackage(fileOf(item), "Packages");
        else
            Declare(UpperCase(item.substr(1, 1)), "p/" + item.substr(1) + ".bpl", position);
        // Loaded entries count too: in "=a", "?b", "=c" the package b is declared at 1, between
        // its neighbours.
        ++position;
    }
    EXPECT_EQ(WalkOrder(), eagerWalk);
    for (const std::string& name : c.Activations) {
        ASSERT_NE(Host->ActivatePackage(Path("p/" + name + ".bpl")), nullptr) << name;
        // Checked after each activation, since the order of loading must not show: when c, a and b
        // activate in turn, c is registered first, yet the walk must still begin with a's objects.
        EXPECT_EQ(WalkOrder(), eagerWalk) << "after " << name;
    }
    EXPECT_EQ(LoadedPackages(), eagerPackages);
}

INSTANTIATE_TEST_SUITE_P(
    Configurations, OnDemandOrder,
    ::testing::Values(OrderCase{"OneDeclaredAlone", {"?a"}, {"a"}},
                      OrderCase{"DeclaredFirst", {"?a", "=b", "=c"}, {"a"}},
                      OrderCase{"DeclaredBetween", {"=a", "?b", "=c"}, {"b"}},
                      OrderCase{"DeclaredLast", {"=a", "=b", "?c"}, {"c"}},
                      OrderCase{"AllDeclaredLastFirst", {"?a", "?b", "?c"}, {"c", "a", "b"}},
                      OrderCase{"NeighboursInTurn", {"=a", "?b", "?c", "=a2"}, {"b", "c"}},
                      OrderCase{"SecondNeighbourFirst", {"=a", "?b", "?c", "=a2"}, {"c", "b"}}),
    CaseName());

// A package that cannot activate: the execute reports it, the objects stay, disabled, and
// the package becomes a not-loaded entry at its place.
struct FailureCase {
    const char* Name;
    const char* Fixture; // placed at p/x.bpl; empty: no file
    const char* Reason;  // part of the reason
};

class OnDemandFailure : public OnDemand, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(OnDemandFailure, TheCommandReportsItAndTheObjectsStayDisabled) {
    const FailureCase& c = GetParam();
    if (*c.Fixture != 0)
        Place(c.Fixture, "p/x.bpl");
    Declare("A", "p/a.bpl");
    // Declared directly, because Declare would place a fixture named after the letter when the
    // file is missing, and a missing file is one of the cases.
    Detail::TServerAccess::DeclarePackage(
        *Host, {"p/x.bpl", Path("p/x.bpl"), "Packages", 1, "Broken", DemandDeclarations("X")});
    TAppObject* declared = Host->GetAppObjectByID("x_DemandX_Obj0");
    ASSERT_NE(declared, nullptr);
    declared->Execute();
    ASSERT_EQ(Boxes.Boxes.size(), 1U);
    EXPECT_EQ(Boxes.Boxes[0].Kind, "ShowException");
    EXPECT_NE(Boxes.Boxes[0].Text.find("Cannot activate package \"" + Path("p/x.bpl") + "\""),
              std::string::npos)
        << Boxes.Boxes[0].Text;
    EXPECT_NE(Boxes.Boxes[0].Text.find(c.Reason), std::string::npos) << Boxes.Boxes[0].Text;
    EXPECT_TRUE(Executed.empty());
    // One failed execute settles the whole package: Obj1, which was never executed, is disabled
    // too. Both objects stay registered and carry the reason in their text.
    for (const char* id : {"x_DemandX_Obj0", "x_DemandX_Obj1"}) {
        TAppObject* object = Host->GetAppObjectByID(id);
        ASSERT_NE(object, nullptr) << id;
        EXPECT_TRUE(object->Registered());
        EXPECT_FALSE(object->Enabled());
        EXPECT_NE(object->Text().find(c.Reason), std::string::npos) << object->Text();
    }
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
    EXPECT_EQ(Host->NotLoadedPackages[0].FileName, Path("p/x.bpl"));
    EXPECT_EQ(Host->NotLoadedPackages[0].Position, 1);
    EXPECT_EQ(Host->DeclaredPackages.size(), 1U);
    EXPECT_EQ(Packages->Count(), 0);
    // The configuration keeps both entries at their places.
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("host.ini"));
    Host->Groups.Add("Packages");
    Host->SaveToIniFile();
    // The entry a comes from the declared list and x from the not-loaded one; the save merges them
    // by their positions, 0 and 1.
    EXPECT_NE(ReadFile(Path("host.ini")).find("[Tavik_Packages]\np/a.bpl=On demand A\np/x.bpl=Broken\n"),
              std::string::npos)
        << ReadFile(Path("host.ini"));
}

INSTANTIATE_TEST_SUITE_P(Failures, OnDemandFailure,
                         ::testing::Values(FailureCase{"MissingFile", "", "x.bpl"},
                                           FailureCase{"FailingStartUp", "config_initfails", "refuse"}),
                         CaseName());

// A declaration with one object too many does not stop the activation: the executed command still
// runs, while Obj2, which nothing in the package takes over, disappears and is named in a single
// box.
TEST_F(OnDemand, ADeclaredObjectThePackageDoesNotRegisterIsWithdrawnAndReported) {
    Declare("A", "p/a.bpl", 0, "Packages", 1);
    ASSERT_NE(Host->GetAppObjectByID("a_DemandA_Obj2"), nullptr);
    Host->GetAppObjectByID("a_DemandA_Obj0")->Execute();
    EXPECT_EQ(Executed, std::vector<std::string>{"A Count"});
    EXPECT_EQ(Host->GetAppObjectByID("a_DemandA_Obj2"), nullptr);
    ASSERT_EQ(Boxes.Boxes.size(), 1U);
    EXPECT_NE(Boxes.Boxes[0].Text.find("a_DemandA_Obj2"), std::string::npos) << Boxes.Boxes[0].Text;
}

// Unloading puts an activated package back among the declared ones instead of forgetting it, so
// its commands stay in the walk and can load it again.
TEST_F(OnDemand, AnActivatedPackageThatUnloadsIsDeclaredAgainAtItsPlace) {
    Declare("A", "p/a.bpl", 0);
    const std::string b = Declare("B", "p/b.bpl", 1);
    Declare("C", "p/c.bpl", 2);
    const std::vector<std::string> walk = WalkOrder();
    ASSERT_NE(Host->ActivatePackage(b), nullptr);
    Host->UnloadCustomPackage(b);
    EXPECT_FALSE(IsMapped(b));
    EXPECT_EQ(Packages->Count(), 0);
    EXPECT_EQ(WalkOrder(), walk);
    ASSERT_EQ(Host->DeclaredPackages.size(), 3U);
    // The entry returns at the end of DeclaredPackages, behind a and c, so that list is not in
    // order of position. The stored position 1 is what puts b's objects back between theirs in the
    // walk.
    EXPECT_EQ(Host->DeclaredPackages.back().FileName, b);
    EXPECT_EQ(Host->DeclaredPackages.back().Position, 1);
    // Declared again, it activates again.
    Told.clear();
    TStringList args;
    EXPECT_EQ(Host->CallService("DemandB.Count", &args, false), 1);
    EXPECT_TRUE(IsMapped(b));
}

// Covers both states at once: a is activated and b still declared when the server goes. TearDown
// resets Host again, which does nothing on an empty pointer.
TEST_F(OnDemand, TheServersDestructionLeavesNothingDeclared) {
    const std::string a = Declare("A", "p/a.bpl", 0);
    Declare("B", "p/b.bpl", 1);
    ASSERT_NE(Host->ActivatePackage(a), nullptr);
    Host.reset();
    EXPECT_FALSE(IsMapped(a));
    // The registry test's tear-down finds no component left: the stand-ins are gone too.
}

// Positions count within a group: in Main a is 0, the loaded r follows and c is 2, while b starts
// at 0 again in Tools. Declared, loaded and activated packages must all reach the file.
TEST_F(OnDemand, ASaveKeepsEveryDeclaredEntryInItsGroupAndPlace) {
    Place("config_reports", "p/r.bpl");
    Host->SetPathSaveType(stRelativeToIni);
    Host->SetIniFileName(Path("host.ini"));
    Host->Groups.Clear();
    Host->Groups.Add("Main");
    Host->Groups.Add("Tools");
    Declare("A", "p/a.bpl", 0, "Main");
    Host->LoadCustomPackage(Path("p/r.bpl"), "Main");
    Declare("B", "p/b.bpl", 0, "Tools");
    const std::string c = Declare("C", "p/c.bpl", 2, "Main");
    ASSERT_NE(Host->ActivatePackage(c), nullptr);
    Host->SaveToIniFile();
    const std::string text = ReadFile(Path("host.ini"));
    EXPECT_NE(text.find("[Tavik_Main]\np/a.bpl=On demand A\np/r.bpl="), std::string::npos) << text;
    EXPECT_NE(text.find("\np/c.bpl=On demand C\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Tavik_Tools]\np/b.bpl=On demand B\n"), std::string::npos) << text;
}

// The configuration's start: packages whose records ask for it are declared, unmapped, at
// their places, with what their records declare; the others load.
class OnDemandStart : public OnDemand {
protected:
    // Only prepares the files. Each test calls LoadFromIniFile itself, so it can set the policy or
    // write another host.ini first.
    void SetUp() override {
        OnDemand::SetUp();
        Place("ondemand_a", "p/a.bpl");
        Place("config_reports", "p/r.bpl");
        Place("ondemand_b", "p/b.bpl");
        Place("ondemand_c", "p/c.bpl");
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(Path("host.ini"));
        WriteFile(Path("host.ini"), Text);
    }

    // The declared entries as "group/position: configured name".
    std::vector<std::string> Declared() const {
        std::vector<std::string> entries;
        for (const TDeclaredPackage& entry : Host->DeclaredPackages)
            entries.push_back(entry.Group + "/" + std::to_string(entry.Position) + ": " +
                              entry.ConfiguredName);
        return entries;
    }

    // Serves both as input and as the expected result of a save, compared byte for byte, so its
    // sections, keys and their order must be exactly what SaveToIniFile writes.
    const std::string Text = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=\n"
                             "[Tavik Groups]\nMain=\nTools=\n"
                             "[Tavik_Main]\np/a.bpl=On demand A\np/r.bpl=Report module\np/b.bpl=On demand B\n"
                             "[Tavik_Tools]\np/c.bpl=On demand C\n";
};

// The loaded r takes position 1 in Main, which is why b is declared at 2. Executing b then loads b
// alone, and it joins the registry behind r.
TEST_F(OnDemandStart, OnDemandPackagesAreDeclaredAtTheirPlacesAndNotMapped) {
    Host->LoadFromIniFile();
    EXPECT_EQ(Declared(),
              (std::vector<std::string>{"Main/0: p/a.bpl", "Main/2: p/b.bpl", "Tools/0: p/c.bpl"}));
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0)->FileName, Path("p/r.bpl"));
    for (const char* file : {"p/a.bpl", "p/b.bpl", "p/c.bpl"})
        EXPECT_FALSE(IsMapped(Path(file))) << file;
    EXPECT_EQ(WalkOrder(), (std::vector<std::string>{"a_DemandA_Obj0", "a_DemandA_Obj1", "b_DemandB_Obj0",
                                                     "b_DemandB_Obj1", "c_DemandC_Obj0", "c_DemandC_Obj1"}));
    TAppObject* declared = Host->GetAppObjectByID("b_DemandB_Obj0");
    ASSERT_NE(declared, nullptr);
    EXPECT_EQ(declared->Caption(), "B Count");
    declared->Execute();
    EXPECT_EQ(Executed, std::vector<std::string>{"B Count"});
    EXPECT_EQ(LoadedPackages(),
              (std::vector<LoadedPackage>{{Path("p/r.bpl"), "Main"}, {Path("p/b.bpl"), "Main"}}));
    EXPECT_TRUE(Boxes.Boxes.empty());
}

TEST_F(OnDemandStart, AllAtStartLoadsEveryPackage) {
    // Must come before the read, which is when each package is either declared or loaded.
    Host->SetActivationPolicy(apAllAtStart);
    Host->LoadFromIniFile();
    EXPECT_TRUE(Host->DeclaredPackages.empty());
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{Path("p/a.bpl"), "Main"},
                                                            {Path("p/r.bpl"), "Main"},
                                                            {Path("p/b.bpl"), "Main"},
                                                            {Path("p/c.bpl"), "Tools"}}));
}

TEST_F(OnDemandStart, AnEntrysActivationMarkLoadsItAtStartButNeverMakesAPackageWait) {
    // b asks for its start, r (built to load at start) is marked on-demand: b loads, r loads.
    const std::string marked = Text + "[Tavik Activation_Main]\np/r.bpl=on-demand\np/b.bpl=at-start\n";
    WriteFile(Path("host.ini"), marked);
    Host->LoadFromIniFile();
    EXPECT_EQ(Declared(), (std::vector<std::string>{"Main/0: p/a.bpl", "Tools/0: p/c.bpl"}));
    EXPECT_EQ(LoadedPackages(),
              (std::vector<LoadedPackage>{{Path("p/r.bpl"), "Main"}, {Path("p/b.bpl"), "Main"}}));
    EXPECT_FALSE(IsMapped(Path("p/a.bpl")));
    Host->SaveToIniFile();
    // The save keeps both marks, even the one on r that had no effect on this start.
    EXPECT_EQ(ReadFile(Path("host.ini")), marked);
}

// An activation lasts only for the run: b is loaded when the file is saved, yet the text does not
// change, and the next start declares b at Main/2 again.
TEST_F(OnDemandStart, ASavedConfigurationReadAgainKeepsEveryDeclaredEntry) {
    Host->LoadFromIniFile();
    ASSERT_NE(Host->ActivatePackage(Path("p/b.bpl")), nullptr);
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Path("host.ini")), Text);
    Restart();
    Host->LoadFromIniFile();
    EXPECT_EQ(Declared(),
              (std::vector<std::string>{"Main/0: p/a.bpl", "Main/2: p/b.bpl", "Tools/0: p/c.bpl"}));
    Host->SaveToIniFile();
    EXPECT_EQ(ReadFile(Path("host.ini")), Text);
}

} // namespace
