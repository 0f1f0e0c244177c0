// The rows of the list: each knows what it stands for, shows its state beside its caption
// as an icon and a word, and keeps the whole story in its tool tip.

#include "DialogTestSupport.h"

#include <tavik/dialog/PackageDetails_p.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QTextBrowser>
#include <QToolButton>

using namespace Tavik;
using DialogTest::FormTest;
using DialogTest::ItemStates;
using DialogTest::ItemTexts;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// One row of each kind, all with the caption "Alpha module", in the group Tools.
struct RowCase {
    const char* Name;
    bool Loaded;      // a loaded package, else an entry of NotLoadedPackages
    bool HostStopped; // for an entry: skipped since the host stopped while loading it
    bool SwitchedOff; // for an entry: switched off by the user
    const char* Reason;
    const char* State;      // the word drawn beside the caption
    const char* ToolTipEnd; // how the tool tip ends
};

const RowCase RowCases[] = {
    {"Loaded", true, false, false, "", "loaded", "Loaded from @alpha"},
    {"NotLoaded", false, false, false, "Cannot read package /p/a.bpl: No such file or directory",
     "not loaded", "/p/a.bpl is not loaded:\nCannot read package /p/a.bpl: No such file or directory"},
    {"Skipped", false, true, false, "the host stopped while loading it", "skipped after a crash",
     "/p/a.bpl is not loaded:\nthe host stopped while loading it"},
    {"SwitchedOff", false, false, true, "switched off", "switched off", "/p/a.bpl is switched off"},
};

class RowTest : public FormTest {
protected:
    TDynBPLForm& OpenRows() {
        for (const RowCase& row : RowCases) {
            if (row.Loaded) {
                Load("dialog_alpha", "Tools");
                continue;
            }
            TNotLoadedPackage entry;
            entry.ConfiguredName = entry.FileName = "/p/a.bpl";
            entry.Group = "Tools";
            entry.Position = static_cast<int>(&row - RowCases);
            entry.Description = "Alpha module";
            entry.Reason = row.Reason;
            entry.HostStopped = row.HostStopped;
            entry.SwitchedOff = row.SwitchedOff;
            Server->NotLoadedPackages.push_back(entry);
        }
        TDynBPLForm& form = Open({"Tools"});
        QApplication::processEvents();
        return form;
    }

    // What the list draws for row `index`, its selection taken off.
    QImage RowImage(TDynBPLForm& form, int index) {
        form.ListBox->clearSelection();
        form.ListBox->setCurrentRow(-1);
        const QRect rect = form.ListBox->visualItemRect(form.ListBox->item(index));
        return form.ListBox->viewport()->grab(rect).toImage();
    }
};

TEST_F(RowTest, EachKindShowsItsStateBesideTheCaptionAndTellsItAllInTheToolTip) {
    TDynBPLForm& form = OpenRows();
    ASSERT_EQ(form.ItemCount(), static_cast<int>(std::size(RowCases)));
    for (int i = 0; i < form.ItemCount(); ++i) {
        const RowCase& row = RowCases[i];
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(form.ListBox->item(i)->text().toStdString(), "Alpha module") << "the caption alone";
        EXPECT_EQ(form.ItemState(i), row.State);
        EXPECT_EQ(form.ItemRecord(i) != nullptr, row.Loaded);
        EXPECT_EQ(form.ItemNotLoaded(i) == nullptr, row.Loaded);
        std::string end = row.ToolTipEnd;
        if (const auto at = end.find("@alpha"); at != std::string::npos)
            end.replace(at, 6, DialogTest::Fixture("dialog_alpha"));
        EXPECT_EQ(form.ListBox->item(i)->toolTip().toStdString(), "Alpha module\n" + end);
        EXPECT_EQ(form.ListBox->item(i)->checkState(), row.SwitchedOff ? Qt::Unchecked : Qt::Checked);
    }
    // The captions are alike: what tells the rows apart on the screen is the state the
    // delegate draws beside them.
    std::vector<QImage> drawn;
    for (int i = 0; i < form.ItemCount(); ++i)
        drawn.push_back(RowImage(form, i));
    for (std::size_t i = 0; i < drawn.size(); ++i)
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_NE(drawn[i], drawn[j]) << RowCases[i].Name << " and " << RowCases[j].Name << " look alike";
}

TEST_F(RowTest, TheStateStaysInSightWhenTheCaptionIsLong) {
    TDynBPLForm& form = OpenRows();
    const QImage shortCaption = RowImage(form, 1);
    form.ListBox->item(1)->setText(QString(200, QLatin1Char('W')));
    QApplication::processEvents();
    const QImage longCaption = RowImage(form, 1);
    ASSERT_EQ(shortCaption.size(), longCaption.size());
    // The right end of the row, where the state is drawn, is the same whatever the caption.
    const int width = shortCaption.width();
    const QRect right(width - width / 4, 0, width / 4, shortCaption.height());
    EXPECT_EQ(shortCaption.copy(right), longCaption.copy(right));
    EXPECT_NE(shortCaption, longCaption);
}

} // namespace

