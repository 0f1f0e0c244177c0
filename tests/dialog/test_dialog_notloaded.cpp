// Configured packages that did not load, in the dialog: each is listed in its group and
// place, marked with its reason, can be removed, and the other commands keep it in step;
// what the dialog leaves is what the next save writes.

#include "DialogTestSupport.h"

#include <tavik/platform/base/FileNames.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Tavik;
using DialogTest::Fixture;
using DialogTest::FormTest;
using DialogTest::ItemTexts;
using DialogTest::WhenDialogOpens;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// The host's file @/cfg/host.ini lists, relative to itself, packages in @/p: alpha.bpl and
// beta.bpl load, fails.bpl is a package whose start-up raises, text.bpl is no package and
// missing.bpl does not exist.
const char* const Head = "[Tavik ConfigDialog]\nLeft=0\nTop=0\nRight=0\nBottom=0\nPackagePath=../p/\n";
const char* const Configuration = "[Tavik Groups]\nTools=\nShare=\n"
                                  "[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/missing.bpl=Reports\n"
                                  "../p/beta.bpl=Beta module\n../p/fails.bpl=\n"
                                  "[Tavik_Share]\n../p/text.bpl=\n";

class NotLoadedFormTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Folder.Copy(Fixture("dialog_alpha"), "p/alpha.bpl");
        Folder.Copy(Fixture("dialog_beta"), "p/beta.bpl");
        Folder.Copy(Fixture("dialog_initfails"), "p/fails.bpl");
        Folder.Write("p/text.bpl", "This is no package.\n");
        Ini = Folder.Write("cfg/host.ini", std::string(Head) + Configuration);
        Server->SetPathSaveType(stRelativeToIni);
        Server->SetIniFileName(Ini);
        Server->LoadFromIniFile();
        Boxes.Boxes.clear();
    }

    /// Opens the form over the groups the file gave.
    TDynBPLForm& OpenAsRead() { return Open(Server->Groups.ToVector()); }

    /// The groups and their packages that the next save writes: the file from "[Tavik Groups]"
    /// on (the dialog's bounds come before).
    std::string SavedGroups() {
        Server->SaveToIniFile();
        const std::string saved = Folder.Read("cfg/host.ini");
        return saved.substr(std::min(saved.find("[Tavik Groups]"), saved.size()));
    }

    /// The same after the form closed: its copies went back into the server.
    std::string SavedAfterClose() {
        Form->CopyToServer();
        Form.reset();
        return SavedGroups();
    }

    TavikTest::TTempFolder Folder{"dialog"};
    std::string Ini;
};

TEST_F(NotLoadedFormTest, ListsEachEntryInItsPlaceMarkedWithItsReason) {
    TDynBPLForm& form = OpenAsRead();
    const std::string missing = Folder.File("p/missing.bpl");
    const std::string missingReason = Server->NotLoadedPackages.at(0).Reason;
    EXPECT_NE(missingReason.find(missing), std::string::npos) << missingReason;
    const std::string failsReason = Server->NotLoadedPackages.at(1).Reason;
    EXPECT_NE(failsReason.find("dialog_initfails refuses to start"), std::string::npos) << failsReason;
    // The texts are the captions alone; the state is drawn beside them.
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Reports", "Beta module", Folder.File("p/fails.bpl")}));
    EXPECT_EQ(DialogTest::ItemStates(form), (Names{"loaded", "not loaded", "loaded", "not loaded"}));
    for (int item : {1, 3}) {
        ASSERT_NE(form.ItemNotLoaded(item), nullptr);
        EXPECT_EQ(form.ItemRecord(item), nullptr);
        EXPECT_NE(form.ListBox->item(item)->toolTip().toStdString().find(form.ItemNotLoaded(item)->Reason),
                  std::string::npos);
        EXPECT_NE(form.ListBox->item(item)->foreground(), form.ListBox->item(0)->foreground())
            << "an entry that is not loaded looks apart";
    }
    EXPECT_EQ(form.ItemNotLoaded(0), nullptr);

    SelectItem(1);
    EXPECT_EQ(form.SimpleText(), missing + " is not loaded: " + missingReason);
    EXPECT_TRUE(form.RemoveButton->isEnabled());
    EXPECT_TRUE(form.UpButton->isEnabled());

    PickTab(1);
    ASSERT_EQ(form.ItemCount(), 1);
    EXPECT_EQ(DialogTest::ItemStates(form), Names{"not loaded"});
    EXPECT_NE(form.SimpleText().find(Folder.File("p/text.bpl") + " is not loaded: "), std::string::npos)
        << "the first item is selected and shown";

    // Looking changes nothing: the save writes what was read.
    EXPECT_EQ(SavedAfterClose(), Configuration);
}

