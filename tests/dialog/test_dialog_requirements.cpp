// Packages that require others, in the dialog: a package loaded for another one's
// requirement is listed in that one's group, marked with the package that pulled it in, and
// cannot be removed while it is needed; removing a package that others need asks first and
// takes them along; Add offers the packages of its folder beside the file dialog.
#include "DialogTestSupport.h"

#include <tavik/dialog/QtDialogs.h>
#include <tavik/platform/base/FileNames.h>

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

using namespace Tavik;
using DialogTest::FormTest;
using DialogTest::ItemTexts;
using DialogTest::WhenModal;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// @/p holds Reports.bpl, which requires Charts>=2.0 and Math; Charts and Math both
// require Base.
class RequirementsFormTest : public FormTest {
protected:
    // Charts and Math are copies of one fixture, so their descriptions are identical and only the
    // file names tell them apart. The fixture's version 2.1.0 satisfies the Charts>=2.0 that
    // Reports asks for.
    void SetUp() override {
        FormTest::SetUp();
        Reports = Folder.Copy(DialogTest::Fixture("deps_reports"), "p/Reports.bpl");
        Folder.Copy(DialogTest::Fixture("deps_needs_base"), "p/Charts.bpl");
        Folder.Copy(DialogTest::Fixture("deps_needs_base"), "p/Math.bpl");
        Base = Folder.Copy(DialogTest::Fixture("deps_leaf14"), "p/Base.bpl");
        // Has the package extension but not the content, so that the offers include an entry that
        // cannot be chosen.
        Folder.Write("p/Text.bpl", "no package\n");
    }
    /// The user adds Reports.bpl to the current group.
    void AddReports(TDynBPLForm& form) {
        // The answer must be queued before the click, because the click asks for the files at
        // once.
        Boxes.FileAnswers.push_back({Reports});
        form.AddButtonClick();
    }
    // Finds a row by its file's stem, since captions are not unique here. Rows without a record
    // are passed over, and -1 means no row matched.
    int ItemOf(const TDynBPLForm& form, const std::string& stem) const {
        for (int i = 0; i < form.ItemCount(); ++i)
            if (form.ItemRecord(i) != nullptr && DialogTest::Stem(form.ItemRecord(i)->FileName) == stem)
                return i;
        return -1;
    }
    TavikTest::TTempFolder Folder;
    std::string Reports;
    std::string Base;
};

// Requirements load before the package that needs them, so the rows run Base, Charts, Math,
// Reports although the user picked Reports alone.
TEST_F(RequirementsFormTest, RequiredPackagesJoinTheGroupMarkedWithWhatPulledThemIn) {
    TDynBPLForm& form = Open({"Tools"});
    AddReports(form);
    // Base is marked with Charts alone: Charts loads first and brings it in, and Math then finds
    // it already there. Reports was chosen by the user, so it has no mark.
    EXPECT_EQ(ItemTexts(form), (Names{"Requirement fixture: version 1.4.0, requires nothing",
                                      "Requirement fixture: version 2.1.0, requires Base",
                                      "Requirement fixture: version 2.1.0, requires Base",
                                      "Requirement fixture: requires Charts>=2.0 and Math"}));
    // What pulled each in is a hover away.
    const char* const pulledBy[] = {"Charts.bpl", "Reports.bpl", "Reports.bpl", nullptr};
    for (int i = 0; i < form.ItemCount(); ++i) {
        const std::string tip = form.ListBox->item(i)->toolTip().toStdString();
        // Checked both ways: a pulled-in row must have the mark, and the chosen one must not.
        EXPECT_EQ(tip.find(" requires it") != std::string::npos, pulledBy[i] != nullptr) << tip;
        if (pulledBy[i] != nullptr) {
            EXPECT_NE(tip.find(std::string("Loaded because ") + pulledBy[i] + " requires it"),
                      std::string::npos)
                << tip;
        }
    }
    for (int i = 0; i < form.ItemCount(); ++i)
        EXPECT_EQ(form.ItemRecord(i)->Group, "Tools");
    // The marks and the list survive a new fill of the list.
    form.FillPackageList();
    EXPECT_EQ(ItemTexts(form).size(), 4u);
}

// A package that came in as a requirement goes when the last package needing it goes, so its own
// Remove stays disabled until then.
TEST_F(RequirementsFormTest, ARequiredPackageOffersNoRemoveWhileItIsNeeded) {
    TDynBPLForm& form = Open({"Tools"});
    AddReports(form);
    for (const char* stem : {"Base", "Charts", "Math"}) {
        SelectItem(ItemOf(form, stem));
        EXPECT_FALSE(form.RemoveButton->isEnabled()) << stem;
    }
    SelectItem(ItemOf(form, "Reports"));
    EXPECT_TRUE(form.RemoveButton->isEnabled());
    // Removing what pulled them in takes them along.
    form.RemoveButtonClick();
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_EQ(DialogTest::PackageNames(), Names{});
    EXPECT_EQ(Boxes.Texts("MessageDlg"), Names{}) << "nothing needs Reports: no question";
}