// The details of the selected row, opened under the list: @/p holds Reports.bpl, which
// requires Charts>=2.0 and Math; Charts and Math both require Base, which declares its
// version, vendor, copyright and licence. @/q holds a Reports.bpl whose requirements are
// nowhere.
class DetailsTest : public FormTest {
protected:
    void SetUp() override {
        FormTest::SetUp();
        Folder.Copy(DialogTest::Fixture("deps_reports"), "p/Reports.bpl");
        Folder.Copy(DialogTest::Fixture("deps_needs_base"), "p/Charts.bpl");
        Folder.Copy(DialogTest::Fixture("deps_needs_base"), "p/Math.bpl");
        Folder.Copy(DialogTest::Fixture("deps_leaf14"), "p/Base.bpl");
        Folder.Copy(DialogTest::Fixture("deps_reports"), "q/Reports.bpl");
        // The one in @/q comes first: later, the loaded Charts and Math would do for it.
        Server->SetIniFileName(Folder.Write("host.ini", "[Tavik Groups]\nTools=\n[Tavik_Tools]\n" +
                                                            Folder.File("q/Reports.bpl") + "=\n" +
                                                            Folder.File("p/Reports.bpl") + "=\n"));
        Server->LoadFromIniFile();
    }

    // The details of row `stem` as the user reads them, one line per field.
    std::string DetailsOf(TDynBPLForm& form, const std::string& stem, bool notLoaded = false) {
        for (int i = 0; i < form.ItemCount(); ++i) {
            const std::string file = form.ItemRecord(i) != nullptr ? form.ItemRecord(i)->FileName
                                                                   : form.ItemNotLoaded(i)->FileName;
            // Of the two Reports rows, the loaded one unless the details are open on the other.
            if (DialogTest::Stem(file) == stem && (form.ItemRecord(i) != nullptr || notLoaded)) {
                SelectItem(i);
                return form.DetailsView->toPlainText().toStdString();
            }
        }
        ADD_FAILURE() << "no row " << stem;
        return {};
    }

    TavikTest::TTempFolder Folder{"details"};
};

// Each text as a line of its own, in this order.
void ExpectLines(const std::string& text, const Names& lines) {
    std::size_t from = 0;
    for (const std::string& line : lines) {
        const std::size_t at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << "no \"" << line << "\" after " << from << " in:\n" << text;
        from = at + line.size();
    }
}

TEST_F(DetailsTest, OpenOnDemandAndTellWhatALoadedPackageIsAndHowItRelates) {
    TDynBPLForm& form = Open({"Tools"});
    QApplication::processEvents();
    EXPECT_TRUE(form.DetailsView->isHidden()) << "closed at first: the designed size holds the list";
    const int closedHeight = form.height();
    form.DetailsButton->click();
    EXPECT_FALSE(form.DetailsView->isHidden());
    EXPECT_GE(form.height(), closedHeight + form.DetailsView->height()) << "the form grows by the details";

    ExpectLines(DetailsOf(form, "Base"),
                {"Name",     "Base",        "Version",         "1.4.0",
                 "Vendor",   "Tavik tests", "Copyright",       "Copyright 2026 the Tavik tests",
                 "Licence",  "MIT",         "Required by",     "Charts.bpl",
                 "Math.bpl", "Loaded for",  "Charts.bpl",      "File",
                 "Base.bpl", "Folder",      Folder.File("p/"), "Group",
                 "Tools",    "Start-up",    " ms (reading ",   "State",
                 "loaded"});
    ExpectLines(DetailsOf(form, "Charts"), {"Version", "2.1.0", "Requires", "Base: Base.bpl", "Required by",
                                            "Reports.bpl", "Loaded for", "Reports.bpl"});
    ExpectLines(DetailsOf(form, "Reports"), {"Requires", "Charts>=2.0: Charts.bpl", "Math: Math.bpl"});
    EXPECT_EQ(DetailsOf(form, "Reports").find("Required by"), std::string::npos) << "nothing requires it";

    form.DetailsButton->click();
    EXPECT_TRUE(form.DetailsView->isHidden());
    EXPECT_EQ(form.height(), closedHeight) << "the height it grew by is given back";
}

TEST_F(DetailsTest, TellWhyAPackageIsNotLoadedLineByLine) {
    ASSERT_EQ(Server->NotLoadedPackages.size(), 1u);
    const std::string reason = Server->NotLoadedPackages[0].Reason;
    TDynBPLForm& form = Open({"Tools"});
    form.ShowDetails(true);
    const std::string details = DetailsOf(form, "Reports", true);
    // What its records declare is read from the file, which does not run.
    ExpectLines(details, {"Name", "Reports", "Requires", "Charts>=2.0", "Math", "File", "Reports.bpl",
                          "Folder", Folder.File("q/"), "State", "not loaded", "Reason"});
    // The chain of the reason, one link a line.
    ExpectLines(details, {"Cannot load package " + Folder.File("q/Reports.bpl") +
                              ": Reports.bpl requires Charts>=2.0;\n",
                          "no Charts.bpl in "});
    EXPECT_NE(reason.find("Reports.bpl requires Charts>=2.0; no Charts.bpl in "), std::string::npos)
        << reason;
}

TEST(ReasonLines, BreakAtLineBreaksAndBetweenTheLinksOfAChain) {
    const struct {
        const char* Reason;
        Names Lines;
    } cases[] = {
        {"", {}},
        {"plain", {"plain"}},
        {"a; b; c", {"a;", "b;", "c"}},
        {"first\r\nsecond\n\nthird", {"first", "second", "third"}},
        {"no;break here", {"no;break here"}},
        {"Cannot load package /p/R.bpl: R.bpl requires C>=2.0; its load failed: Cannot read package /p/C.bpl",
         {"Cannot load package /p/R.bpl: R.bpl requires C>=2.0;",
          "its load failed: Cannot read package /p/C.bpl"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReasonLines(c.Reason), c.Lines) << c.Reason;
}
