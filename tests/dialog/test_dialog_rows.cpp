// The rows of the list: each knows what it stands for, shows its state beside its caption
// as an icon and a word, and keeps the whole story in its tool tip.

#include "DialogTestSupport.h"

#include <QApplication>
#include <QImage>
#include <QListWidget>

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
    const char* Reason;
    const char* State;      // the word drawn beside the caption
    const char* ToolTipEnd; // how the tool tip ends
};

const RowCase RowCases[] = {
    {"Loaded", true, false, "", "loaded", "Loaded from @alpha"},
    {"NotLoaded", false, false, "Cannot read package /p/a.bpl: No such file or directory", "not loaded",
     "/p/a.bpl is not loaded:\nCannot read package /p/a.bpl: No such file or directory"},
    {"Skipped", false, true, "the host stopped while loading it", "skipped after a crash",
     "/p/a.bpl is not loaded:\nthe host stopped while loading it"},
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
