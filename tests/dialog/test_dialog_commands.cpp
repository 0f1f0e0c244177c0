// The dialog's handlers on real packages: the list, the package commands, the group
// commands and the commands' enabled states.

#include "DialogTestSupport.h"

#include <tavik/core/BPLBase_i.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

#include <array>

using namespace Tavik;
using DialogTest::Fixture;
using DialogTest::FormTest;
using DialogTest::ItemTexts;
using DialogTest::PackageNames;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// The fixture packages the tests fill groups with, and their descriptions.
const std::array<const char*, 5> Pool = {"dialog_alpha", "dialog_beta", "dialog_gamma", "dialog_delta",
                                         "dialog_epsilon"};

// Derives the description a pool fixture is expected to carry: "dialog_alpha" loses its prefix,
// gets a capital and becomes "Alpha module". The arithmetic on the first letter needs it to be a
// lowercase ASCII one.
std::string Caption(const std::string& fixture) {
    std::string name = fixture.substr(std::string("dialog_").size());
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + " module";
}

// Sends a real press and release, so the button's connection to its handler is tested along with
// the handler. A disabled button ignores the click, and an error ends up in a recorded box; tests
// that expect the exception itself call the form's handler directly.
void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// The clients' ClientID spoiled, so that a missing AdjustClientIDs shows.
void SpoilClientIDs() {
    // The 99 only has to differ from every record's AppGroup, which is what ClientIDsAdjusted
    // compares with. Spoil again before each command under test, or the check passes on the
    // adjustment made by the command before it.
    for (int i = 0; i < Packages->Count(); ++i) {
        const PPackageRec record = Packages->Items<TPackageRec>(i);
        for (int j = 0; j < record->Clients->Count(); ++j)
            Detail::TBaseAccess::SetClientID(*static_cast<TDynBPLBase*>(record->Clients->Items(j)), 99);
    }
}

// Also true when the registry is empty or no package has a client, so it proves something only
// after SpoilClientIDs has changed at least one ID that is still registered.
bool ClientIDsAdjusted() {
    for (int i = 0; i < Packages->Count(); ++i) {
        const PPackageRec record = Packages->Items<TPackageRec>(i);
        for (int j = 0; j < record->Clients->Count(); ++j)
            if (static_cast<TDynBPLBase*>(record->Clients->Items(j))->ClientID() != record->AppGroup)
                return false;
    }
    return true;
}

// Enabled states of the commands that depend on the current tab and the selected item. The rows
// below and Enabled() fill it by position, so the order of the members has to change in all of
// these places together.
struct Flags {
    bool Delete, Rename, Left, Right, Remove, Up, Down;
    bool operator==(const Flags&) const = default;
};

// Lets googletest print a mismatch with the command names; the states themselves come out as 0 or
// 1.
std::ostream& operator<<(std::ostream& out, const Flags& f) {
    return out << "{Delete " << f.Delete << ", Rename " << f.Rename << ", Left " << f.Left << ", Right "
               << f.Right << ", Remove " << f.Remove << ", Up " << f.Up << ", Down " << f.Down << "}";
}

// The first four states are read from the menu actions, the last three from the buttons.
Flags Enabled(const TDynBPLForm& form) {
    return {form.mDelete->isEnabled(),   form.mRename->isEnabled(),      form.mLeft->isEnabled(),
            form.mRight->isEnabled(),    form.RemoveButton->isEnabled(), form.UpButton->isEnabled(),
            form.DownButton->isEnabled()};
}

// Adds groups filled from the pool to the form fixture, so that a test can describe its starting
// point by package counts alone.
class CommandTest : public FormTest {
protected:
    // Loads `counts[g]` packages of the pool into group "G<g>", in turn, and opens
    // the form over those groups.
    TDynBPLForm& OpenGroups(const std::vector<int>& counts) {
        // Packages are loaded before the form opens, so the first group is listed and its first
        // item selected from the start. {3, 1, 0} puts alpha, beta and gamma into G0, delta into
        // G1 and leaves G2 empty. More than five packages in all make Pool.at() throw.
        Names groups;
        std::size_t next = 0;
        for (std::size_t g = 0; g < counts.size(); ++g) {
            groups.push_back("G" + std::to_string(g));
            for (int i = 0; i < counts[g]; ++i)
                Load(Pool.at(next++), groups.back());
        }
        return Open(groups);
    }
};

// --- The enabled-state table -----------------------------------------------------

struct StateCase {
    const char* Name;
    std::vector<int> Counts; ///< packages per group, one tab each; none: no tab
    int Tab;                 ///< the tab the user picks
    int Select;              ///< the item the user selects; -1: the group's packages came through
                             ///< Add, none selected; -2: as opening the group left it
    Flags Expected;
};

class EnabledStateTest : public CommandTest, public ::testing::WithParamInterface<StateCase> {};

