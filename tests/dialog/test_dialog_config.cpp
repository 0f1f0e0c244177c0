// ConfigDialog: the modal run of the dialog, its copies in and out, the bounds rule,
// how it ends, and the message boxes it shows through Qt.

#include "DialogTestSupport.h"

#include <tavik/dialog/QtDialogs.h>
#include <tavik/platform/base/FileNames.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>

using namespace Tavik;
using DialogTest::Fixture;
using DialogTest::WhenDialogOpens;
using DialogTest::WhenModal;
using Names = std::vector<std::string>;

namespace {

using DialogTest::PrintTo;

// Each test gets its own server, so groups, package path and bounds set in one test don't reach
// the next. TearDown also runs after a failed ASSERT, so the raw pointer is deleted there and not
// in the test bodies.
class ConfigDialogTest : public ::testing::Test {
protected:
    void SetUp() override { Server = new TDynBPLServer(nullptr); }
    void TearDown() override { delete Server; }

    TDynBPLServer* Server = nullptr;
};

// Given holds edges, not a size: {300, 200, 713, 420} is 413 wide and 220 high. Position and Size
// are what the open form must report. A default Size is invalid and so counts as empty, which
// switches the test from an exact size to a range.
struct BoundsCase {
    const char* Name;
    TRect Given;
    QPoint Position;
    QSize Size;
};

class BoundsTest : public ConfigDialogTest, public ::testing::WithParamInterface<BoundsCase> {};

// The handler has to be registered before ConfigDialog, because that call returns only when the
// modal run is over. It copies position, size and minimum into locals, since the form can't be
// read after the call.
TEST_P(BoundsTest, OpensAtTheGivenBoundsOnlyWhenTheirLeftEdgeIsPositive) {
    const BoundsCase& c = GetParam();
    TavikTest::DialogRecorder boxes;
    Server->DialogBounds = c.Given;
    QPoint position;
    QSize size;
    QSize minimum;
    WhenDialogOpens([&](TDynBPLForm& form) {
        position = form.pos();
        size = form.size();
        minimum = form.minimumSize();
        // The move makes the bounds copied back differ from the ones the form opened with. In the
        // case "Given", 300, 200 becomes 307, 205, so a server that simply kept its old rectangle
        // would fail the last check.
        form.move(position + QPoint(7, 5));
    });
    Server->ConfigDialog();
    EXPECT_EQ(position, c.Position);
    // An empty size stands for a saved size too small for the content: the form grows to fit
    // it, at least to its minimum, and at this font within the designed size.
    const QSize expected = c.Size.isEmpty() ? size : c.Size;
    EXPECT_EQ(size, expected);
    if (c.Size.isEmpty()) {
        // expandedTo takes the larger value in each direction, so equality means the size is at
        // least the minimum both ways. boundedTo in the next check takes the smaller one and sets
        // the upper limit the same way.
        EXPECT_EQ(size, size.expandedTo(minimum));
        EXPECT_EQ(size, size.boundedTo(QSize(413, 220)));
    }
    EXPECT_GE(minimum.width(), 360);
    EXPECT_GE(minimum.height(), 200);
    const QPoint moved = c.Position + QPoint(7, 5);
    EXPECT_EQ(Server->DialogBounds, Bounds(moved.x(), moved.y(), expected.width(), expected.height()));
}

// Left edges of 0 and -20 make the whole rectangle count for nothing: its size is dropped too, and
// the form opens at 268, 146 with 413 by 220. "Larger" keeps its 600 by 400. "BelowTheMinimum"
// asks for 100 by 40 and keeps its position 10, 20, but not its size.
INSTANTIATE_TEST_SUITE_P(Dialog, BoundsTest,
                         ::testing::Values(BoundsCase{"LeftZero", {0, 50, 500, 400}, {268, 146}, {413, 220}},
                                           BoundsCase{
                                               "LeftNegative", {-20, 50, 500, 400}, {268, 146}, {413, 220}},
                                           BoundsCase{"Given", {300, 200, 713, 420}, {300, 200}, {413, 220}},
                                           BoundsCase{"Larger", {10, 20, 610, 420}, {10, 20}, {600, 400}},
                                           BoundsCase{"BelowTheMinimum", {10, 20, 110, 60}, {10, 20}, {}}),
                         TavikTest::CaseName());

TEST_F(ConfigDialogTest, CopiesGroupsAndFolderInAndBack) {
    TavikTest::DialogRecorder boxes;
    Server->Groups.Add("A");
    Server->Groups.Add("B");
    Server->PackagePath = "/start/here/";
    Server->LoadCustomPackage(Fixture("dialog_alpha"), "B");
    Names tabsSeen;
    std::string pathSeen;
    QPointer<TDynBPLForm> opened;
    // Both answers are queued before the dialog runs, since the commands triggered inside it use
    // them up: the input answer names the new group, the file answer is the package picked through
    // AddButton.
    boxes.InputAnswers.push_back({true, "C"});
    boxes.FileAnswers.push_back({Fixture("dialog_beta")});
    WhenDialogOpens([&](TDynBPLForm& form) {
        // QPointer turns null when its object is destroyed, which lets the test check after the
        // call that the form is gone without touching freed memory.
        opened = &form;
        tabsSeen = form.Tabs();
        pathSeen = form.PackagePath();
        EXPECT_EQ(form.TabIndex(), 0);
        EXPECT_EQ(Server->Groups.ToVector(), (Names{"A", "B"})) << "Groups waits for the end";
        form.mAdd->trigger();
        form.AddButton->click();
        // With C added at the end and current, the order A, B, C becomes A, C, B after one step to
        // the left. The order checked after the run therefore covers both the adding and the
        // moving.
        form.mLeft->trigger();
    });
    Server->ConfigDialog();
    EXPECT_EQ(tabsSeen, (Names{"A", "B"}));
    EXPECT_EQ(pathSeen, "/start/here/");
    EXPECT_EQ(boxes.Texts("OpenFiles"), (Names{"/start/here/"}));
    EXPECT_EQ(Server->Groups.ToVector(), (Names{"A", "C", "B"}));
    EXPECT_EQ(Server->PackagePath, ExtractFilePath(Fixture("dialog_beta")));
    EXPECT_NE(Server->GetPackage(Fixture("dialog_beta")), nullptr) << "packages stay loaded";
    EXPECT_TRUE(opened.isNull()) << "the form is freed";
}

// No file answer is queued, so no chosen file can change the path. The folder the file dialog was
// asked to open in must also be the one stored in the server afterwards.
TEST_F(ConfigDialogTest, AnEmptyPackagePathBecomesTheHostsFolder) {
    TavikTest::DialogRecorder boxes;
    Server->Groups.Add("A");
    WhenDialogOpens([](TDynBPLForm& form) { form.AddButton->click(); });
    Server->ConfigDialog();
    EXPECT_EQ(boxes.Texts("OpenFiles"), (Names{ExtractFilePath(Application.ExeName())}));
    EXPECT_EQ(Server->PackagePath, ExtractFilePath(Application.ExeName()));
}

// The package is loaded under an empty group name, and with no groups there is no tab to list it
// on. Adding a group must still work in this state, while deleting and renaming are disabled.
TEST_F(ConfigDialogTest, WithoutGroupsTheDialogHasNoTab) {
    TavikTest::DialogRecorder boxes;
    Server->LoadCustomPackage(Fixture("dialog_alpha"), "");
    boxes.InputAnswers.push_back({true, "First"});
    WhenDialogOpens([](TDynBPLForm& form) {
        EXPECT_EQ(form.TabCount(), 0);
        EXPECT_EQ(form.ItemCount(), 0);
        EXPECT_FALSE(form.mDelete->isEnabled());
        EXPECT_FALSE(form.mRename->isEnabled());
        form.mAdd->trigger();
    });
    Server->ConfigDialog();
    EXPECT_EQ(Server->Groups.ToVector(), (Names{"First"}));
}

// HandlerError is not a way to close the form. It makes a command fail first, checks that the
// dialog survives, and then closes it as CloseBox does.
enum class Ending { CloseButton, Escape, CloseBox, HandlerError };

// These names also become the test name suffixes, so they must stay unique and use only letters,
// digits and underscores, as GoogleTest requires.
std::string EndingName(Ending ending) {
    switch (ending) {
    case Ending::CloseButton:
        return "CloseButton";
    case Ending::Escape:
        return "Escape";
    case Ending::CloseBox:
        return "CloseBox";
    case Ending::HandlerError:
        return "HandlerError";
    }
    return "Unknown";
}

// GoogleTest finds this overload through the namespace of Ending, so it has to stay in the same
// namespace as the enum. Failure messages then show the name in place of raw bytes.
void PrintTo(Ending ending, std::ostream* out) {
    *out << EndingName(ending);
}

class EndingTest : public ConfigDialogTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(EndingTest, EveryEndCopiesBackAndFreesTheForm) {
    TavikTest::DialogRecorder boxes;
    Server->Groups.Add("A");
    Server->LoadCustomPackage(Fixture("dialog_alpha"), "A");
    QPointer<TDynBPLForm> opened;
    boxes.InputAnswers.push_back({true, "B"});
    WhenDialogOpens([&](TDynBPLForm& form) {
        opened = &form;
        // The group is added before the form ends, so each ending has a change to copy back: A
        // alone must become A, B.
        form.mAdd->trigger();
        switch (GetParam()) {
        case Ending::CloseButton:
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            break;
        case Ending::Escape:
            QTest::keyClick(&form, Qt::Key_Escape);
            break;
        case Ending::CloseBox:
            form.close();
            break;
        case Ending::HandlerError:
            boxes.FileAnswers.push_back({Fixture("dialog_alpha")}); // already loaded
            QTest::mouseClick(form.AddButton, Qt::LeftButton);
            EXPECT_EQ(boxes.Texts("ShowException").size(), 1u);
            EXPECT_TRUE(form.isVisible()) << "an error ends the command, not the dialog";
            // The failed command leaves the modal run going, so the form needs an explicit close
            // here or ConfigDialog would not return.
            form.close();
            break;
        }
        // At this point the form is only hidden and can still be read. It must be gone by the time
        // ConfigDialog has returned.
        EXPECT_FALSE(form.isVisible());
    });
    Server->ConfigDialog();
    EXPECT_EQ(Server->Groups.ToVector(), (Names{"A", "B"}));
    EXPECT_TRUE(opened.isNull());
}

INSTANTIATE_TEST_SUITE_P(Dialog, EndingTest,
                         ::testing::Values(Ending::CloseButton, Ending::Escape, Ending::CloseBox,
                                           Ending::HandlerError),
                         [](const auto& info) { return EndingName(info.param); });

// The recorder is the current backend while it is in scope. ConfigDialog must leave it in place
// both during the run and after it.
TEST_F(ConfigDialogTest, ATestBackendStaysInPlace) {
    TavikTest::DialogRecorder boxes;
    TDialogBackend* during = nullptr;
    WhenDialogOpens([&](TDynBPLForm&) { during = &DialogBackend(); });
    Server->ConfigDialog();
    EXPECT_EQ(during, &boxes);
    EXPECT_EQ(&DialogBackend(), &boxes);
}

TEST_F(ConfigDialogTest, QtBoxesServeTheDialogWhileTheDefaultBackendIsInUse) {
    // This test creates no recorder, because the swap to the Qt boxes is expected only with the
    // default backend. If another backend were still installed, the rest would prove nothing,
    // hence ASSERT.
    ASSERT_TRUE(DefaultDialogBackendInUse());
    TDialogBackend* during = nullptr;
    std::string shown;
    Server->Groups.Add("A");
    Server->LoadCustomPackage(Fixture("dialog_alpha"), "A");
    WhenDialogOpens([&](TDynBPLForm& form) {
        during = &DialogBackend();
        // The inner handler is set up before the trigger, since trigger returns only after the
        // message box has been answered. Two modal runs are nested here: the box inside the
        // dialog.
        WhenModal("QMessageBox", [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            shown = box.text().toStdString();
            box.button(QMessageBox::No)->click();
        });
        form.mDelete->trigger();
        EXPECT_EQ(form.TabCount(), 1) << "No keeps the group";
    });
    Server->ConfigDialog();
    EXPECT_EQ(during, &QtDialogBackend());
    EXPECT_EQ(shown, "Do you really want to delete this group\nand all of it's modules ?");
    EXPECT_TRUE(DefaultDialogBackendInUse()) << "the default comes back";
}

// --- The Qt boxes -------------------------------------------------------------------

class QtBoxesTest : public ::testing::Test {
protected:
    TDialogBackend& Boxes = QtDialogBackend();
};

// The tags must come out as literal characters, and both \r and \r\n must arrive as \n, so the
// three calls share one expected text.
TEST_F(QtBoxesTest, MessageBoxesShowPlainTextWithLineBreaks) {
    const struct {
        const char* Name;
        std::function<void()> Show;
        QMessageBox::Icon Icon;
    } cases[] = {
        {"ShowMessage", [&] { Boxes.ShowMessage("<b>one</b>\rtwo"); }, QMessageBox::NoIcon},
        {"ShowException", [&] { Boxes.ShowException("<b>one</b>\rtwo"); }, QMessageBox::Critical},
        {"MessageDlg", [&] { Boxes.MessageDlg("<b>one</b>\r\ntwo", mtWarning, mbOK, 0); },
         QMessageBox::Warning},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bool seen = false;
        WhenModal("QMessageBox", [&](QWidget& widget) {
            auto& box = static_cast<QMessageBox&>(widget);
            // The checks sit inside the handler and would be skipped silently if no box opened.
            // The flag turns that into a failure.
            seen = true;
            EXPECT_EQ(box.textFormat(), Qt::PlainText);
            EXPECT_EQ(box.text().toStdString(), "<b>one</b>\ntwo");
            EXPECT_EQ(box.icon(), c.Icon);
            box.accept();
        });
        c.Show();
        EXPECT_TRUE(seen);
    }
}

// Escape and the close box press no button directly, yet the caller must get mrNo, so leaving the
// question unanswered counts as a refusal.
TEST_F(QtBoxesTest, AConfirmationReportsTheButtonAndNoWhenClosedWithoutOne) {
    const struct {
        const char* Name;
        std::function<void(QMessageBox&)> Answer;
        int Expected;
    } cases[] = {
        {"Yes", [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); }, mrYes},
        {"No", [](QMessageBox& box) { box.button(QMessageBox::No)->click(); }, mrNo},
        {"Escape", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, mrNo},
        {"CloseBox", [](QMessageBox& box) { box.close(); }, mrNo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WhenModal("QMessageBox", [&](QWidget& widget) { c.Answer(static_cast<QMessageBox&>(widget)); });
        EXPECT_EQ(Boxes.MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, 0), c.Expected);
    }
}

