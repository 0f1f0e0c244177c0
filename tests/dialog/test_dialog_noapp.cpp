// What needs no QApplication, and what the dialog does without one: the glyphs,
// the screenshot command, and a clear error instead of a crash.

#include "DialogTestSupport.h"

#include <tavik/dialog/QtDialogs.h>

#include <QCoreApplication>
#include <QImage>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

using namespace Tavik;
using Names = std::vector<std::string>;

namespace {

// The check for an application object has to come before the dialog touches any state: the call
// raises, and afterwards the group list and the installed backend are as they were.
TEST(WithoutApplication, ConfigDialogRaisesAClearError) {
    // Fatal on purpose: the checks below mean nothing once an application object exists.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    TavikTest::DialogRecorder boxes;
    TDynBPLServer server(nullptr);
    server.Groups.Add("A");
    try {
        server.ConfigDialog();
        FAIL() << "no error";
    } catch (const Exception& error) {
        EXPECT_NE(error.Message.find("QApplication"), std::string::npos) << error.Message;
        EXPECT_NE(error.Message.find("Module List"), std::string::npos) << error.Message;
    }
    EXPECT_EQ(server.Groups.ToVector(), (Names{"A"}));
    EXPECT_EQ(&DialogBackend(), &boxes);
    // Building the form directly raises as well, so the refusal does not depend on going through
    // ConfigDialog.
    EXPECT_THROW(TDynBPLForm form(&server), Exception);
}

// With nobody to ask, each question gets its cautious answer: No where Yes and No are offered, OK
// where it is the sole button, and a cancel for input and file choice.
TEST(WithoutApplication, QtBoxesAnswerAsNobodyWouldAnswer) {
    TDialogBackend& boxes = QtDialogBackend();
    boxes.ShowMessage("shown on standard error");
    boxes.ShowException("shown on standard error");
    EXPECT_EQ(boxes.MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, 0), mrNo);
    EXPECT_EQ(boxes.MessageDlg("Note", mtWarning, mbOK, 0), mrOk);
    std::string value = "kept";
    EXPECT_FALSE(boxes.InputQuery("Caption", "Prompt", value));
    // A cancelled query must leave the caller's value untouched.
    EXPECT_EQ(value, "kept");
    std::vector<std::string> files;
    EXPECT_FALSE(boxes.OpenFiles(TOpenDialogRequest{}, files));
}

TEST(Glyphs, TheCommittedBitmapsAreWhatTheGeneratorDraws) {
    const TavikTest::TTempFolder temp;
    // The quotes keep a path with spaces as one shell argument.
    const std::string command = std::string("\"") + TAVIK_MAKE_GLYPHS + "\" \"" + temp.Path() + "/\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"Add.bmp", "Remove.bmp", "Up.bmp", "Down.bmp"}) {
        SCOPED_TRACE(name);
        const std::string committed = std::string(TAVIK_SOURCE_DIR) + "/tavik/dialog/glyphs/" + name;
        std::ifstream file(committed, std::ios::binary);
        // The extra parentheses around the first iterator stop this line from being parsed as a
        // function declaration.
        const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(temp.Read(name), expected) << "run the target tavik-update-glyphs";

        const QImage glyph(QString::fromStdString(committed));
        // Two 16x16 pictures side by side, normal on the left and disabled on the right; the
        // points below are two opposite corners of each.
        ASSERT_EQ(glyph.size(), QSize(32, 16));
        for (const QPoint corner : {QPoint(0, 0), QPoint(16, 0), QPoint(15, 15), QPoint(31, 15)})
            EXPECT_EQ(glyph.pixel(corner) & 0xFFFFFF, 0xFF00FFu) << "magenta background";
        EXPECT_NE(glyph.copy(0, 0, 16, 16), glyph.copy(16, 0, 16, 16)) << "normal and disabled differ";
    }
}

TEST(Screenshot, TheDemoRendersTheDialogToAPng) {
    const TavikTest::TTempFolder temp;
    const std::string demo = std::string(TAVIK_BINARY_DIR) + "/bin/tavik-demo";
    const std::string shot = temp.File("dialog.png");
    const std::string command =
        "QT_QPA_PLATFORM=offscreen \"" + demo + "\" --screenshot-dialog \"" + shot + "\" --font-size 8";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(413, 220));
    std::set<QRgb> colours;
    // Every third pixel is enough: 138 columns by 74 rows, 10212 samples.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20u) << "buttons, glyphs, tabs and text are drawn";

    // An unknown option must end in a failing exit code; its error text is discarded to keep the
    // test output readable.
    EXPECT_NE(std::system(("\"" + demo + "\" --no-such-option 2>/dev/null").c_str()), 0);
}

} // namespace