TEST_P(EnabledStateTest, FollowsTabsAndSelection) {
    const StateCase& c = GetParam();
    // A copy, because the swap below changes the counts while the parameter is shared and const.
    std::vector<int> counts = c.Counts;
    int added = 0;
    // Moves the tab's count over to `added`, so that its group opens empty and is filled through
    // Add instead. For {2} and tab 0 this leaves counts {0} and added 2.
    if (c.Select == -1)
        std::swap(added, counts.at(static_cast<std::size_t>(c.Tab)));
    auto& form = OpenGroups(counts);
    // Tab 0 is current once the form is open, and -1 means there is no tab to pick.
    if (c.Tab > 0)
        PickTab(c.Tab);
    if (added > 0) {
        std::vector<std::string> files;
        // Files are taken from the end of the pool, epsilon and then delta, because OpenGroups
        // takes its packages from the front and a package that is already loaded would be refused.
        for (int i = 0; i < added; ++i)
            files.push_back(Fixture(Pool.at(Pool.size() - 1 - static_cast<std::size_t>(i))));
        // The answer has to be queued before the click, which runs the whole command before it
        // returns.
        Boxes.FileAnswers.push_back(files);
        Click(form.AddButton);
        // The states below mean nothing if a load failed, so the test stops here.
        ASSERT_EQ(form.ItemCount(), added);
    }
    if (c.Select >= 0)
        SelectItem(c.Select);
    EXPECT_EQ(Enabled(form), c.Expected);
    // Adding and closing do not depend on tab or selection and stay enabled in every row, even
    // without a tab.
    EXPECT_TRUE(form.AddButton->isEnabled());
    EXPECT_TRUE(form.mAdd->isEnabled());
    EXPECT_TRUE(form.Button1->isEnabled());
}

// The expected states follow a few comparisons. Delete and Rename need a tab, Left an index above
// 0, Right an index below the last tab, Remove a selection, Up an item index above 0 and Down an
// item index below the last item. Without a selection the item index is -1, so Down is enabled
// even for a single added item (-1 < 0), while an empty list leaves it disabled (-1 < -1 is
// false).
INSTANTIATE_TEST_SUITE_P(
    Dialog, EnabledStateTest,
    ::testing::Values(
        //                                                  Delete Rename Left   Right  Remove Up     Down
        StateCase{"NoTab", {}, -1, -2, {false, false, false, false, false, false, false}},
        StateCase{"OneEmptyTab", {0}, 0, -2, {true, true, false, false, false, false, false}},
        StateCase{"FirstTabFirstItem", {3, 1, 0}, 0, -2, {true, true, false, true, true, false, true}},
        StateCase{"MiddleTabOnlyItem", {3, 1, 0}, 1, -2, {true, true, true, true, true, false, false}},
        StateCase{"LastTabEmpty", {3, 1, 0}, 2, -2, {true, true, true, false, false, false, false}},
        StateCase{"MiddleItem", {3}, 0, 1, {true, true, false, false, true, true, true}},
        StateCase{"LastItem", {3}, 0, 2, {true, true, false, false, true, true, false}},
        StateCase{"AddedWithoutSelection", {2}, 0, -1, {true, true, false, false, false, false, true}},
        StateCase{"OneAddedWithoutSelection", {1}, 0, -1, {true, true, false, false, false, false, true}}),
    TavikTest::CaseName());

// --- The list ---------------------------------------------------------------------

TEST_F(CommandTest, OpeningAGroupListsItsPackagesAndSelectsTheFirst) {
    Load("dialog_alpha", "Other");
    Load("dialog_beta", "Tools");
    Load("dialog_gamma", "tools"); // group names compare with letter case
    Load("dialog_delta", "Tools");
    auto& form = Open({"Packages", "Tools"});
    // The first tab is current and nothing was filed under "Packages", so the list starts out
    // empty.
    EXPECT_TRUE(ItemTexts(form).empty());
    PickTab(1);
    EXPECT_EQ(ItemTexts(form), (Names{"Beta module", "Delta module"}));
    EXPECT_EQ(form.ItemIndex(), 0);
    EXPECT_EQ(form.SimpleText(), Fixture("dialog_beta"));
    EXPECT_EQ(form.StatusBar1->currentMessage().toStdString(), Fixture("dialog_beta"));
    // Tab 1 of two can go left but not right, and item 0 of two can go down but not up.
    EXPECT_EQ(Enabled(form), (Flags{true, true, true, false, true, false, true}));
}

// Opening on "A" puts alpha's file name into the status text, and picking the empty tab does not
// clear it. A group added through the menu does clear it, see AddGroupAppendsACurrentTab.
TEST_F(CommandTest, AnEmptyGroupLeavesTheStatusTextAsItWas) {
    Load("dialog_alpha", "A");
    auto& form = Open({"A", "Empty"});
    PickTab(1);
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_EQ(form.SimpleText(), Fixture("dialog_alpha"));
}

TEST_F(CommandTest, ItemsShowTheDescriptionOrElseTheFileNameAsPlainText) {
    Load("dialog_nodesc", "A");
    Load("dialog_markup", "A");
    auto& form = Open({"A"});
    // Without a description the whole path is listed, not just the bare name. The markup has to
    // come back character for character, neither interpreted nor escaped.
    EXPECT_EQ(ItemTexts(form), (Names{Fixture("dialog_nodesc"), "<b>Bold</b> & <i>co</i>"}));
}

TEST_F(CommandTest, TwoTabsOfOneNameShowTheSamePackages) {
    Load("dialog_alpha", "A");
    auto& form = Open({"A", "B", "A"});
    // The list is looked up by the tab's name and not by its position, so the third tab shows the
    // package as the first one does.
    PickTab(2);
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module"}));
}

TEST_F(CommandTest, WithoutGroupsThereIsNoTabAndNoListEvenWithPackagesLoaded) {
    // Loaded with an empty group name, the package still turns up under the tab "Packages" that is
    // added further down.
    Load("dialog_alpha", "");
    auto& form = Open({});
    EXPECT_EQ(form.TabCount(), 0);
    EXPECT_EQ(form.TabIndex(), -1);
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_FALSE(form.mDelete->isEnabled());
    EXPECT_FALSE(form.mRename->isEnabled());
    // Queued for the group name that mAdd asks for; the boolean says that the box was confirmed.
    Boxes.InputAnswers.push_back({true, "Packages"});
    form.mAdd->trigger();
    EXPECT_EQ(form.Tabs(), (Names{"Packages"}));
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module"})) << "the first group lists what is filed under it";
}