// The header over the list and the buttons' tool tips say what Remove, Up and Down do to the
// row selected: a loaded package is unloaded and moves in the load order, an entry that is not
// loaded leaves the configuration and moves among its group's entries.
TEST_F(NotLoadedFormTest, TheHeaderSaysWhatTheButtonsDoToTheSelectedRow) {
    TDynBPLForm& form = OpenAsRead();
    const struct {
        int Item;
        const char* Header;
        const char* Remove;
        const char* Up;
    } cases[] = {
        {0, "Remove unloads it, Up and Down change the load order",
         "Unloads the selected package and takes it out of the configuration",
         "Moves the selected package up: it loads earlier"},
        {1, "Remove drops the entry, Up and Down move it in its group",
         "Takes the selected entry out of the configuration",
         "Moves the selected entry up among the group's entries"},
        {2, "Remove unloads it, Up and Down change the load order",
         "Unloads the selected package and takes it out of the configuration",
         "Moves the selected package up: it loads earlier"},
        {3, "Remove drops the entry, Up and Down move it in its group",
         "Takes the selected entry out of the configuration",
         "Moves the selected entry up among the group's entries"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Item);
        SelectItem(c.Item);
        EXPECT_EQ(form.ListHeader->text().toStdString(), c.Header);
        EXPECT_EQ(form.ListHeader->toolTip(), form.ListHeader->text()) << "the whole text a hover away";
        EXPECT_EQ(form.RemoveButton->toolTip().toStdString(), c.Remove);
        EXPECT_EQ(form.UpButton->toolTip().toStdString(), c.Up);
    }
}

// The commands, then what the save writes: each case runs its commands on the open form.
class NotLoadedCommandTest;

struct CommandCase {
    const char* Name;
    std::function<void(NotLoadedCommandTest&, TDynBPLForm&)> Commands;
    const char* Saved; // the groups and their packages, as SavedGroups gives them
};

class NotLoadedCommandTest : public NotLoadedFormTest, public ::testing::WithParamInterface<CommandCase> {
public:
    using NotLoadedFormTest::Boxes;
    using NotLoadedFormTest::Folder;
    using NotLoadedFormTest::PickTab;
    using NotLoadedFormTest::SelectItem;
};

