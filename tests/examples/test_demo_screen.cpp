// The demo window as it opens: fitted into the screen's available area, where it was when it
// closed, its Help menu and the usual keys, on Qt's offscreen platform (a screen of 800 x 600).

#include "examples/host/DemoWindow.h"
#include "examples/host/ScreenFit.h"
#include "examples/host/WindowSettings.h"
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

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

// Lies outside the unnamed namespace on purpose: GoogleTest finds PrintTo through the argument's
// namespace, and QRect belongs to the global one. Without it a failed comparison would show the
// rectangle's bytes.
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ") " << r.width() << "x" << r.height();
}

namespace {

using TavikTest::PrintTo;

// Registered during static initialization, so it is set up before the first test asks for a screen
// or builds a window. GoogleTest owns the object.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("demo-screen"));

// The rectangles are given as x, y, width, height.
struct FitCase {
    const char* Name;
    QRect Window;
    QRect Available;
    QRect Fitted;
};

class FitIntoScreen : public ::testing::TestWithParam<FitCase> {};

// Works on plain rectangles without a window, so screens of any size and position can be tried on
// the one offscreen screen.
TEST_P(FitIntoScreen, MovesAndShrinksAsLittleAsNeeded) {
    const FitCase& c = GetParam();
    EXPECT_EQ(Tavik::Demo::FitIntoScreen(c.Window, c.Available), c.Fitted);
}

// The size is cut first, then the position moved. A window of 900 x 600 saved at (2200, 1300) fits
// a screen of 1280 x 900 at most at x = 1280 - 900 = 380 and y = 900 - 600 = 300. Each direction
// is treated by itself: TooWideOnly loses width and moves to x = 0, but keeps y = 100 and its
// height. An empty available area changes nothing.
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
    TavikTest::CaseName());

class DemoWindowTest : public ::testing::Test {
protected:
    // New for each test, so no test reads a configuration saved by another.
    TavikTest::TTempFolder Folder{"demo-screen"};
};

TEST_F(DemoWindowTest, NeverOpensLargerThanTheScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // On a wider screen the default size could fit by itself and the test would prove nothing, so
    // it stops here.
    ASSERT_LT(available.width(), 980) << "the case needs a screen smaller than the window's default size";
    Tavik::Demo::TDemoWindow window(Folder.File("demo.ini"));
    window.show();
    QApplication::processEvents();
    // The frame is what must fit, title bar and borders included, not just the area inside it.
    EXPECT_TRUE(available.contains(window.frameGeometry())) << window.frameGeometry().width();
    // A geometry saved on a larger screen is fitted when it is put back.
    window.setGeometry(1500, 900, 1200, 700);
    // At 1200 x 700 the window is larger than the screen and lies beyond its edge, so it must both
    // shrink and move.
    window.FitToScreen();
    EXPECT_TRUE(available.contains(window.frameGeometry()));
}

// The window opens where it closed, fitted into this screen when it was saved on a larger one.
struct SavedGeometryCase {
    const char* Name;
    // The area inside the frame, as QWidget::geometry() gives it. It is written to the
    // configuration before the window is built.
    QRect Saved;
    bool Fitted; ///< it opens fitted into the available area, else exactly as saved
};

// Takes the parameter through WithParamInterface because DemoWindowTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class SavedGeometry : public DemoWindowTest, public ::testing::WithParamInterface<SavedGeometryCase> {};

TEST_P(SavedGeometry, OpensAsSavedWithinTheScreen) {
    const SavedGeometryCase& c = GetParam();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_FALSE(available.contains(QRect(0, 0, 3000, 2000))) << "the cases need a screen below 3000 x 2000";
    // The note and the empty group are there to be found again after closing: saving the geometry
    // must not rewrite the file from scratch.
    const std::string ini = Folder.Write(
        "demo.ini", "; the user's note\n[Tavik Groups]\nPackages=\n\n"
                    "[Window]\nLeft=" +
                        std::to_string(c.Saved.left()) + "\nTop=" + std::to_string(c.Saved.top()) +
                        "\nWidth=" + std::to_string(c.Saved.width()) +
                        "\nHeight=" + std::to_string(c.Saved.height()) + "\n");
    {
        Tavik::Demo::TDemoWindow window(ini);
        window.Start();
        window.show();
        QApplication::processEvents();
        if (c.Fitted) {
            EXPECT_TRUE(available.contains(window.frameGeometry()));
            // The saved size excludes the frame and the limit includes it, so the frame's share is
            // added before comparing.
            const QSize frame = window.frameGeometry().size() - window.geometry().size();
            // Width and height are limited separately. With all of 800 x 600 available, 3000 x
            // 2000 opens at 800 x 600, while the window off the screen keeps its 300 x 200, plus
            // the frame, and is only moved.
            EXPECT_EQ(window.frameGeometry().size(), (c.Saved.size() + frame).boundedTo(available.size()));
        } else {
            EXPECT_EQ(window.geometry(), c.Saved);
        }
        // Differs from all the saved cases, so the old values left in the file cannot pass for the
        // new ones.
        window.setGeometry(60, 70, 420, 380);
        window.close();
    }
    // Closing saves the geometry beside what the server keeps in the file.
    const std::string text = TavikTest::ReadFile(ini);
    EXPECT_NE(text.find("; the user's note"), std::string::npos) << text;
    EXPECT_NE(text.find("[Tavik Groups]"), std::string::npos) << text;
    // This section was not in the file as written above, so finding it shows that the server's
    // part was saved as well.
    EXPECT_NE(text.find("[Tavik ConfigDialog]"), std::string::npos) << text;
    // Compares the section as one piece, which fixes the order of its keys and that Maximized is
    // added though the input had none.
    EXPECT_NE(text.find("[Window]\nLeft=60\nTop=70\nWidth=420\nHeight=380\nMaximized=0\n"), std::string::npos)
        << text;
    // Reads the file back with the function meant for it, so writing and reading are held to the
    // same form.
    const std::optional<Tavik::Demo::TWindowGeometry> saved = Tavik::Demo::ReadWindowGeometry(ini);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->Normal, QRect(60, 70, 420, 380));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SavedGeometry,
    ::testing::Values(SavedGeometryCase{"FromALargerScreen", {100, 50, 3000, 2000}, true},
                      SavedGeometryCase{"OffTheScreen", {2500, 1800, 300, 200}, true},
                      SavedGeometryCase{"Small", {40, 30, 500, 400}, false}),
    TavikTest::CaseName());