TEST_F(CommandTest, GroupNamesAreShownAsTheyAre) {
    auto& form = Open({"R&D", "<b>x</b>"});
    EXPECT_EQ(form.Tabs(), (Names{"R&D", "<b>x</b>"}));
    // QTabBar takes a single ampersand for a shortcut marker, so the tab's own text doubles it,
    // while Tabs() returns the group name as it was given.
    EXPECT_EQ(form.TabControl->tabText(0).toStdString(), "R&&D") << "no shortcut letter";
    EXPECT_EQ(form.TabControl->tabText(1).toStdString(), "<b>x</b>");
}

TEST_F(CommandTest, SelectingAnItemShowsItsFileName) {
    Load("dialog_alpha", "A");
    Load("dialog_beta", "A");
    auto& form = Open({"A"});
    SelectItem(1);
    EXPECT_EQ(form.SimpleText(), Fixture("dialog_beta"));
    EXPECT_TRUE(form.UpButton->isEnabled());
    // Clearing the selection leaves Qt's current row in place, so the -1 expected below shows that
    // ItemIndex follows the selection and not the current row.
    form.ListBox->clearSelection();
    EXPECT_EQ(form.ItemIndex(), -1);
    EXPECT_EQ(form.SimpleText(), Fixture("dialog_beta")) << "no selection leaves the text";
    EXPECT_FALSE(form.RemoveButton->isEnabled());
}

// --- Up and down ------------------------------------------------------------------

TEST_F(CommandTest, UpAndDownWithGroupsInterleaved) {
    // The groups alternate in the registry, so a neighbour in the list is not a neighbour in the
    // registry.
    Load("dialog_alpha", "A"); // A1
    Load("dialog_beta", "B");  // B1
    Load("dialog_gamma", "A"); // A2
    Load("dialog_delta", "B"); // B2
    auto& form = Open({"A", "B"});
    ASSERT_EQ(ItemTexts(form), (Names{"Alpha module", "Gamma module"}));
    ASSERT_EQ(form.ItemIndex(), 0);

    SpoilClientIDs();
    Click(form.DownButton);
    EXPECT_EQ(ItemTexts(form), (Names{"Gamma module", "Alpha module"}));
    // Alpha moved from the front to just behind gamma, its neighbour in the list. Beta and delta
    // belong to the other group and keep their order.
    EXPECT_EQ(PackageNames(), (Names{"dialog_beta", "dialog_gamma", "dialog_alpha", "dialog_delta"}));
    EXPECT_EQ(form.ItemIndex(), 1);
    EXPECT_TRUE(ClientIDsAdjusted());
    EXPECT_TRUE(form.UpButton->isEnabled());
    EXPECT_FALSE(form.DownButton->isEnabled());

    // Spoiled anew, since the first click has already put the IDs right.
    SpoilClientIDs();
    Click(form.UpButton);
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Gamma module"}));
    // Up places alpha directly before gamma, which restores the list but not the registry: it
    // began as alpha, beta, gamma, delta and now has beta in front.
    EXPECT_EQ(PackageNames(), (Names{"dialog_beta", "dialog_alpha", "dialog_gamma", "dialog_delta"}));
    EXPECT_EQ(form.ItemIndex(), 0);
    EXPECT_TRUE(ClientIDsAdjusted());
}

TEST_F(CommandTest, MovesAreOnePlaceWhenTheGroupHoldsEveryPackage) {
    for (const char* name : {"dialog_alpha", "dialog_beta", "dialog_gamma"})
        Load(name, "A");
    auto& form = Open({"A"});
    // Beta is selected and stays selected while it moves: Up takes it from place 1 to 0, and the
    // two Downs take it to 1 and then to 2. A selection that stayed on the row would move a
    // different package each time.
    SelectItem(1);
    form.UpButtonClick();
    EXPECT_EQ(PackageNames(), (Names{"dialog_beta", "dialog_alpha", "dialog_gamma"}));
    form.DownButtonClick();
    form.DownButtonClick();
    EXPECT_EQ(PackageNames(), (Names{"dialog_alpha", "dialog_gamma", "dialog_beta"}));
    EXPECT_EQ(form.ItemIndex(), 2);
}

struct NoMoveCase {
    const char* Name;
    int Select; ///< -1: none (the packages came through Add)
    bool Up;
};

class NoMoveTest : public CommandTest, public ::testing::WithParamInterface<NoMoveCase> {};

// Calls the handlers directly, since the buttons for the first and last item are disabled and
// would ignore a click. Without a selection the Down button is enabled, so there the handler
// itself has to do nothing.
TEST_P(NoMoveTest, ChangesNothing) {
    const NoMoveCase& c = GetParam();
    // The group opens empty and is filled through Add, because opening a filled group would select
    // its first item and the rows with -1 could not be set up.
    auto& form = Open({"A"});
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha"), Fixture("dialog_beta"), Fixture("dialog_gamma")});
    form.AddButtonClick();
    if (c.Select >= 0)
        SelectItem(c.Select);
    const Names items = ItemTexts(form);
    const Names packages = PackageNames();
    if (c.Up)
        form.UpButtonClick();
    else
        form.DownButtonClick();
    EXPECT_EQ(ItemTexts(form), items);
    EXPECT_EQ(PackageNames(), packages);
    EXPECT_EQ(form.ItemIndex(), c.Select);
}

