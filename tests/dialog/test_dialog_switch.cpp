// The check box of each row switches its package off and on: off unloads it at once and keeps
// it in the configuration, refused while loaded packages need it unless the user lets those go
// too; on loads it back into its place.

#include "DialogTestSupport.h"

#include <QApplication>
#include <QListWidget>

using namespace Tavik;
using DialogTest::FormTest;
using DialogTest::ItemStates;
using DialogTest::ItemTexts;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// The group Tools lists Base.bpl, then Charts.bpl, which requires Base, then Text.bpl, which
// is no package; all in @/p, the file @/host.ini, paths relative to it.
const char* const Configuration =
    "[Tavik Groups]\nTools=\n[Tavik_Tools]\np/Base.bpl=\np/Charts.bpl=\np/Text.bpl=\n";

class SwitchTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Folder.Copy(DialogTest::Fixture("deps_leaf14"), "p/Base.bpl");
        Folder.Copy(DialogTest::Fixture("deps_needs_base"), "p/Charts.bpl");
        Folder.Write("p/Text.bpl", "no package\n");
        Server->SetPathSaveType(stRelativeToIni);
        Server->SetIniFileName(Folder.Write("host.ini", Configuration));
        Server->LoadFromIniFile();
        Boxes.Boxes.clear();
    }

    /// The user clicks the check box of row `index`.
    void Click(TDynBPLForm& form, int index) {
        QListWidgetItem* item = form.ListBox->item(index);
        item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }

    static std::vector<bool> Checks(const TDynBPLForm& form) {
        std::vector<bool> checks;
        for (int i = 0; i < form.ItemCount(); ++i)
            checks.push_back(form.ListBox->item(i)->checkState() == Qt::Checked);
        return checks;
    }

    /// What the next start reads: the file once the form's copies are back in the server.
    std::string Saved() {
        Form->CopyToServer();
        Server->SaveToIniFile();
        return Folder.Read("host.ini");
    }

    TavikTest::TTempFolder Folder{"switch"};
};

TEST_F(SwitchTest, OffUnloadsAndKeepsTheEntryInItsPlaceAndOnLoadsItBack) {
    TDynBPLForm& form = Open({"Tools"});
    ASSERT_EQ(ItemStates(form), (Names{"loaded", "loaded", "not loaded"}));
    EXPECT_EQ(Checks(form), (std::vector<bool>{true, true, true}));

    Click(form, 1); // Charts off: nothing needs it
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "switched off", "not loaded"}));
    EXPECT_EQ(Checks(form), (std::vector<bool>{true, false, true}));
    EXPECT_EQ(Server->GetPackage(Folder.File("p/Charts.bpl")), nullptr) << "unloaded at once";
    EXPECT_EQ(form.ItemIndex(), 1) << "the row stays selected";
    EXPECT_NE(Saved().find("[Tavik Off_Tools]\np/Charts.bpl=switched off\n"), std::string::npos);

    Click(form, 1); // on again: it loads into its place
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loaded", "not loaded"}));
    ASSERT_NE(form.ItemRecord(1), nullptr);
    EXPECT_EQ(form.ItemRecord(1)->FileName, Folder.File("p/Charts.bpl"));
    EXPECT_TRUE(Boxes.Boxes.empty()) << Boxes.Boxes.front().Text;
    EXPECT_EQ(Saved().find("Tavik Off_"), std::string::npos);
}

TEST_F(SwitchTest, OffIsRefusedWhileLoadedPackagesNeedItAndTheUserMayLetThemGoToo) {
    TDynBPLForm& form = Open({"Tools"});
    // Refused, with the reason; the user keeps them.
    Boxes.MessageAnswers.push_back(mrNo);
    Click(form, 0);
    const Names asked = Boxes.Texts("MessageDlg");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Cannot switch off package " + Folder.File("p/Base.bpl")), std::string::npos)
        << asked[0];
    EXPECT_NE(asked[0].find("Charts.bpl"), std::string::npos)
        << "names the package that needs it: " << asked[0];
    EXPECT_NE(asked[0].find("Switch off the packages that need it as well?"), std::string::npos);
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loaded", "not loaded"}));
    EXPECT_EQ(Checks(form), (std::vector<bool>{true, true, true})) << "the box is ticked again";
    EXPECT_EQ(DialogTest::PackageNames(), (Names{"Base", "Charts"}));

    // Asked again, the user lets Charts go first.
    Boxes.MessageAnswers.push_back(mrYes);
    Click(form, 0);
    EXPECT_EQ(ItemStates(form), (Names{"switched off", "switched off", "not loaded"}));
    EXPECT_EQ(DialogTest::PackageNames(), Names{});
    EXPECT_NE(Saved().find("[Tavik Off_Tools]\np/Base.bpl=switched off\np/Charts.bpl=switched off\n"),
              std::string::npos);

    // On again, each loads; Charts finds Base loaded.
    Click(form, 0);
    Click(form, 1);
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loaded", "not loaded"}));
    EXPECT_EQ(DialogTest::PackageNames(), (Names{"Base", "Charts"}));
}

TEST_F(SwitchTest, AnEntryThatIsNotLoadedIsOnlyMarkedAndOnTriesItsLoadAgain) {
    TDynBPLForm& form = Open({"Tools"});
    Click(form, 2);
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loaded", "switched off"}));
    ASSERT_NE(form.ItemNotLoaded(2), nullptr);
    EXPECT_TRUE(form.ItemNotLoaded(2)->SwitchedOff);
    // On tries the load, which fails again: the error goes to the report, the entry stays with it.
    Click(form, 2);
    EXPECT_EQ(ItemStates(form), (Names{"loaded", "loaded", "not loaded"}));
    EXPECT_EQ(Checks(form), (std::vector<bool>{true, true, true}));
    const Names reported = Boxes.Texts("ShowException");
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(Folder.File("p/Text.bpl")), std::string::npos) << reported[0];
    EXPECT_EQ(form.ItemNotLoaded(2)->Reason, reported[0]);
}

TEST_F(SwitchTest, APackageLoadedForARequirementHasNoSwitch) {
    Server->UnloadAllPackages();
    Folder.Write("host.ini", "[Tavik Groups]\nTools=\n[Tavik_Tools]\np/Charts.bpl=\n");
    Server->LoadFromIniFile();
    TDynBPLForm& form = Open({"Tools"});
    ASSERT_EQ(form.ItemCount(), 2);
    for (int i = 0; i < form.ItemCount(); ++i) {
        const bool required = !form.ItemRecord(i)->RequiredBy.empty();
        QListWidgetItem* item = form.ListBox->item(i);
        EXPECT_EQ(item->data(Qt::CheckStateRole).isValid(), !required) << form.ItemRecord(i)->FileName;
        EXPECT_EQ((item->flags() & Qt::ItemIsUserCheckable) != 0, !required) << form.ItemRecord(i)->FileName;
    }
}

} // namespace