// Nothing or nonsense saved: the window keeps its own size; a window never shown saves nothing.
TEST_F(DemoWindowTest, WithoutAUsableSavedGeometryTheDefaultStays) {
    // A window that is neither started nor shown supplies the size to expect. It is destroyed at
    // the end of this line, so the rectangle has to be a copy.
    const QRect unsaved = Tavik::Demo::TDemoWindow(Folder.File("none.ini")).geometry();
    // An empty file, a width of zero, and a width that is no number with the position missing as
    // well. Each must be refused as a whole, even where the height is usable.
    for (const char* section :
         {"", "[Window]\nLeft=10\nTop=10\nWidth=0\nHeight=300\n", "[Window]\nWidth=wide\nHeight=300\n"}) {
        SCOPED_TRACE(section);
        const std::string ini = Folder.Write("demo.ini", section);
        EXPECT_FALSE(Tavik::Demo::ReadWindowGeometry(ini).has_value());
        Tavik::Demo::TDemoWindow window(ini);
        window.Start();
        EXPECT_EQ(window.geometry(), unsaved);
        window.Shutdown();
        // A window never shown writes no geometry: the section stays as it was, or missing.
        const std::string text = TavikTest::ReadFile(ini);
        // Searching for an empty text would succeed anywhere, so for the empty file the section
        // written by the server is looked for instead.
        EXPECT_NE(text.find(*section == '\0' ? "[Tavik Groups]" : section), std::string::npos) << text;
        // None of the inputs contains this key, so finding it would mean that a geometry was
        // written.
        EXPECT_EQ(text.find("Maximized"), std::string::npos) << text;
    }
}

TEST_F(DemoWindowTest, HelpMenuAndTheUsualKeys) {
    Tavik::Demo::TDemoWindow window(Folder.File("demo.ini"));
    window.Start();
    QMenu* file = window.Ui().MenuAt("File");
    QMenu* help = window.Ui().MenuAt("Help");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(window.menuBar()->actions().back(), help->menuAction()) << "Help comes last";
    const QList<QAction*> entries = file->actions();
    // The entry before the last is read below, so there must be at least two.
    ASSERT_GE(entries.size(), 2);
    QAction* quit = entries.back();
    EXPECT_EQ(quit->text(), QStringLiteral("&Quit"));
    EXPECT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(entries[entries.size() - 2]->isSeparator()) << "a separator before Quit";
    const auto save = std::find_if(entries.begin(), entries.end(), [](const QAction* action) {
        return action->text() == QStringLiteral("&Save configuration");
    });
    ASSERT_NE(save, entries.end()) << "the File menu has no \"&Save configuration\"";
    // Save uses Qt's standard key, which depends on the platform, whereas Quit is compared with a
    // fixed Ctrl+Q.
    EXPECT_EQ((*save)->shortcut(), QKeySequence(QKeySequence::Save));
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_TRUE(help->actions().front()->text().startsWith(QStringLiteral("&About")));
    // Each menu shows an icon at every command or at none.
    for (QMenu* menu : {file, help}) {
        // Counted for each menu separately and without its separators: three commands with two
        // icons fail, while one menu may have icons and the other none.
        int withIcon = 0;
        int commands = 0;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) {
                ++commands;
                withIcon += action->icon().isNull() ? 0 : 1;
            }
        EXPECT_TRUE(withIcon == 0 || withIcon == commands) << menu->title().toStdString();
    }
    window.Shutdown();
}

} // namespace