// Base is added by hand before Reports, which makes it a chosen package: it has no mark and can be
// removed even while others need it, but only after a question.
TEST_F(RequirementsFormTest, RemovingAChosenPackageThatOthersNeedAsksAndTakesThemFirst) {
    TDynBPLForm& form = Open({"Tools"});
    Boxes.FileAnswers.push_back({Base});
    form.AddButtonClick();
    AddReports(form);
    EXPECT_EQ(ItemTexts(form).front(), "Requirement fixture: version 1.4.0, requires nothing")
        << "chosen: no mark";
    SelectItem(ItemOf(form, "Base"));
    ASSERT_TRUE(form.RemoveButton->isEnabled());
    // The names come in reverse load order, which is the order of removal: dependents go before
    // what they need. Reports is named although it needs Base only through Charts and Math.
    const std::string question =
        "Base.bpl is needed by Reports.bpl, Math.bpl, Charts.bpl.\r\nRemove them as well?";
    // One answer is queued for each click: No must change nothing, and the same click repeated
    // with Yes empties the list.
    Boxes.MessageAnswers.push_back(mrNo);
    form.RemoveButtonClick();
    EXPECT_EQ(Boxes.Texts("MessageDlg"), Names{question});
    EXPECT_EQ(form.ItemCount(), 4) << "No keeps everything";
    EXPECT_EQ(DialogTest::PackageNames().size(), 4u);
    Boxes.MessageAnswers.push_back(mrYes);
    form.RemoveButtonClick();
    EXPECT_EQ(form.ItemCount(), 0);
    EXPECT_EQ(DialogTest::PackageNames(), Names{});
    // With no row left to describe, the status text must be cleared too.
    EXPECT_EQ(form.SimpleText(), "");
}

TEST_F(RequirementsFormTest, AddOffersThePackagesOfItsFolderWithVersionsAndDescriptions) {
    Server->PackagePath = Folder.File("p/");
    Server->SetIniFileName(Folder.File("host.ini"));
    TDynBPLForm& form = Open({"Tools"});
    // No file answer is queued, so the recorder cancels; the request it received is still there to
    // inspect.
    form.AddButtonClick(); // the user cancels
    const std::vector<TOpenDialogOffer>& offers = Boxes.LastOpenRequest.Offers;
    // One offer for each file in the folder, sorted by name: Base, Charts, Math, Reports, Text.
    // That is why Reports is at index 3 and Text at index 4.
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(offers[0].FileName, Base);
    EXPECT_EQ(offers[0].Caption, "Base 1.4.0");
    EXPECT_EQ(offers[0].Detail, "Requirement fixture: version 1.4.0, requires nothing");
    EXPECT_TRUE(offers[0].Choosable);
    EXPECT_EQ(offers[3].Caption, "Reports 1.0.0");
    EXPECT_EQ(offers[4].Caption, "Text");
    // A file that is no package is still listed, with the reason in its detail, but it cannot be
    // chosen.
    EXPECT_FALSE(offers[4].Choosable);
    EXPECT_NE(offers[4].Detail.find("not an ELF file"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Folder.File("host.pkgcache"))) << "listed through the server's cache";
}

// Runs the real Qt dialog instead of the recorder, to check that offers are shown and that a
// selected one comes back as the chosen file.
TEST(QtFileDialogOffers, AreListedBesideTheFilesAndChoosingOneOpensIt) {
    const TavikTest::TTempFolder temp;
    const std::string a = temp.Write("a.bpl", "a");
    temp.Write("b.bpl", "b");
    TOpenDialogRequest request;
    request.InitialDir = temp.Path() + "/";
    request.Filter = "Package Library|*.bpl";
    request.AllowMultiSelect = true;
    request.Offers = {{a, "a 1.0.0", "The first", true}, {temp.File("b.bpl"), "b", "not a package", false}};
    Names shown;
    // Must be set up before OpenFiles, which does not return until the dialog is closed; the
    // callback runs while it is open.
    WhenModal("QFileDialog", [&](QWidget& widget) {
        auto* list = widget.findChild<QListWidget*>(QStringLiteral("Offers"));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < list->count(); ++i)
            shown.push_back(list->item(i)->text().toStdString());
        // The second offer is not choosable, so its row must refuse selection.
        EXPECT_FALSE(list->item(1)->flags() & Qt::ItemIsSelectable);
        list->item(0)->setSelected(true);
        static_cast<QDialog&>(widget).accept();
    });
    std::vector<std::string> files;
    EXPECT_TRUE(QtDialogBackend().OpenFiles(request, files));
    EXPECT_EQ(shown, (Names{"a 1.0.0 - The first", "b - not a package"}));
    // Nothing was picked in the file view itself, so the result comes from the selected offer
    // alone.
    EXPECT_EQ(files, Names{a});
}

} // namespace