const CommandCase CommandCases[] = {
    {"RemoveDropsTheEntry",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.SelectItem(1);
         QTest::mouseClick(form.RemoveButton, Qt::LeftButton);
         EXPECT_EQ(form.ItemIndex(), 1) << "the next item takes its place";
         EXPECT_EQ(form.ItemCount(), 3);
     },
     "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/beta.bpl=Beta module\n"
     "../p/fails.bpl=\n[Tavik_Share]\n../p/text.bpl=\n"},
    {"RemoveALoadedOneKeepsThePlaces",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.SelectItem(0);
         QTest::mouseClick(form.RemoveButton, Qt::LeftButton);
     },
     "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/missing.bpl=Reports\n../p/beta.bpl=Beta module\n"
     "../p/fails.bpl=\n[Tavik_Share]\n../p/text.bpl=\n"},
    {"UpAndDownPastAndWithEntriesNotLoaded",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.SelectItem(2); // beta moves above the missing entry
         QTest::mouseClick(form.UpButton, Qt::LeftButton);
         test.SelectItem(3); // the failing entry moves up, above the missing one
         QTest::mouseClick(form.UpButton, Qt::LeftButton);
         test.SelectItem(0); // alpha moves down, past beta
         QTest::mouseClick(form.DownButton, Qt::LeftButton);
     },
     "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/beta.bpl=Beta module\n../p/alpha.bpl=Alpha module\n"
     "../p/fails.bpl=\n../p/missing.bpl=Reports\n[Tavik_Share]\n../p/text.bpl=\n"},
    {"RenameTakesTheEntriesAlong",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.Boxes.InputAnswers.push_back({true, "Renamed"});
         form.mRename->trigger();
         test.PickTab(1);
         test.PickTab(0);
         EXPECT_EQ(form.ItemCount(), 4);
     },
     "[Tavik Groups]\nRenamed=\nShare=\n[Tavik_Renamed]\n../p/alpha.bpl=Alpha module\n"
     "../p/missing.bpl=Reports\n../p/beta.bpl=Beta module\n../p/fails.bpl=\n[Tavik_Share]\n../p/text.bpl=\n"},
    {"DeleteGroupDropsItsEntries",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.PickTab(1);
         test.Boxes.MessageAnswers.push_back(mrYes);
         form.mDelete->trigger();
         EXPECT_EQ(form.Tabs(), Names{"Tools"});
         EXPECT_EQ(form.NotLoadedPackages().size(), 2u) << "the entries of Tools stay";
     },
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/missing.bpl=Reports\n"
     "../p/beta.bpl=Beta module\n../p/fails.bpl=\n"},
    {"MovedGroupsTakeTheirEntriesAlong",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         test.PickTab(1);
         form.mLeft->trigger();
         EXPECT_EQ(form.TabIndex(), 0);
         EXPECT_EQ(form.ItemCount(), 1) << "the moved tab still lists its entry";
     },
     "[Tavik Groups]\nShare=\nTools=\n[Tavik_Share]\n../p/text.bpl=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha "
     "module\n"
     "../p/missing.bpl=Reports\n../p/beta.bpl=Beta module\n../p/fails.bpl=\n"},
    // The share is back: adding the file to another group loads it, and its entry goes.
    {"AddingTheFileReplacesItsEntry",
     [](NotLoadedCommandTest& test, TDynBPLForm& form) {
         const std::string missing = test.Folder.Copy(Fixture("dialog_gamma"), "p/missing.bpl");
         test.PickTab(1);
         test.Boxes.FileAnswers.push_back({missing});
         QTest::mouseClick(form.AddButton, Qt::LeftButton);
         EXPECT_EQ(ItemTexts(form).back(), "Gamma module");
         test.PickTab(0);
         EXPECT_EQ(form.ItemCount(), 3);
     },
     "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/beta.bpl=Beta module\n"
     "../p/fails.bpl=\n[Tavik_Share]\n../p/text.bpl=\n../p/missing.bpl=Gamma module\n"},
};

TEST_P(NotLoadedCommandTest, KeepTheEntriesInStepAndTheSaveWritesThem) {
    TDynBPLForm& form = OpenAsRead();
    GetParam().Commands(*this, form);
    EXPECT_EQ(SavedAfterClose(), GetParam().Saved);
}

INSTANTIATE_TEST_SUITE_P(Dialog, NotLoadedCommandTest, ::testing::ValuesIn(CommandCases),
                         TavikTest::CaseName());

// The modal dialog as the host runs it: the entry the user removes is gone from the
// server when the dialog closes, and from the file at the next save.
TEST_F(NotLoadedFormTest, RemoveInTheModalDialogDropsTheEntryFromTheConfiguration) {
    WhenDialogOpens([](TDynBPLForm& form) {
        form.ListBox->setCurrentRow(3);
        QTest::mouseClick(form.RemoveButton, Qt::LeftButton);
    });
    Server->ConfigDialog();
    ASSERT_EQ(Server->NotLoadedPackages.size(), 2u);
    EXPECT_EQ(Server->NotLoadedPackages[0].FileName, Folder.File("p/missing.bpl"));
    EXPECT_EQ(Server->NotLoadedPackages[1].FileName, Folder.File("p/text.bpl"));
    EXPECT_EQ(SavedGroups(), "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n"
                             "../p/missing.bpl=Reports\n../p/beta.bpl=Beta module\n[Tavik_Share]\n"
                             "../p/text.bpl=\n");
}

