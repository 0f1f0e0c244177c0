// The form as its description lays it out: captions, places, sizes, glyphs, menu,
// keyboard order, and how it keeps its shape with a larger font.

#include "DialogTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTest>

using namespace Tavik;
using DialogTest::FormTest;

namespace {

// The font the dialog was designed with is small; at it, every caption fits its
// designed button and the form keeps its designed size.
class DesignedFont {
public:
    // The present application font is copied before it is changed, and only the point size
    // differs, so family and style stay those of the platform. The object must exist before the
    // form is opened, since the form is measured with the font in force then.
    explicit DesignedFont(int points) : Saved(QApplication::font()) {
        QFont font = Saved;
        font.setPointSize(points);
        QApplication::setFont(font);
    }
    // Runs at the end of the scope, also when a fatal assertion leaves the test early, so that the
    // next test does not start with this one's font.
    ~DesignedFont() { QApplication::setFont(Saved); }

private:
    QFont Saved;
};

// Nothing of the form is cut off or covered, whatever the font: every button is as large as
// its caption and glyph need and the five stand in their order, each tab is as wide as its
// text and the strip as high as it asks, no control overlaps another of the same parent, and
// each lies inside its parent and the form.
void ExpectNothingCutOrOverlapping(const TDynBPLForm& form) {
    // Listed from left to right; the order check below compares each button with the one before
    // it.
    QPushButton* const row[] = {form.AddButton, form.RemoveButton, form.UpButton, form.DownButton,
                                form.Button1};
    for (QPushButton* button : row) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_GE(button->width(), button->sizeHint().width());
        EXPECT_GE(button->height(), button->sizeHint().height());
    }
    // QRect::right() is x + width - 1, the last pixel inside. A button at x 8 with width 25 has
    // right 32, so its neighbour may start at 33: touching is allowed, sharing a pixel is not.
    for (std::size_t i = 1; i < std::size(row); ++i)
        EXPECT_GT(row[i]->x(), row[i - 1]->geometry().right()) << row[i]->objectName().toStdString();
    const QTabBar* const tabs = form.TabControl;
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_GE(tabs->tabRect(i).width(), tabs->fontMetrics().horizontalAdvance(tabs->tabText(i)))
            << tabs->tabText(i).toStdString();
    EXPECT_GE(tabs->height(), tabs->sizeHint().height());
    EXPECT_GE(form.StatusBar1->height(), form.StatusBar1->fontMetrics().height());

    // The parent of the tab strip is listed as well, so the area holding strip and list is checked
    // against the panel and the status bar, if they share a parent with it.
    QWidget* const controls[] = {form.Panel1,     form.AddButton, form.RemoveButton,    form.UpButton,
                                 form.DownButton, form.Button1,   tabs->parentWidget(), form.TabControl,
                                 form.ListBox,    form.StatusBar1};
    for (std::size_t i = 0; i < std::size(controls); ++i) {
        const QWidget* const control = controls[i];
        SCOPED_TRACE(control->objectName().toStdString());
        // A geometry is in the parent's coordinates, and so is the parent's rect(), which starts
        // at (0, 0); the two can be compared directly.
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()));
        // A nested control's own position says nothing about the form, so its origin is mapped to
        // form coordinates first. This catches a control that fits its parent while the parent
        // sticks out.
        EXPECT_TRUE(form.rect().contains(QRect(control->mapTo(&form, QPoint(0, 0)), control->size())));
        // Starting at i + 1 takes each pair once and never compares a control with itself. Pairs
        // with different parents are skipped, because their geometries have different origins and
        // a parent always covers its children.
        for (std::size_t j = i + 1; j < std::size(controls); ++j)
            if (controls[j]->parentWidget() == control->parentWidget()) {
                EXPECT_FALSE(control->geometry().intersects(controls[j]->geometry()))
                    << controls[j]->objectName().toStdString();
            }
    }
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class LayoutTest : public FormTest {};

