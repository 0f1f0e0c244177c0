// Packages that load on first use in the list: each declared entry is a row at its place, with
// its declarations in the details; Remove takes it out and withdraws its objects, Up and Down
// move it, and its row's menu chooses when it loads from the next start on.

#include "DialogTestSupport.h"

#include <tavik/core/AppObject.h>

#include <QAction>
#include <QListWidget>
#include <QTextBrowser>

using namespace Tavik;
using DialogTest::Fixture;
using DialogTest::FormTest;
using DialogTest::ItemStates;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// @/cfg/host.ini lists, relative to itself, in Tools: a.bpl and b.bpl, which load on first
// use (ondemand_a and ondemand_b), around alpha.bpl, which loads at start.
const char* const Configuration =
    "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n"
    "[Tavik Groups]\nTools=\n"
    "[Tavik_Tools]\n../p/a.bpl=On demand A\n../p/alpha.bpl=Alpha module\n"
    "../p/b.bpl=On demand B\n";

class OnDemandFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Folder.Copy(Fixture("ondemand_a"), "p/a.bpl");
        Folder.Copy(Fixture("dialog_alpha"), "p/alpha.bpl");
        Folder.Copy(Fixture("ondemand_b"), "p/b.bpl");
        Folder.Write("cfg/host.ini", Configuration);
        Start();
    }

    // The host's start: a server that reads the file.
    void Start() {
        Server->SetPathSaveType(stRelativeToIni);
        Server->SetIniFileName(Folder.File("cfg/host.ini"));
        Server->LoadFromIniFile();
        Server->OnAppObjectNotification = [this](TObject*, TAppObject* object, TAppObjectNotification n) {
            if (n == noUnregister)
                Withdrawn.push_back(object->ObjectID());
        };
    }

    // The host again, with a new server that reads the saved file.
    void Restart() {
        Form.reset();
        delete Server;
        Server = new TDynBPLServer(nullptr);
        Start();
    }

    // What the save writes from the group sections on.
    std::string SavedGroups() {
        Form->CopyToServer();
        Server->SaveToIniFile();
        const std::string saved = Folder.Read("cfg/host.ini");
        return saved.substr(std::min(saved.find("[Tavik_Tools]"), saved.size()));
    }

    TavikTest::TTempFolder Folder{"dialog"};
    Names Withdrawn;
};

TEST_F(OnDemandFormTest, ADeclaredEntryIsARowAtItsPlaceWithItsDeclarationsInTheDetails) {
    // The details come from the entry: the file is not read again.
    std::filesystem::remove(Folder.File("p/a.bpl"));
    TDynBPLForm& form = Open({"Tools"});
    EXPECT_EQ(ItemStates(form), (Names{"loads on first use", "loaded", "loads on first use"}));
    ASSERT_NE(form.ItemDeclared(0), nullptr);
    EXPECT_EQ(form.ItemDeclared(0)->FileName, Folder.File("p/a.bpl"));
    EXPECT_EQ(form.ItemRecord(0), nullptr);
    EXPECT_EQ(form.ItemNotLoaded(0), nullptr);
    EXPECT_EQ(form.ItemDeclared(1), nullptr);
    EXPECT_EQ(form.ListBox->item(0)->text().toStdString(), "On demand A");
    // Nothing is loaded to switch off: the row has no check box.
    EXPECT_FALSE(form.ListBox->item(0)->flags().testFlag(Qt::ItemIsUserCheckable));
    SelectItem(0);
    form.ShowDetails(true);
    const std::string details = form.DetailsView->toPlainText().toStdString();
    for (const char* part : {"loads on first use", "DemandA", "DemandA.Count", "A Count", "A Reset", "a.bpl"})
        EXPECT_NE(details.find(part), std::string::npos) << part << " in " << details;
    EXPECT_NE(form.SimpleText().find("loads on first use"), std::string::npos) << form.SimpleText();
}