// The string is both input and output: it fills the edit field, takes the new text on accept, and
// stays as it was on reject.
TEST_F(QtBoxesTest, InputQueryShowsThePromptAsPlainText) {
    std::string value = "old";
    WhenModal("QInputDialog", [](QWidget& widget) {
        auto& box = static_cast<QInputDialog&>(widget);
        EXPECT_EQ(box.windowTitle().toStdString(), "Rename Group");
        EXPECT_EQ(box.labelText().toStdString(), "<i>old</i>");
        // labelText returns the same string whichever way it is drawn, so the format is checked on
        // the labels themselves. With Qt's automatic format, the <i> tags would be taken as
        // markup.
        for (QLabel* label : box.findChildren<QLabel*>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(box.textValue().toStdString(), "old");
        box.setTextValue(QStringLiteral("new"));
        box.accept();
    });
    EXPECT_TRUE(Boxes.InputQuery("Rename Group", "<i>old</i>", value));
    EXPECT_EQ(value, "new");
    WhenModal("QInputDialog", [](QWidget& widget) { static_cast<QInputDialog&>(widget).reject(); });
    EXPECT_FALSE(Boxes.InputQuery("Rename Group", "x", value));
    EXPECT_EQ(value, "new");
}

TEST_F(QtBoxesTest, TheFileDialogOpensInTheFolderWithTheFilter) {
    const TavikTest::TTempFolder temp;
    const std::string a = temp.Write("a.bpl", "a");
    const std::string b = temp.Write("b.bpl", "b");
    TOpenDialogRequest request;
    request.InitialDir = temp.Path() + "/";
    request.Filter = "Package Library|*.bpl";
    request.AllowMultiSelect = true;
    std::vector<std::string> files;
    WhenModal("QFileDialog", [&](QWidget& widget) {
        auto& box = static_cast<QFileDialog&>(widget);
        EXPECT_EQ(box.fileMode(), QFileDialog::ExistingFiles);
        EXPECT_EQ(box.nameFilters(), QStringList{QStringLiteral("Package Library (*.bpl)")});
        // absolutePath has no slash at the end, so one is added to both sides to compare equal
        // strings.
        EXPECT_EQ(box.directory().absolutePath().toStdString() + "/", temp.Path() + "/");
        box.reject();
    });
    EXPECT_FALSE(Boxes.OpenFiles(request, files));
    EXPECT_TRUE(files.empty());
}

// Names and masks alternate between the bars. Semicolons inside a mask become spaces and pairs are
// joined by ;; so "B|*.b;*.c" gives "B (*.b *.c)". A name without a mask matches all files, and an
// empty filter stays empty.
TEST(QtFileFilter, TurnsBarSeparatedPairsIntoQtFilters) {
    const struct {
        const char* Given;
        const char* Expected;
    } cases[] = {
        {"Package Library|*.bpl", "Package Library (*.bpl)"},
        {"A|*.a|B|*.b;*.c", "A (*.a);;B (*.b *.c)"},
        {"Odd", "Odd (*)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtFileFilter(c.Given), c.Expected) << c.Given;
}

// A \r\n pair counts as one break, so "\r\r\n" gives two line feeds: one for the lone \r and one
// for the pair. Replacing each character separately would give three.
TEST(QtLineBreaks, TurnsEveryBreakIntoALineFeed) {
    const struct {
        const char* Given;
        const char* Expected;
    } cases[] = {
        {"a\r\nb", "a\nb"}, {"a\rb\r", "a\nb\n"}, {"a\nb", "a\nb"}, {"\r\r\n", "\n\n"}, {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QtLineBreaks(c.Given), c.Expected) << c.Given;
}

} // namespace