TEST_F(LayoutTest, CaptionSizeAndPositionAreTheDesignedOnes) {
    const DesignedFont font(8);
    auto& form = Open({});
    EXPECT_EQ(form.windowTitle().toStdString(), "Module List");
    EXPECT_EQ(form.pos(), QPoint(268, 146));
    EXPECT_EQ(form.size(), QSize(413, 220));
    EXPECT_EQ(form.minimumSize(), QSize(360, 200));
    EXPECT_NE(form.minimumSize(), form.maximumSize()) << "the frame is resizable";
}

TEST_F(LayoutTest, TheFiveButtonsStandAtTheirPlaces) {
    const DesignedFont font(8);
    auto& form = Open({"Packages"});
    // Pending show and layout events have to run before positions are read, otherwise the geometry
    // may be that from before the layout.
    QApplication::processEvents();
    // The panel runs along the top edge.
    EXPECT_EQ(form.Panel1->y(), 0);
    EXPECT_EQ(form.Panel1->width(), form.width());
    EXPECT_EQ(form.Panel1->frameShape(), QFrame::NoFrame);
    const struct {
        QPushButton* Button;
        const char* Caption;
    } cases[] = {
        {form.AddButton, "Add"}, {form.RemoveButton, "Remove"}, {form.UpButton, ""},
        {form.DownButton, ""},   {form.Button1, "Close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button->objectName().toStdString());
        EXPECT_EQ(c.Button->parentWidget(), form.Panel1);
        EXPECT_EQ(c.Button->text().toStdString(), c.Caption);
        // Qt makes a push button inside a QDialog auto-default unless told otherwise, and Enter
        // would then press one of them.
        EXPECT_FALSE(c.Button->autoDefault()) << "Enter presses no button";
    }
    ExpectNothingCutOrOverlapping(form);
}

TEST_F(LayoutTest, CloseKeepsItsDistanceFromTheRightEdge) {
    const DesignedFont font(8);
    auto& form = Open({});
    // Measured on the form as it opens and used only for comparison. As right() is the last pixel
    // inside, the value is one more than the free pixels: a right of 404 in a width of 413 gives
    // 9, with 8 pixels free.
    const int distance = form.width() - form.Button1->geometry().right();
    // One size larger both ways, the designed minimum, and one that only grows in width, so that
    // Close has to move in both directions.
    for (const QSize size : {QSize(600, 300), QSize(360, 200), QSize(800, 220)}) {
        form.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(form.width() - form.Button1->geometry().right(), distance) << size.width();
        EXPECT_EQ(form.Button1->y(), 8);
        EXPECT_EQ(form.AddButton->pos(), QPoint(8, 8)) << "the others stay on the left";
    }
}

TEST_F(LayoutTest, ALargerFontGrowsButtonsAndFormInsteadOfClippingCaptions) {
    const DesignedFont font(20);
    auto& form = Open({"Packages"});
    QApplication::processEvents();
    ExpectNothingCutOrOverlapping(form);
    for (QPushButton* button :
         {form.AddButton, form.RemoveButton, form.UpButton, form.DownButton, form.Button1})
        EXPECT_GE(button->width(), 25) << button->objectName().toStdString();
    EXPECT_EQ(form.UpButton->width(), form.UpButton->height()) << "glyph buttons stay square";
    // With captions at 20 points the panel has to grow along with its buttons; a panel of fixed
    // height would cut them off at the bottom.
    EXPECT_GT(form.Panel1->height(), 41);
    EXPECT_GE(form.minimumWidth(), form.layout()->minimumSize().width());
}

// The saved 413x220 restored with a large font: nothing is cut off unseen. The minimum follows
// the font, a line or path longer than its room ends in "…", and the whole text is kept in the
// tool tip and the status bar; bounds large enough are taken as saved.
class LargeFontTest : public FormTest {
protected:
    // Opens the form on two entries of the group "Tools": one package really loaded and one
    // failure entered by hand, with a long path and reason. Everything is put into the server
    // before Open, so that the form finds it when it is built. `groups` has to contain "Tools", or
    // neither entry has a tab to appear under.
    TDynBPLForm& OpenWithLongTexts(const TRect& bounds, const std::vector<std::string>& groups = {"Tools"}) {
        Server->DialogBounds = bounds;
        Load("dialog_alpha", "Tools");
        TNotLoadedPackage entry;
        entry.ConfiguredName = "/opt/some/rather/long/folder/of/packages/reports-of-the-quarter.bpl";
        entry.FileName = entry.ConfiguredName;
        entry.Group = "Tools";
        // The tests look for this entry in row 1, behind the loaded package in row 0.
        entry.Position = 1;
        entry.Reason = "Cannot read package " + entry.FileName + ": No such file or directory";
        Server->NotLoadedPackages.push_back(entry);
        auto& form = Open(groups);
        QApplication::processEvents();
        return form;
    }
};

TEST_F(LargeFontTest, TheMinimumFollowsTheFont) {
    // Declared outside the block because the minimum measured at 8 points is compared after that
    // form and its font are gone.
    QSize small;
    {
        const DesignedFont font(8);
        auto& form = Open({"Tools"});
        small = form.minimumSize();
        EXPECT_EQ(small, QSize(360, 200)) << "the designed minimum at the designed font";
        // The first form is destroyed while the small font is still in force, so the font change
        // at the end of the block and the second Open do not meet it. `form` must not be used
        // after this.
        Form.reset();
    }
    const DesignedFont font(24);
    auto& form = OpenWithLongTexts(Bounds(30, 40, 413, 220));
    EXPECT_GE(form.minimumWidth(), form.layout()->minimumSize().width());
#if QT_VERSION_MAJOR == 5
    // Qt 5 lays the 24 pt tab strip out a pixel taller once the form is shown.
    EXPECT_GE(form.minimumHeight() + 1, form.layout()->minimumSize().height());
#else
    EXPECT_GE(form.minimumHeight(), form.layout()->minimumSize().height());
#endif
    EXPECT_GT(form.minimumWidth(), small.width());
    EXPECT_GT(form.minimumHeight(), small.height());
    // expandedTo takes the larger value of each dimension, so equality means that the size is at
    // least the minimum both ways. A form left at 413x220 under a minimum of 500x300 would expand
    // to 500x300 and fail.
    EXPECT_EQ(form.size(), form.size().expandedTo(form.minimumSize()));
    EXPECT_GE(form.ListBox->height(), 3 * form.ListBox->fontMetrics().height()) << "room for some rows";
    EXPECT_GE(form.Button1->width(), form.Button1->sizeHint().width());
}

TEST_F(LargeFontTest, AFontChangedWhileOpenRefitsTheForm) {
    const DesignedFont font(8);
    auto& form = Open({"Tools"});
    // The form's own font is changed here, not the application's, so the form has to react to a
    // font change after it has been laid out.
    QFont large = form.font();
    large.setPointSize(24);
    form.setFont(large);
    // Lets a refit that was posted, not done inside setFont, run before the sizes are read.
    QApplication::processEvents();
    EXPECT_GE(form.minimumWidth(), form.layout()->minimumSize().width());
    EXPECT_GE(form.Button1->width(), form.Button1->sizeHint().width());
    EXPECT_GE(form.width(), form.minimumWidth());
}

TEST_F(LargeFontTest, LongListEntriesEndInAnEllipsisAndKeepTheirTextInTheToolTip) {
    const DesignedFont font(14);
    auto& form = OpenWithLongTexts(Bounds(30, 40, 413, 220));
    // Fatal, because the code below takes rows 0 and 1 without checking them.
    ASSERT_EQ(form.ItemCount(), 2);
    ASSERT_NE(form.ItemNotLoaded(1), nullptr);
    const QRect viewport = form.ListBox->viewport()->rect();
    for (int i = 0; i < form.ItemCount(); ++i) {
        SCOPED_TRACE(i);
        QListWidgetItem* item = form.ListBox->item(i);
        // visualItemRect is given in viewport coordinates, which makes it comparable with the
        // viewport's rect.
        const QRect shown = form.ListBox->visualItemRect(item);
        // The item's room ends at the list's edge, where the text is elided with "…".
        EXPECT_LE(shown.right(), viewport.right());
        // Eliding happens only when the row is painted; item->text() stays whole, and that is why
        // its full width can be measured below.
        EXPECT_EQ(form.ListBox->textElideMode(), Qt::ElideRight);
        EXPECT_FALSE(item->toolTip().isEmpty());
    }
    // A scroll bar whose maximum is 0 has no range to the right, so no part of a row can be
    // reached by scrolling only.
    EXPECT_EQ(form.ListBox->horizontalScrollBar()->maximum(), 0) << "nothing is out of sight to the right";
    EXPECT_GT(form.ListBox->fontMetrics().horizontalAdvance(form.ListBox->item(1)->text()), viewport.width())
        << "the case needs a text longer than its room";
    const TNotLoadedPackage& entry = *form.ItemNotLoaded(1);
    EXPECT_TRUE(form.ListBox->item(1)->toolTip().contains(QString::fromStdString(entry.Reason)));
    // The tool tip of a loaded package starts with the caption as its first line; the line break
    // shows that more text follows.
    EXPECT_TRUE(form.ListBox->item(0)->toolTip().startsWith(form.ListBox->item(0)->text() + "\n"));
}

TEST_F(LargeFontTest, ALongStatusEndsInAnEllipsisAndKeepsItsText) {
    const DesignedFont font(14);
    auto& form = OpenWithLongTexts(Bounds(30, 40, 413, 220));
    // Making the failed entry current brings its long text into the status bar.
    form.ListBox->setCurrentRow(1);
    QApplication::processEvents();
    const QString full = form.StatusBar1->currentMessage();
    ASSERT_TRUE(full.contains(QStringLiteral("reports-of-the-quarter.bpl"))) << full.toStdString();
    EXPECT_EQ(form.StatusBar1->toolTip(), full);
    EXPECT_EQ(form.SimpleText(), full.toStdString());
    // The bar draws what eliding the message to its room gives: shown that text, it looks the same.
    const QImage drawn = form.StatusBar1->grab().toImage();
    // The widest room tried. For a bar 600 pixels wide this is 582, and the search goes down to
    // 542.
    const int room = form.StatusBar1->width() - 12 - 6;
    bool same = false;
    // Declared outside the loop so that, once a picture matches, it still holds the text that
    // produced it.
    QString elided;
    // The room left beside the size grip depends on the style: it is searched below the bar's.
    for (int width = room; width >= room - 40 && !same; --width) {
        elided = form.StatusBar1->fontMetrics().elidedText(full, Qt::ElideRight, width);
        // The text shown is already cut to `width`. If the bar had cut the full message at the
        // same place, both pictures are equal pixel by pixel.
        form.StatusBar1->showMessage(elided);
        same = form.StatusBar1->grab().toImage() == drawn;
    }
    // Puts the whole message back after the trial texts.
    form.StatusBar1->showMessage(full);
    EXPECT_TRUE(same) << "the bar does not draw the message elided";
    // A message that fits is returned by elidedText unchanged and would match as well; the closing
    // ellipsis proves that the text was really shortened.
    EXPECT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
}

// The designed size saved at a small font, opened at 14 pt: the form grows at every showing
// until the content fits, the header and every tab whole, the list with four rows and room
// for captions beside their states; what still ends in "…" keeps its text a hover away.
TEST_F(LargeFontTest, AtEveryShowingTheFormGrowsUntilTheContentFits) {
    const DesignedFont font(14);
    // Three groups, one with a long name, make the tab strip need more width than a single short
    // tab would.
    auto& form = OpenWithLongTexts(Bounds(30, 40, 413, 220), {"Tools", "Reports of the quarter", "Views"});
    // Closing only hides the form here; the same object is shown again in the loop.
    form.close();
    // The second round shows that the fitting belongs to each showing and is not done just once
    // when the form is built.
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        // The user or a saved configuration gives it the designed size again.
        form.resize(413, 220);
        form.show();
        QApplication::processEvents();
        EXPECT_GT(form.width(), 413);
        EXPECT_GT(form.height(), 220);
        ExpectNothingCutOrOverlapping(form);
        // contentsRect leaves out frame and margins, so this is the width the header's text can
        // really use.
        EXPECT_GE(form.ListHeader->contentsRect().width(),
                  form.ListHeader->fontMetrics().horizontalAdvance(form.ListHeader->text()))
            << "the header is whole";
        // A strip that is too narrow scrolls its tabs, and a tab scrolled away has a rectangle
        // outside the strip.
        for (int i = 0; i < form.TabControl->count(); ++i)
            EXPECT_TRUE(form.TabControl->rect().contains(form.TabControl->tabRect(i))) << "tab " << i;
        // The height of the first row stands for that of the others.
        const int row = form.ListBox->visualItemRect(form.ListBox->item(0)).height();
        EXPECT_GE(form.ListBox->viewport()->height(), 4 * row) << "four rows in sight";
        for (int i = 0; i < form.ItemCount(); ++i) {
            QListWidgetItem* item = form.ListBox->item(i);
            EXPECT_TRUE(item->toolTip().startsWith(item->text())) << "the caption is a hover away";
        }
        form.close();
    }
}

