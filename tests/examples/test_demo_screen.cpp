// The demo window as it opens: fitted into the screen's available area, its Help menu and
// the usual keys, on Qt's offscreen platform (a screen of 800 x 600).

#include "examples/host/DemoWindow.h"
#include "examples/host/ScreenFit.h"
#include "support/OffscreenQtApplication.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include <tavik/qtui/AppObjectUi.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, and QRect lives in the global namespace, so
// the function has to stand outside the unnamed namespace below. Without it a failed comparison
// would print the raw bytes of the rectangles.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ") " << r.width() << "x" << r.height();
}

namespace {

using TavikTest::PrintTo;

// The initializer runs before main, which registers the environment in time for RUN_ALL_TESTS.
// GoogleTest owns and deletes the object; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("demo-screen"));

// The rectangles are written as {x, y, width, height}, in the coordinates of the whole desktop, so
// a second screen need not start at 0.
struct FitCase {
    const char* Name;
    QRect Window;
    QRect Available;
    QRect Fitted;
};

class FitIntoScreen : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitIntoScreen, MovesAndShrinksAsLittleAsNeeded) {
    const FitCase& c = GetParam();
    EXPECT_EQ(Tavik::Demo::FitIntoScreen(c.Window, c.Available), c.Fitted);
}

// Size is cut first, then position moves. The window saved at 2200, 1300 with 900 x 600 ends at
// 1280 - 900 = 380 and 900 - 600 = 300, flush with the right and bottom edges. TooWideOnly loses
// width and its x but keeps y = 100, as each direction is handled by itself. An empty available
// area returns the window unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitIntoScreen,
    ::testing::Values(
        FitCase{"InsideStaysAsItIs", {20, 20, 980, 620}, {0, 0, 1280, 900}, {20, 20, 980, 620}},
        // The demo's window at 144 dpi: 1470 x 930 on a screen of 1280 x 900 with a panel on top.
        FitCase{"LargerThanTheScreenIsCut", {0, 0, 1470, 930}, {0, 28, 1280, 872}, {0, 28, 1280, 872}},
        FitCase{"SavedOnALargerScreenComesBackIn",
                {2200, 1300, 900, 600},
                {0, 0, 1280, 900},
                {380, 300, 900, 600}},
        FitCase{"LeftAndAboveComesBackIn", {-300, -50, 600, 400}, {0, 0, 1280, 900}, {0, 0, 600, 400}},
        FitCase{"TooWideOnly", {100, 100, 2000, 300}, {0, 0, 1280, 900}, {0, 100, 1280, 300}},
        FitCase{"ASecondScreenOnTheRight", {1300, 50, 700, 500}, {1280, 0, 1920, 1080}, {1300, 50, 700, 500}},
        FitCase{"FromTheFirstScreenOntoTheSecond",
                {100, 50, 700, 500},
                {1280, 0, 1920, 1080},
                {1280, 50, 700, 500}},
        FitCase{"NoAvailableAreaLeavesIt", {10, 10, 300, 200}, {}, {10, 10, 300, 200}}),
    [](const auto& info) { return std::string(info.param.Name); });

class DemoWindowTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the tests do not share a demo.ini. As a
    // member it also outlives the window created in the test body.
    TavikTest::TTempFolder Folder{"demo-screen"};
};

TEST_F(DemoWindowTest, NeverOpensLargerThanTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Guards the test's meaning: on a screen of 980 or wider the default window could fit without
    // any fitting, and the checks would prove nothing.
    ASSERT_LT(available.width(), 980) << "the case needs a screen smaller than the window's default size";
    Tavik::Demo::TDemoWindow window(Folder.File("demo.ini"));
    window.show();
    // Lets Qt handle the events queued by show() before the geometry is read.
    QApplication::processEvents();
    // frameGeometry includes the window frame, so the title bar and borders must fit as well.
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().width();
    // A geometry saved on a larger screen is fitted when it is put back.
    window.setGeometry(1500, 900, 1200, 700);
    // 1200 x 700 at 1500, 900 is both too large for the 800 x 600 screen and wholly outside it, so
    // this call has to shrink and move.
    window.FitToScreen();
    EXPECT_TRUE(available.contains(window.frameGeometry()));
}

TEST_F(DemoWindowTest, HelpMenuAndTheUsualKeys) {
    Tavik::Demo::TDemoWindow window(Folder.File("demo.ini"));
    // The menus are looked up only after the start.
    window.Start();
    QMenu* file = window.Ui().MenuAt("File");
    QMenu* help = window.Ui().MenuAt("Help");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(window.menuBar()->actions().back(), help->menuAction()) << "Help comes last";
    const QList<QAction*> entries = file->actions();
    // Needed before back() and the access to size() - 2 below, which would be out of range on a
    // shorter menu.
    ASSERT_GE(entries.size(), 2);
    QAction* quit = entries.back();
    EXPECT_EQ(quit->text(), QStringLiteral("&Quit"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator()) << "a separator before Quit";
    for (QAction* action : entries) {
        if (action->text() == QStringLiteral("&Save configuration")) {
            // Compared with Qt's standard key, so the expected shortcut is the platform's own
            // binding for saving.
            EXPECT_EQ(action->shortcut(), QKeySequence(QKeySequence::Save));
        }
    }
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_TRUE(help->actions().front()->text().startsWith(QStringLiteral("&About")));
    // Each menu shows an icon at every command or at none.
    for (QMenu* menu : {file, help}) {
        // Separators are left out of both counts, since they carry no icon and would make a
        // complete menu look incomplete.
        int withIcon = 0;
        int commands = 0;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
                ++commands;
                withIcon += action->icon().isNull() ? 0 : 1;
            }
        EXPECT_TRUE(withIcon == 0 || withIcon == commands) << menu->title().toStdString();
    }
    // Start() is paired with Shutdown() while the window still exists; it is destroyed when the
    // test body ends.
    window.Shutdown();
}

} // namespace