TEST_F(OnDemandFormTest, RemoveTakesTheEntryOutAndWithdrawsItsObjects) {
    TDynBPLForm& form = Open({"Tools"});
    ASSERT_NE(Server->GetAppObjectByID("a_DemandA_Obj0"), nullptr);
    SelectItem(0);
    form.RemoveButtonClick();
    EXPECT_EQ(Withdrawn, (Names{"a_DemandA_Obj0", "a_DemandA_Obj1"}));
    EXPECT_EQ(Server->GetAppObjectByID("a_DemandA_Obj0"), nullptr);
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loads on first use"}));
    ASSERT_EQ(Server->DeclaredPackages.size(), 1U);
    EXPECT_EQ(Server->DeclaredPackages[0].Position, 1) << "b.bpl moved up one place";
    EXPECT_EQ(SavedGroups(), "[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/b.bpl=On demand B\n");
    EXPECT_TRUE(std::filesystem::exists(Folder.File("p/a.bpl"))) << "the file stays; only the entry goes";
}

TEST_F(OnDemandFormTest, RemoveOfAnEntryOutOfRangeIsRefused) {
    EXPECT_THROW(Server->RemoveDeclaredPackage(2), EListError);
    EXPECT_THROW(Server->RemoveDeclaredPackage(-1), EListError);
    EXPECT_EQ(Server->DeclaredPackages.size(), 2U);
}

struct MoveCase {
    const char* Name;
    int Item;
    bool Up;
    const char* Saved;
};

const MoveCase MoveCases[] = {
    {"LastUp", 2, true,
     "[Tavik_Tools]\n../p/a.bpl=On demand A\n../p/b.bpl=On demand B\n../p/alpha.bpl=Alpha module\n"},
    {"FirstDown", 0, false,
     "[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/a.bpl=On demand A\n../p/b.bpl=On demand B\n"},
    {"LoadedDown", 1, false,
     "[Tavik_Tools]\n../p/a.bpl=On demand A\n../p/b.bpl=On demand B\n../p/alpha.bpl=Alpha module\n"},
};

class OnDemandMoveTest : public OnDemandFormTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(OnDemandMoveTest, UpAndDownMoveADeclaredEntryAndTheSaveKeepsTheOrder) {
    const MoveCase& c = GetParam();
    TDynBPLForm& form = Open({"Tools"});
    SelectItem(c.Item);
    if (c.Up)
        form.UpButtonClick();
    else
        form.DownButtonClick();
    EXPECT_EQ(SavedGroups(), c.Saved);
    // The next start reads the same order, and saves it again so.
    Restart();
    Open({"Tools"});
    EXPECT_EQ(SavedGroups(), c.Saved);
}

INSTANTIATE_TEST_SUITE_P(Moves, OnDemandMoveTest, ::testing::ValuesIn(MoveCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OnDemandFormTest, TheRowsMenuChoosesLoadingAtStartForTheNextStart) {
    TDynBPLForm& form = Open({"Tools"});
    SelectItem(1);
    EXPECT_FALSE(form.mActivation->isVisible()) << "alpha.bpl's records say it loads at start";
    SelectItem(0);
    ASSERT_TRUE(form.mActivation->isVisible());
    EXPECT_EQ(form.mActivation->text().toStdString(), "Load at start");
    EXPECT_FALSE(form.mActivation->toolTip().isEmpty());
    EXPECT_EQ(form.mActivation->statusTip(), form.mActivation->toolTip());
    form.mActivation->trigger();
    EXPECT_EQ(Server->EntryActivation("Tools", Folder.File("p/a.bpl")), paAtStart);
    EXPECT_NE(form.SimpleText().find("next start"), std::string::npos) << form.SimpleText();
    EXPECT_EQ(form.mActivation->text().toStdString(), "Load on first use");
    // Until then it stays declared; the save keeps the choice, and the next start loads it.
    EXPECT_EQ(ItemStates(form)[0], "loads on first use");
    EXPECT_NE(SavedGroups().find("[Tavik Activation_Tools]\n../p/a.bpl=at-start\n"), std::string::npos)
        << Folder.Read("cfg/host.ini");
    Restart();
    EXPECT_EQ(ItemStates(Open({"Tools"})), (Names{"loaded", "loaded", "loads on first use"}));
    // And back.
    SelectItem(0);
    ASSERT_TRUE(Form->mActivation->isVisible());
    EXPECT_EQ(Form->mActivation->text().toStdString(), "Load on first use");
    Form->mActivation->trigger();
    EXPECT_NE(SavedGroups().find("[Tavik Activation_Tools]\n../p/a.bpl=on-demand\n"), std::string::npos)
        << Folder.Read("cfg/host.ini");
}

} // namespace