// A package skipped since the host stopped while loading it: the file marks it in
// "[Tavik Skipped_Tools]"; the dialog lists it as not loaded, and the mark stays in the file until
// the user loads the package again or removes it.
const char* const SkippedConfiguration =
    "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n"
    "../p/beta.bpl=Beta module\n"
    "[Tavik Skipped_Tools]\n../p/beta.bpl=the host stopped while loading it\n";

class SkippedFormTest;

struct SkippedCase {
    const char* Name;
    std::function<void(SkippedFormTest&, TDynBPLForm&)> Commands;
    const char* Saved; // the groups and their packages, as SavedGroups gives them
};

class SkippedFormTest : public NotLoadedFormTest, public ::testing::WithParamInterface<SkippedCase> {
public:
    using NotLoadedFormTest::Boxes;
    using NotLoadedFormTest::Folder;
    using NotLoadedFormTest::SelectItem;

protected:
    void SetUp() override {
        NotLoadedFormTest::SetUp();
        // A new start of the host over the file that marks beta.
        Server->UnloadAllPackages();
        Folder.Write("cfg/host.ini", std::string(Head) + SkippedConfiguration);
        Server->LoadFromIniFile();
    }
};

const SkippedCase SkippedCases[] = {
    {"LookingKeepsTheMark", [](SkippedFormTest&, TDynBPLForm&) {}, SkippedConfiguration},
    {"UpKeepsTheMark",
     [](SkippedFormTest& test, TDynBPLForm& form) {
         test.SelectItem(1);
         QTest::mouseClick(form.UpButton, Qt::LeftButton);
     },
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/beta.bpl=Beta module\n../p/alpha.bpl=Alpha module\n"
     "[Tavik Skipped_Tools]\n../p/beta.bpl=the host stopped while loading it\n"},
    {"AddingTheFileLoadsItAndDropsTheMark",
     [](SkippedFormTest& test, TDynBPLForm& form) {
         test.Boxes.FileAnswers.push_back({test.Folder.File("p/beta.bpl")});
         QTest::mouseClick(form.AddButton, Qt::LeftButton);
         EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Beta module"}));
     },
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n../p/beta.bpl=Beta module\n"},
    {"RemoveDropsTheMark",
     [](SkippedFormTest& test, TDynBPLForm& form) {
         test.SelectItem(1);
         QTest::mouseClick(form.RemoveButton, Qt::LeftButton);
     },
     "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../p/alpha.bpl=Alpha module\n"},
};

TEST_P(SkippedFormTest, ListsItAsNotLoadedAndTheSaveKeepsItsMarkUntilLoaded) {
    EXPECT_TRUE(Boxes.Boxes.empty()) << "the skip was reported at the start that found the crash";
    ASSERT_EQ(Server->NotLoadedPackages.size(), 1u);
    const std::string reason = Server->NotLoadedPackages[0].Reason;
    EXPECT_NE(reason.find("the host stopped while loading it"), std::string::npos) << reason;
    TDynBPLForm& form = OpenAsRead();
    EXPECT_EQ(ItemTexts(form), (Names{"Alpha module", "Beta module"}));
    EXPECT_EQ(DialogTest::ItemStates(form), (Names{"loaded", "skipped after a crash"}));
    GetParam().Commands(*this, form);
    EXPECT_EQ(SavedAfterClose(), GetParam().Saved);
}

INSTANTIATE_TEST_SUITE_P(Dialog, SkippedFormTest, ::testing::ValuesIn(SkippedCases), TavikTest::CaseName());

} // namespace