TEST_F(LargeFontTest, SavedBoundsLargeEnoughAreTaken) {
    const DesignedFont font(14);
    auto& form = OpenWithLongTexts(Bounds(30, 40, 900, 500));
    // Bounds takes left, top, width and height: 30, 40, 900, 500 gives the position (30, 40) and
    // the size 900x500, which is above the minimum at 14 points and so is not enlarged.
    EXPECT_EQ(form.pos(), QPoint(30, 40));
    EXPECT_EQ(form.size(), QSize(900, 500));
    const QRect viewport = form.ListBox->viewport()->rect();
    EXPECT_LE(form.ListBox->visualItemRect(form.ListBox->item(0)).right(), viewport.right());
    EXPECT_LT(form.ListBox->fontMetrics().horizontalAdvance(form.ListBox->item(0)->text()), viewport.width())
        << "a caption that fits is shown whole";
}

TEST_F(LayoutTest, GlyphsShowANormalAndADisabledImageWithMagentaTransparent) {
    auto& form = Open({});
    for (QPushButton* button : {form.AddButton, form.RemoveButton, form.UpButton, form.DownButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ASSERT_FALSE(button->icon().isNull());
        EXPECT_EQ(button->iconSize(), QSize(16, 16));
        const QImage normal = button->icon().pixmap(16, 16, QIcon::Normal).toImage();
        const QImage disabled = button->icon().pixmap(16, 16, QIcon::Disabled).toImage();
        // Fatal, because the pixel loop below reads coordinates up to 15 in both directions.
        ASSERT_EQ(normal.size(), QSize(16, 16));
        EXPECT_NE(normal, disabled) << "the disabled image is the bitmap's right half";
        // The corner pixel is taken as background in both images.
        EXPECT_EQ(qAlpha(normal.pixel(0, 0)), 0) << "magenta is transparent";
        EXPECT_EQ(qAlpha(disabled.pixel(0, 0)), 0);
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if (qAlpha(normal.pixel(x, y)) == 255) {
                    ++opaque;
                    // A QRgb holds alpha in its top byte. The mask drops it, so opaque magenta,
                    // 0xFFFF00FF, becomes 0xFF00FF and is recognised.
                    EXPECT_NE(normal.pixel(x, y) & 0xFFFFFF, 0xFF00FFu) << x << "," << y;
                }
        // Of 256 pixels more than 40 must be opaque, which rules out a glyph that became
        // transparent altogether.
        EXPECT_GT(opaque, 40);
    }
    EXPECT_TRUE(form.Button1->icon().isNull());
}

TEST_F(LayoutTest, TheFormDescriptionIsAResource) {
    // The ":/" prefix reads from the resources built into the program, so the test depends on no
    // file on disk.
    QFile description(QStringLiteral(":/tavik/dialog/TDYNBPLFORM.ui"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    const QByteArray text = description.readAll();
    EXPECT_TRUE(text.contains("<string>Module List</string>"));
    EXPECT_TRUE(text.contains("<class>QTabBar</class>"));
}

TEST_F(LayoutTest, PopupMenuHoldsTheGroupCommandsInOrder) {
    auto& form = Open({});
    const QList<QAction*> actions = form.PopupMenu1->actions();
    const struct {
        QAction* Action;
        const char* Caption;
    } expected[] = {
        {form.mAdd, "Add"},           {form.mDelete, "Delete"},       {form.N2, ""},
        {form.mLeft, "<- Move left"}, {form.mRight, "Move right ->"}, {form.N1, ""},
        {form.mRename, "Rename"},
    };
    // Fatal, because the loop uses the position in the menu as an index into `expected`.
    ASSERT_EQ(actions.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actions[i], expected[i].Action);
        // An empty caption in the table stands for a separator, so N2 and N1 have to be separators
        // and the other five must not be.
        EXPECT_EQ(actions[i]->isSeparator(), std::string(expected[i].Caption).empty());
        EXPECT_EQ(actions[i]->text().toStdString(), expected[i].Caption);
    }
}

// A right click through QTest opens no context menu; the event does.
void RightClick(QWidget* widget, const QPoint& at) {
    // The event carries the point twice, in widget and in screen coordinates. It can live on the
    // stack because sendEvent delivers it before returning and does not take ownership, unlike
    // postEvent.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
}

TEST_F(LayoutTest, TheGroupMenuOpensOnTheTabsAndActsOnTheTabClicked) {
    auto& form = Open({"A", "B"});
    QApplication::processEvents();
    // In a scroll area the mouse reaches the viewport, not the list widget itself, so the event is
    // sent there.
    RightClick(form.ListBox->viewport(), QPoint(5, 5));
    EXPECT_FALSE(form.PopupMenu1->isVisible()) << "the list is no group";
    // The click goes to the second tab, whose index is 1; the tab under the pointer has to become
    // current before a command is chosen.
    RightClick(form.TabControl, form.TabControl->tabRect(1).center());
    EXPECT_TRUE(form.PopupMenu1->isVisible());
    EXPECT_EQ(form.TabIndex(), 1) << "the tab clicked is the group the commands act on";
    EXPECT_EQ(form.mDelete->statusTip().toStdString(), "Deletes the group \"B\" and unloads its packages");
    // The popup is closed before another form is opened, so that it does not stay up over the next
    // part of the test.
    form.PopupMenu1->hide();

    // Without a tab the strip keeps room for the click that adds the first group.
    auto& empty = Open({});
    QApplication::processEvents();
    EXPECT_GE(empty.TabControl->height(), empty.TabControl->fontMetrics().height());
    RightClick(empty.TabControl, QPoint(5, 5));
    EXPECT_TRUE(empty.PopupMenu1->isVisible());
    empty.PopupMenu1->hide();
}

// Each group command says in its tool tip and its status tip what it does to which group;
// the status tip shows in the status bar while the pointer is on the entry.
TEST_F(LayoutTest, EachGroupCommandSaysWhatItDoesToWhichGroup) {
    Load("dialog_alpha", "Tools");
    auto& form = Open({"Tools"});
    // The last check compares the bar with this text; were it empty, an emptied bar would pass as
    // a restored one.
    ASSERT_FALSE(form.SimpleText().empty());
    // popup() returns at once, whereas exec() would wait for a choice and hold up the test.
    form.PopupMenu1->popup(form.TabControl->mapToGlobal(QPoint(5, 5)));
    const struct {
        QAction* Action;
        const char* Tip;
    } cases[] = {
        {form.mAdd, "Adds a group at the end"},
        {form.mDelete, "Deletes the group \"Tools\" and unloads its packages"},
        {form.mLeft, "Moves the group \"Tools\" one place to the left"},
        {form.mRight, "Moves the group \"Tools\" one place to the right"},
        {form.mRename, "Renames the group \"Tools\""},
    };
    EXPECT_TRUE(form.PopupMenu1->toolTipsVisible());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tip);
        EXPECT_EQ(c.Action->toolTip().toStdString(), c.Tip);
        EXPECT_EQ(c.Action->statusTip().toStdString(), c.Tip);
        // Triggers the hover by code, so the status tip is sent without moving a real pointer.
        c.Action->hover();
        EXPECT_EQ(form.StatusBar1->currentMessage().toStdString(), c.Tip);
    }
    form.PopupMenu1->hide();
    EXPECT_EQ(form.StatusBar1->currentMessage().toStdString(), form.SimpleText()) << "the file name is back";
}