INSTANTIATE_TEST_SUITE_P(Dialog, NoMoveTest,
                         ::testing::Values(NoMoveCase{"UpFirst", 0, true},
                                           NoMoveCase{"UpNoSelection", -1, true},
                                           NoMoveCase{"DownLast", 2, false},
                                           NoMoveCase{"DownNoSelection", -1, false}),
                         TavikTest::CaseName());

// --- Add --------------------------------------------------------------------------

TEST_F(CommandTest, AddLoadsSeveralFilesInTheirOrderIntoTheCurrentGroup) {
    Load("dialog_beta", "A");
    // Has to be set before Open, where the form takes over the server's settings and shows itself
    // with this folder.
    Server->PackagePath = "/opened/here/";
    auto& form = Open({"A", "B"});
    std::vector<std::string> groupsWhileLoading;
    // Records the group at the moment of the event. The record still says "Packages" there, and
    // the loop further down finds "A" once the command is done, so a host's handler cannot rely on
    // the final group.
    Server->OnPackageLoaded = [&](TObject* sender, PPackageRec record) {
        EXPECT_EQ(sender, Server);
        groupsWhileLoading.push_back(record->Group);
    };
    const std::string folder = ExtractFilePath(Fixture("dialog_alpha"));
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha"), Fixture("dialog_gamma"), Fixture("dialog_delta")});
    Click(form.AddButton);

    EXPECT_EQ(Boxes.Texts("OpenFiles"), (Names{"/opened/here/"}));
    EXPECT_EQ(Boxes.LastOpenRequest.Filter, "Package Library|*.bpl");
    EXPECT_TRUE(Boxes.LastOpenRequest.AllowMultiSelect);
    EXPECT_EQ(ItemTexts(form), (Names{"Beta module", "Alpha module", "Gamma module", "Delta module"}));
    EXPECT_EQ(form.ItemIndex(), 0) << "the selection does not change";
    EXPECT_EQ(PackageNames(), (Names{"dialog_beta", "dialog_alpha", "dialog_gamma", "dialog_delta"}));
    EXPECT_EQ(groupsWhileLoading, (Names{"Packages", "Packages", "Packages"}));
    // Starts at 1 because record 0 is beta, which was loaded into "A" directly and not through
    // Add.
    for (int i = 1; i < Packages->Count(); ++i)
        EXPECT_EQ(Packages->Items<TPackageRec>(i)->Group, "A");
    EXPECT_EQ(form.PackagePath(), folder);
    // Beta was the last item before the command; with three items behind it, Down has to become
    // available.
    EXPECT_TRUE(form.DownButton->isEnabled());

    // The file dialog opens where it opened at showing, until the form shows again.
    Click(form.AddButton);
    EXPECT_EQ(Boxes.Texts("OpenFiles"), (Names{"/opened/here/", "/opened/here/"}));
    // Showing the form again is what makes it take over the folder of the files added last.
    form.hide();
    form.show();
    Click(form.AddButton);
    EXPECT_EQ(Boxes.Texts("OpenFiles").back(), folder);
}

TEST_F(CommandTest, AddToAnEmptyGroupListsWithoutSelecting) {
    auto& form = Open({"A"});
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha"), Fixture("dialog_beta")});
    Click(form.AddButton);
    // Add never selects, so a group that was empty has items but no selection afterwards, a state
    // that opening a filled group does not produce.
    EXPECT_EQ(form.ItemIndex(), -1);
    EXPECT_EQ(form.SimpleText(), "");
    form.DownButtonClick();
    EXPECT_EQ(PackageNames(), (Names{"dialog_alpha", "dialog_beta"}))
        << "Down does nothing without a selection";
}

struct AddFailureCase {
    const char* Name;
    Names Files;  ///< fixture names; "broken" is a text file named broken.bpl
    Names Loaded; ///< the registry afterwards
    // Text that the reported error has to contain. The word "duplicate" is a marker: that message
    // includes the fixture's full path and is put together in the test.
    const char* Message;
};

class AddFailureTest : public CommandTest, public ::testing::WithParamInterface<AddFailureCase> {};

// A failing file ends the whole command. With alpha, beta and gamma chosen, alpha stays loaded,
// beta is refused and gamma is not tried.
TEST_P(AddFailureTest, EndsTheCommandAndReportsTheError) {
    const AddFailureCase& c = GetParam();
    const TavikTest::TTempFolder temp;
    const std::string broken = temp.Write("broken.bpl", "not a package\n");
    // Beta sits in the other group, so it is refused although the current tab does not list it.
    Load("dialog_beta", "B");
    auto& form = Open({"A", "B"});
    std::vector<std::string> files;
    for (const auto& name : c.Files)
        files.push_back(name == "broken" ? broken : Fixture(name));
    Boxes.FileAnswers.push_back(files);
    // Establishes the state that the check after the click compares with.
    ASSERT_FALSE(form.DownButton->isEnabled());

    Click(form.AddButton); // the error must not leave Qt's event handling

    EXPECT_EQ(PackageNames(), c.Loaded);
    // The current group should list what was loaded except beta, which belongs to "B". The
    // packages that came before the failing file stay listed.
    Names listed;
    for (const auto& name : c.Loaded)
        if (name != "dialog_beta")
            listed.push_back(Caption(name));
    EXPECT_EQ(ItemTexts(form), listed);
    const Names errors = Boxes.Texts("ShowException");
    // One box for the command as a whole, not one for each file that was left out.
    ASSERT_EQ(errors.size(), 1u);
    const std::string expected =
        std::string(c.Message) == "duplicate"
            ? "Package already loaded:\r  " + Fixture("dialog_beta") + "\r  Beta module"
            : c.Message;
    // Searched for rather than compared, so the message may have more text around the expected
    // part.
    EXPECT_NE(errors[0].find(expected), std::string::npos) << errors[0];
    // With alpha listed and nothing selected, an update would enable Down, as the row
    // OneAddedWithoutSelection shows. Seeing it disabled means the error left the command before
    // that step.
    EXPECT_FALSE(form.DownButton->isEnabled()) << "the states are not updated";
    // The folder is remembered although the command failed, and it comes from the first file
    // chosen, whichever file caused the error.
    EXPECT_EQ(form.PackagePath(), ExtractFilePath(files.front()));
}

