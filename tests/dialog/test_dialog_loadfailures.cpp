// The summary of a start's failures as the user sees it: one real window after the last
// package (on the offscreen platform) that lists each package with its group and reason,
// keeps every path whole and every reason readable in full, and opens the Module List.

#include "DialogTestSupport.h"

#include <tavik/dialog/QtDialogs.h>

#include <QApplication>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

using namespace Tavik;
using DialogTest::Fixture;

namespace {

// The window opens on the Qt backend, over a configuration whose first group lists a missing
// file, a package whose start-up raises and one that loads, and whose second group a file
// that is no package, in a folder whose name is too long for any box.
class LoadFailureWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Copy(Fixture("dialog_alpha"), Long + "/alpha.bpl");
        Folder.Copy(Fixture("dialog_initfails"), Long + "/fails.bpl");
        Folder.Write(Long + "/text.bpl", "This is no package.\n");
        Folder.Write("host.ini", "[Tavik Groups]\nTools=\nShare=\n[Tavik_Tools]\n" + Long +
                                     "/missing.bpl=\n" + Long + "/fails.bpl=\n" + Long +
                                     "/alpha.bpl=\n[Tavik_Share]\n" + Long + "/text.bpl=\n");
        Server = std::make_unique<TDynBPLServer>(nullptr);
        Server->SetPathSaveType(stRelativeToIni);
        Server->SetIniFileName(Folder.File("host.ini"));
        Previous = SetDialogBackend(&QtDialogBackend());
    }
    void TearDown() override {
        SetDialogBackend(Previous);
        Server.reset();
    }

    /// Runs `action` on the summary window once it shows; closes it if `action` left it open.
    static void WhenSummaryOpens(std::function<void(QDialog&)> action) {
        DialogTest::WhenModal("QDialog", [action](QWidget& widget) {
            ASSERT_EQ(widget.objectName(), QStringLiteral("TavikLoadFailures"));
            action(static_cast<QDialog&>(widget));
        });
    }

    const std::string Long = "a-folder-whose-name-is-long-enough-to-be-wrapped-in-a-message-box/plugins";
    TavikTest::TTempFolder Folder{"failures"};
    std::unique_ptr<TDynBPLServer> Server;
    TDialogBackend* Previous = nullptr;
};

TEST_F(LoadFailureWindowTest, OneWindowListsEachFailedPackage) {
    Server->SetLoadFailureReport(lrSummary);
    bool shown = false;
    WhenSummaryOpens([&](QDialog& window) {
        shown = true;
        auto* list = window.findChild<QTreeWidget*>(QStringLiteral("Failures"));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->topLevelItemCount(), 3);
        ASSERT_EQ(Server->NotLoadedPackages.size(), 3u) << "the read is over when the window shows";
        const char* const names[] = {"missing.bpl", "fails.bpl", "text.bpl"};
        const char* const groups[] = {"Tools", "Tools", "Share"};
        for (int row = 0; row < 3; ++row) {
            const QTreeWidgetItem* item = list->topLevelItem(row);
            const TNotLoadedPackage& entry = Server->NotLoadedPackages[static_cast<std::size_t>(row)];
            EXPECT_EQ(item->text(0).toStdString(), names[row]);
            EXPECT_EQ(item->text(1).toStdString(), groups[row]);
            // The row names the file: its reason does not name it again.
            EXPECT_EQ(item->text(2).indexOf(QString::fromStdString(entry.FileName)), -1)
                << item->text(2).toStdString();
            EXPECT_FALSE(item->text(2).isEmpty());
            // The whole file and reason are a hover away, as plain text.
            EXPECT_NE(item->toolTip(0).indexOf(QString::fromStdString(entry.FileName).toHtmlEscaped()), -1);
            EXPECT_NE(item->toolTip(2).indexOf(QString::fromStdString(OneLine(entry.Reason)).toHtmlEscaped()),
                      -1)
                << item->toolTip(2).toStdString();
            // No name is cut.
            EXPECT_GE(list->header()->sectionSize(0), list->fontMetrics().horizontalAdvance(item->text(0)));
        }
        // The details hold every message whole, on lines that are never wrapped.
        auto* details = window.findChild<QPlainTextEdit*>(QStringLiteral("Details"));
        auto* detailsButton = window.findChild<QPushButton*>(QStringLiteral("DetailsButton"));
        ASSERT_NE(details, nullptr);
        ASSERT_NE(detailsButton, nullptr);
        EXPECT_FALSE(details->isVisible());
        detailsButton->click();
        EXPECT_TRUE(details->isVisible());
        EXPECT_EQ(details->lineWrapMode(), QPlainTextEdit::NoWrap);
        for (const TNotLoadedPackage& entry : Server->NotLoadedPackages)
            EXPECT_NE(details->toPlainText().indexOf(QString::fromStdString(QtLineBreaks(entry.Reason))), -1)
                << entry.Reason;
        // The window fits on the screen.
        EXPECT_TRUE(window.screen()->availableGeometry().contains(window.frameGeometry()));
        window.reject();
    });
    Server->LoadFromIniFile();
    EXPECT_TRUE(shown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(LoadFailureWindowTest, TheModuleListOpensFromTheWindow) {
    Server->SetLoadFailureReport(lrSummary);
    bool opened = false;
    WhenSummaryOpens([&](QDialog& window) {
        DialogTest::WhenDialogOpens([&](TDynBPLForm& form) {
            opened = true;
            EXPECT_EQ(form.TabCount(), 2);
        });
        auto* moduleList = window.findChild<QPushButton*>(QStringLiteral("ModuleListButton"));
        ASSERT_NE(moduleList, nullptr);
        moduleList->click();
    });
    Server->LoadFromIniFile();
    EXPECT_TRUE(opened);
}

TEST_F(LoadFailureWindowTest, EachFailureKeepsItsOwnBoxByDefault) {
    int boxes = 0;
    std::function<void()> next;
    next = [&] {
        DialogTest::WhenModal("QMessageBox", [&](QWidget&) {
            if (++boxes < 3)
                next();
        });
    };
    next();
    Server->LoadFromIniFile();
    EXPECT_EQ(boxes, 3);
}

} // namespace