TEST_F(LayoutTest, TabStripIsOneStripOverOneList) {
    auto& form = Open({"A", "B"});
    EXPECT_EQ(form.TabControl->count(), 2);
    // Both share a parent, which is what makes the comparison of their y positions below
    // meaningful.
    EXPECT_EQ(form.ListBox->parentWidget(), form.TabControl->parentWidget());
    EXPECT_LT(form.TabControl->y(), form.ListBox->y());
    EXPECT_EQ(form.ListBox->selectionMode(), QAbstractItemView::SingleSelection);
    // Rows have to stay in the order in which they are inserted, not in that of their captions.
    EXPECT_FALSE(form.ListBox->isSortingEnabled());
    EXPECT_GT(form.StatusBar1->y(), form.ListBox->geometry().bottom());
    EXPECT_EQ(form.StatusBar1->width(), form.width());
}

TEST_F(LayoutTest, KeyboardOrderIsTabsListThenTheButtons) {
    auto& form = Open({"A"});
    QWidget* const expected[] = {form.TabControl, form.ListBox,    form.AddButton, form.RemoveButton,
                                 form.UpButton,   form.DownButton, form.Button1};
    std::vector<QWidget*> order;
    QWidget* widget = form.TabControl;
    // The focus chain is a ring through all widgets of the window, including inner ones that are
    // not listed. Starting at the strip, the walk keeps only the expected widgets and ends on
    // coming back to the strip; the limit of 20 stops a walk that keeps meeting expected widgets
    // without getting there.
    do {
        if (std::find(std::begin(expected), std::end(expected), widget) != std::end(expected))
            order.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget != form.TabControl && order.size() < 20);
    EXPECT_EQ(order, std::vector<QWidget*>(std::begin(expected), std::end(expected)));
}