INSTANTIATE_TEST_SUITE_P(Dialog, AddFailureTest,
                         ::testing::Values(AddFailureCase{"AlreadyLoaded",
                                                          {"dialog_alpha", "dialog_beta", "dialog_gamma"},
                                                          {"dialog_beta", "dialog_alpha"},
                                                          "duplicate"},
                                           AddFailureCase{"NotAPackage",
                                                          {"dialog_alpha", "broken", "dialog_gamma"},
                                                          {"dialog_beta", "dialog_alpha"},
                                                          "broken.bpl"},
                                           AddFailureCase{"StartUpFails",
                                                          {"dialog_initfails", "dialog_alpha"},
                                                          {"dialog_beta"},
                                                          "dialog_initfails refuses to start"}),
                         TavikTest::CaseName());

// The counterpart to the click tests: the handler lets the error through to its caller, and only
// the path through the button turns it into a box.
TEST_F(CommandTest, AddRaisesWhenCalledDirectly) {
    Load("dialog_alpha", "A");
    auto& form = Open({"A"});
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha")});
    EXPECT_THROW(form.AddButtonClick(), EPackageLoadError);
}

struct AddWithoutTabCase {
    const char* Name;
    bool NameGiven;
};

class AddWithoutTabTest : public CommandTest, public ::testing::WithParamInterface<AddWithoutTabCase> {};