TEST_F(LayoutTest, OpenDialogAsksForPackageLibraries) {
    auto& form = Open({});
    EXPECT_EQ(form.OpenDialog1->Filter(), "Package Library|*.bpl");
    // Compared as a whole set, so an option too many fails just like a missing one.
    EXPECT_EQ(form.OpenDialog1->Options(),
              ofHideReadOnly | ofAllowMultiSelect | ofPathMustExist | ofFileMustExist | ofEnableSizing);
    // The request carries the options as separate flags; it can be inspected without a file dialog
    // being opened.
    const TOpenDialogRequest request = form.OpenDialog1->Request();
    EXPECT_TRUE(request.AllowMultiSelect);
    EXPECT_TRUE(request.FileMustExist);
}

TEST_F(LayoutTest, EscapePressesCloseAndEnterPressesNothing) {
    auto& form = Open({"A"});
    form.activateWindow();
    // Both keys are sent to the list, not to a button, since that is where the user's focus
    // usually matters for a dialog-wide key.
    form.ListBox->setFocus();
    QTest::keyClick(form.ListBox, Qt::Key_Return);
    EXPECT_TRUE(form.isVisible());
    // The streamed part is evaluated only when the check fails, and then the vector has an entry,
    // so front() is valid.
    EXPECT_TRUE(Boxes.Boxes.empty()) << "Enter opened " << Boxes.Boxes.front().Kind;
    bool closed = false;
    // The lambda refers to a local variable, which is still alive when Escape is sent below. It
    // tells a press of Close from a form that merely went away.
    QObject::connect(form.Button1, &QPushButton::clicked, [&closed] { closed = true; });
    QTest::keyClick(form.ListBox, Qt::Key_Escape);
    EXPECT_TRUE(closed) << "Escape presses Close";
    EXPECT_FALSE(form.isVisible());
}

} // namespace