TEST_P(AddWithoutTabTest, AsksForAGroupFirst) {
    auto& form = Open({});
    // The same name is supplied in both rows, so only the confirmation flag can make the
    // difference.
    Boxes.InputAnswers.push_back({GetParam().NameGiven, "Tools"});
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha")});
    Click(form.AddButton);
    EXPECT_EQ(Boxes.Texts("InputQuery"), (Names{"Add Group|New Group:|"}));
    if (GetParam().NameGiven) {
        EXPECT_EQ(form.Tabs(), (Names{"Tools"}));
        EXPECT_EQ(ItemTexts(form), (Names{"Alpha module"}));
        // The name typed into the box becomes both the tab and the group of the package that is
        // loaded next.
        ASSERT_EQ(Packages->Count(), 1);
        EXPECT_EQ(Packages->Items<TPackageRec>(0)->Group, "Tools");
    } else {
        EXPECT_TRUE(Boxes.Texts("OpenFiles").empty()) << "no file is asked for without a group";
        EXPECT_EQ(form.TabCount(), 0);
        EXPECT_EQ(Packages->Count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, AddWithoutTabTest,
                         ::testing::Values(AddWithoutTabCase{"GroupNamed", true},
                                           AddWithoutTabCase{"Cancelled", false}),
                         TavikTest::CaseName());

// --- Remove -----------------------------------------------------------------------

struct RemoveCase {
    const char* Name;
    int Count;
    int Select;
    Names Left;   ///< packages of the group afterwards
    int Selected; ///< ItemIndex afterwards
    // Fixture whose file name the status text shows afterwards; empty when the text is expected to
    // be empty.
    const char* Status;
};

class RemoveTest : public CommandTest, public ::testing::WithParamInterface<RemoveCase> {};

// The selection keeps its index when another item moves up into it and falls back by one at the
// end of the list. Removing item 1 of three selects gamma, now at 1; removing item 2 selects beta
// at 1; removing the only item leaves -1.
TEST_P(RemoveTest, UnloadsAndSelectsTheItemThatTookItsPlace) {
    const RemoveCase& c = GetParam();
    // Loaded first and into another group, it takes registry place 0 and has to survive each
    // removal. It comes from the end of the pool, which the rows with at most three packages do
    // not reach.
    Load("dialog_epsilon", "Other");
    auto& form = OpenGroups({c.Count});
    SelectItem(c.Select);
    Click(form.RemoveButton);
    Names left = c.Left;
    left.insert(left.begin(), "dialog_epsilon");
    EXPECT_EQ(PackageNames(), left);
    Names captions;
    // Begins at 1 to pass over epsilon, which is in the registry but not in this group's list.
    for (std::size_t i = 1; i < left.size(); ++i)
        captions.push_back(Caption(left[i]));
    EXPECT_EQ(ItemTexts(form), captions);
    EXPECT_EQ(form.ItemIndex(), c.Selected);
    // The empty case is handled apart because Fixture("") would still give a path, the folder
    // followed by "/.bpl".
    EXPECT_EQ(form.SimpleText(), std::string(c.Status).empty() ? "" : Fixture(c.Status));
    EXPECT_EQ(form.RemoveButton->isEnabled(), c.Selected >= 0);
    // Also holds for the emptied list: -1 < -1 is false, and Down is disabled.
    EXPECT_EQ(form.DownButton->isEnabled(), c.Selected < form.ItemCount() - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, RemoveTest,
    ::testing::Values(RemoveCase{"Middle", 3, 1, {"dialog_alpha", "dialog_gamma"}, 1, "dialog_gamma"},
                      RemoveCase{"Last", 3, 2, {"dialog_alpha", "dialog_beta"}, 1, "dialog_beta"},
                      RemoveCase{"First", 3, 0, {"dialog_beta", "dialog_gamma"}, 0, "dialog_beta"},
                      RemoveCase{"Only", 1, 0, {}, -1, ""}),
    TavikTest::CaseName());

TEST_F(CommandTest, RemoveWithoutSelectionDoesNothing) {
    auto& form = Open({"A"});
    Boxes.FileAnswers.push_back({Fixture("dialog_alpha")});
    // Adding leaves the item unselected, which is the state this test needs.
    form.AddButtonClick();
    form.RemoveButtonClick();
    EXPECT_EQ(PackageNames(), (Names{"dialog_alpha"}));
    EXPECT_EQ(form.ItemCount(), 1);
}

TEST_F(CommandTest, AFailedUnloadKeepsTheItemWhileThePackageStays) {
    Load("dialog_alpha", "A");
    Load("dialog_beta", "A");
    auto& form = Open({"A"});
    // This event comes before the unload, so throwing from it stops the package from going at all,
    // and list and registry both stay as they were.
    Server->OnPackageUnLoad = [](TObject*, PPackageRec) { throw Exception("the host refuses"); };
    Click(form.RemoveButton);
    EXPECT_EQ(PackageNames(), (Names{"dialog_alpha", "dialog_beta"}));
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Beta module"}));
    EXPECT_EQ(Boxes.Texts("ShowException"), (Names{"the host refuses"}));
    // Cleared before TearDown deletes the server, so that no later unload runs into the exception.
    Server->OnPackageUnLoad = nullptr;
}

TEST_F(CommandTest, AnUnloadThatFailsAfterThePackageWentTakesItsItemAlong) {
    Load("dialog_alpha", "A");
    Load("dialog_beta", "A");
    auto& form = Open({"A"});
    // This event comes after the package has left the registry. The exception is still reported,
    // but the item has to go too, or the list would refer to a record that no longer exists.
    Server->OnPackageUnLoaded = [](TObject*, PPackageRec) { throw Exception("too late to refuse"); };
    Click(form.RemoveButton);
    Server->OnPackageUnLoaded = nullptr;
    EXPECT_EQ(PackageNames(), (Names{"dialog_beta"}));
    EXPECT_EQ(ItemTexts(form), (Names{"Beta module"}));
    EXPECT_EQ(Boxes.Texts("ShowException"), (Names{"too late to refuse"}));
    // Selecting the remaining item shows that the list and the records behind it still match after
    // the error.
    SelectItem(0);
    EXPECT_EQ(form.SimpleText(), Fixture("dialog_beta"));
}

// --- Group commands -----------------------------------------------------------------

TEST_F(CommandTest, AddGroupAppendsACurrentTab) {
    Load("dialog_alpha", "A");
    auto& form = Open({"A", "B"});
    // Used up in this order by the three triggers below: a name, a cancelled box whose text must
    // not be used, and a confirmed empty name.
    Boxes.InputAnswers = {{true, "New"}, {false, "ignored"}, {true, ""}};
    form.mAdd->trigger();
    EXPECT_EQ(Boxes.Texts("InputQuery"), (Names{"Add Group|New Group:|"}));
    EXPECT_EQ(form.Tabs(), (Names{"A", "B", "New"}));
    EXPECT_EQ(form.TabIndex(), 2);
    // Adding a group clears the status text that alpha had set, unlike picking an existing empty
    // tab.
    EXPECT_EQ(form.SimpleText(), "");
    EXPECT_EQ(form.ItemCount(), 0);
    // Tab 2 of three can move left only, and the empty list leaves the three item commands
    // disabled.
    EXPECT_EQ(Enabled(form), (Flags{true, true, true, false, false, false, false}));
    form.mAdd->trigger();
    EXPECT_EQ(form.TabCount(), 3) << "cancelled";
    form.mAdd->trigger();
    EXPECT_EQ(form.Tabs(), (Names{"A", "B", "New", ""})) << "any name is taken";
}

struct DeleteCase {
    const char* Name;
    std::vector<int> Counts;
    int Tab;
    int Answer;
    // Whether the confirmation has to appear; an empty group is deleted without one.
    bool Asked;
    Names TabsAfter;
    // Tab index expected afterwards, -1 when no tab is left.
    int CurrentAfter;
};

class DeleteGroupTest : public CommandTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteGroupTest, UnloadsTheGroupAndDeletesItsTab) {
    const DeleteCase& c = GetParam();
    auto& form = OpenGroups(c.Counts);
    PickTab(c.Tab);
    const std::string statusBefore = form.SimpleText();
    // Collected before the command, because the records are gone once their packages are unloaded.
    const Names groupPackages = [&] {
        Names names;
        for (int i = 0; i < form.ItemCount(); ++i)
            names.push_back(DialogTest::Stem(form.ItemRecord(i)->FileName));
        return names;
    }();
    const Names before = PackageNames();
    // Queued in every row, even where no box is expected. The row for the empty group queues mrNo
    // and still expects the tab to go, so an unwanted question would show in the result too.
    Boxes.MessageAnswers.push_back(c.Answer);
    SpoilClientIDs();
    form.mDelete->trigger();

    EXPECT_EQ(Boxes.Texts("MessageDlg"),
              c.Asked ? Names{"Do you really want to delete this group\r\nand all of it's modules ?"}
                      : Names{});
    EXPECT_EQ(form.Tabs(), c.TabsAfter);
    EXPECT_EQ(form.TabIndex(), c.CurrentAfter);
    // Read from the table: fewer tabs than groups at the start means the row expects a deletion.
    const bool deleted = c.TabsAfter.size() < c.Counts.size();
    // The registry should keep its order and lose just the packages of the deleted group, or
    // nothing when the answer was No.
    Names expected;
    for (const auto& name : before)
        if (!deleted || std::find(groupPackages.begin(), groupPackages.end(), name) == groupPackages.end())
            expected.push_back(name);
    EXPECT_EQ(PackageNames(), expected);
    if (deleted) {
        EXPECT_TRUE(ClientIDsAdjusted());
        if (c.CurrentAfter < 0) {
            EXPECT_EQ(form.ItemCount(), 0);
            // Deleting the last tab empties the list but leaves the status text as it was.
            EXPECT_EQ(form.SimpleText(), statusBefore);
            EXPECT_FALSE(form.mDelete->isEnabled());
        } else {
            // Translates the new tab index back into the old one: tabs at or behind the deleted
            // one have moved down by one. With tab 1 of {2, 1, 0} deleted, current tab 1 was tab 2
            // and has 0 packages; with tab 2 deleted, current tab 1 was tab 1 already and has 1.
            EXPECT_EQ(form.ItemCount(),
                      c.Counts[static_cast<std::size_t>(c.CurrentAfter) + (c.CurrentAfter >= c.Tab ? 1 : 0)]);
        }
    }
}

// Of the three answers only mrNo keeps the group; mrCancel deletes it as mrYes does. The tab that
// moves into the freed place becomes current, or the one before it when the last tab was deleted.
INSTANTIATE_TEST_SUITE_P(
    Dialog, DeleteGroupTest,
    ::testing::Values(DeleteCase{"WithPackagesYes", {2, 1, 0}, 0, mrYes, true, {"G1", "G2"}, 0},
                      DeleteCase{"WithPackagesNo", {2, 1, 0}, 0, mrNo, true, {"G0", "G1", "G2"}, 0},
                      DeleteCase{"BoxClosedOtherwise", {2, 1, 0}, 0, mrCancel, true, {"G1", "G2"}, 0},
                      DeleteCase{"EmptyGroupIsNotAsked", {2, 1, 0}, 2, mrNo, false, {"G0", "G1"}, 1},
                      DeleteCase{"MiddleTab", {2, 1, 0}, 1, mrYes, true, {"G0", "G2"}, 1},
                      DeleteCase{"OnlyTab", {1}, 0, mrYes, true, {}, -1}),
    TavikTest::CaseName());

TEST_F(CommandTest, AFailedUnloadEndsTheGroupDeletionHalfWay) {
    auto& form = OpenGroups({3});
    // Refuses the middle package only, so that the result shows from which end the group is
    // unloaded. Gamma goes, beta throws and alpha is not reached; from the front, alpha would be
    // missing instead.
    Server->OnPackageUnLoad = [](TObject*, PPackageRec record) {
        if (DialogTest::Stem(record->FileName) == "dialog_beta")
            throw Exception("beta stays");
    };
    Boxes.MessageAnswers.push_back(mrYes);
    form.mDelete->trigger();
    Server->OnPackageUnLoad = nullptr;
    EXPECT_EQ(Boxes.Texts("ShowException"), (Names{"beta stays"}));
    EXPECT_EQ(PackageNames(), (Names{"dialog_alpha", "dialog_beta"})) << "the last item went first";
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Beta module"}));
    // The tab stays because it is deleted only after all its packages are gone.
    EXPECT_EQ(form.Tabs(), (Names{"G0"}));
}

struct MoveTabCase {
    const char* Name;
    int Tab;
    bool Left;
    Names TabsAfter;
    int CurrentAfter;
};

class MoveTabTest : public CommandTest, public ::testing::WithParamInterface<MoveTabCase> {};

// Calls the handlers directly, because at either end the menu action is disabled and triggering it
// would not reach the handler.
TEST_P(MoveTabTest, MovesTheCurrentTabOnly) {
    const MoveTabCase& c = GetParam();
    auto& form = OpenGroups({1, 1, 1});
    PickTab(c.Tab);
    const Names items = ItemTexts(form);
    const Names packages = PackageNames();
    SpoilClientIDs();
    if (c.Left)
        form.mLeftClick();
    else
        form.mRightClick();
    EXPECT_EQ(form.Tabs(), c.TabsAfter);
    EXPECT_EQ(form.TabIndex(), c.CurrentAfter);
    EXPECT_EQ(ItemTexts(form), items) << "the same group stays current";
    // Only the order of the tabs changes. The registry is not sorted by group, so moving a tab
    // leaves it alone.
    EXPECT_EQ(PackageNames(), packages) << "the registry keeps its order";
    EXPECT_EQ(form.mLeft->isEnabled(), c.CurrentAfter > 0);
    EXPECT_EQ(form.mRight->isEnabled(), c.CurrentAfter < 2);
    // The rows at the ends move nothing, so the IDs spoiled above are expected to be adjusted only
    // where the order of the tabs changed.
    if (c.TabsAfter != Names{"G0", "G1", "G2"}) {
        EXPECT_TRUE(ClientIDsAdjusted());
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, MoveTabTest,
                         ::testing::Values(MoveTabCase{"MiddleLeft", 1, true, {"G1", "G0", "G2"}, 0},
                                           MoveTabCase{"MiddleRight", 1, false, {"G0", "G2", "G1"}, 2},
                                           MoveTabCase{"FirstLeft", 0, true, {"G0", "G1", "G2"}, 0},
                                           MoveTabCase{"LastRight", 2, false, {"G0", "G1", "G2"}, 2}),
                         TavikTest::CaseName());

TEST_F(CommandTest, MoveTabCommandsRunFromTheMenu) {
    auto& form = OpenGroups({0, 0});
    // mLeft is disabled while the first tab is current, and a disabled action ignores trigger().
    // The second move therefore also shows that the first one updated the enabled states.
    form.mRight->trigger();
    EXPECT_EQ(form.Tabs(), (Names{"G1", "G0"}));
    form.mLeft->trigger();
    EXPECT_EQ(form.Tabs(), (Names{"G0", "G1"}));
}

// --- Rename -------------------------------------------------------------------------

const char* const IniText = "[Tavik ConfigDialog]\n"
                            "Left=0\n"
                            "[Tavik Groups]\n"
                            "A=\n"
                            "B=\n"
                            "[Tavik_A]\n"
                            "/x/dialog_alpha.bpl=Alpha module\n"
                            "[Tavik_B]\n"
                            "/x/dialog_beta.bpl=Beta module\n"
                            "[Host]\n"
                            "Key=Value\n";

struct RenameCase {
    const char* Name;
    bool Confirm;
    const char* NewName;
    // Whether the group's section must be gone from the file, which is the case for each confirmed
    // name, even an unchanged one.
    bool Erased;
};

class RenameTest : public CommandTest, public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameTest, ErasesTheOldSectionAtOnceAndRenamesTheGroup) {
    const RenameCase& c = GetParam();
    const TavikTest::TTempFolder temp;
    const std::string ini = temp.Write("host.ini", IniText);
    Server->SetIniFileName(ini);
    Load("dialog_alpha", "A");
    Load("dialog_beta", "A");
    Load("dialog_gamma", "B");
    auto& form = Open({"A", "B"});
    // Selects the second item, so that the check at the end can tell a kept selection from one
    // that was reset to the first.
    SelectItem(1);
    Boxes.InputAnswers.push_back({c.Confirm, c.NewName});
    form.mRename->trigger();

    EXPECT_EQ(Boxes.Texts("InputQuery"), (Names{"Rename Group|A|A"}));
    const std::string file = temp.Read("host.ini");
    if (c.Erased) {
        // Only [Tavik_A] has gone. The group list still names A and the new name appears nowhere,
        // so the rename itself erases the old section and writes nothing else; the host's own
        // section is untouched.
        EXPECT_EQ(file, "[Tavik ConfigDialog]\nLeft=0\n[Tavik Groups]\nA=\nB=\n"
                        "[Tavik_B]\n/x/dialog_beta.bpl=Beta module\n[Host]\nKey=Value\n");
        EXPECT_EQ(form.Tabs(), (Names{c.NewName, "B"}));
        // The status text is cleared although the item stays selected.
        EXPECT_EQ(form.SimpleText(), "");
        // Both records of the group take the new name, while the one in "B" keeps its own in every
        // row.
        EXPECT_EQ(Packages->Items<TPackageRec>(0)->Group, c.NewName);
        EXPECT_EQ(Packages->Items<TPackageRec>(1)->Group, c.NewName);
    } else {
        EXPECT_EQ(file, IniText);
        EXPECT_EQ(form.Tabs(), (Names{"A", "B"}));
        EXPECT_EQ(form.SimpleText(), Fixture("dialog_beta"));
    }
    EXPECT_EQ(Packages->Items<TPackageRec>(2)->Group, "B");
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Beta module"}));
    EXPECT_EQ(form.ItemIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Dialog, RenameTest,
                         ::testing::Values(RenameCase{"NewName", true, "Renamed", true},
                                           RenameCase{"SameName", true, "A", true},
                                           RenameCase{"EmptyName", true, "", true},
                                           RenameCase{"Cancelled", false, "Renamed", false}),
                         TavikTest::CaseName());

TEST_F(CommandTest, RenameWithoutIniFileNameTouchesNoFile) {
    const TavikTest::TTempFolder temp;
    // The test moves into an empty folder, where a file written under a relative name would show
    // up. The old folder is restored before the checks, so that a failing one does not leave the
    // process there.
    const std::string before = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(temp.Path() + "/"));
    Load("dialog_alpha", "A");
    auto& form = Open({"A"});
    Boxes.InputAnswers.push_back({true, "B"});
    form.mRenameClick();
    SetCurrentDir(before);
    EXPECT_EQ(form.Tabs(), (Names{"B"}));
    EXPECT_TRUE(std::filesystem::is_empty(temp.Path()));
}

TEST_F(CommandTest, AFileErrorEndsTheRenameBeforeTheTabChanges) {
    const TavikTest::TTempFolder temp;
    Server->SetIniFileName(temp.Path() + "/"); // a folder cannot be read as a file
    auto& form = Open({"A"});
    // One answer for each of the two attempts, the direct call and the one through the menu.
    Boxes.InputAnswers = {{true, "B"}, {true, "B"}};
    // The section is erased before the tab is renamed, so an error from the file leaves the group
    // with its old name.
    EXPECT_THROW(form.mRenameClick(), EInOutError);
    EXPECT_EQ(form.Tabs(), (Names{"A"}));
    form.mRename->trigger();
    EXPECT_EQ(form.Tabs(), (Names{"A"}));
    // Exactly one box: the direct call passed its error to the caller, and only the menu's attempt
    // was reported.
    ASSERT_EQ(Boxes.Texts("ShowException").size(), 1u);
}

// Calls the handlers directly, as the menu disables these commands without a tab. Each must return
// before it asks anything, which the empty record of boxes shows.
TEST_F(CommandTest, GroupCommandsWithoutATabDoNothing) {
    auto& form = Open({});
    form.mDeleteClick();
    form.mRenameClick();
    form.mLeftClick();
    form.mRightClick();
    EXPECT_TRUE(Boxes.Boxes.empty());
    EXPECT_EQ(form.TabCount(), 0);
}

} // namespace
