// The demo window in German: the host's texts, the library's and the plug-ins' under the German
// locale, set as the demo sets the user's (Demo::SetHostLanguage, which sets the library's
// SetTranslationLocale too), and in English again after a switch at run time. In a program of
// its own: the language stays set for the whole process.

#include "examples/host/DemoWindow.h"
#include "examples/host/HostLanguage.h"
#include "support/OffscreenQtApplication.h"
#include "tests/support/TempFolder.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/dialog/QtDialogs.h>
#include <tavik/dialog/Translations.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <string>

namespace {

// The variable exists only so that the registration runs during static initialization, before main
// starts the tests; nothing reads it, hence maybe_unused. GoogleTest takes ownership of the
// environment, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("demo-german"));

// Ends in a slash, so a package's file name can be appended as it is.
const std::string Plugins = std::string(TAVIK_BINARY_DIR) + "/bin/plugins/";

// Every test gets its own window with the same three packages loaded and the host language set to
// German. The tests count on exactly these three: the status text and the package list are
// compared with that number.
class GermanDemoWindow : public ::testing::Test {
protected:
    // Window is a member and therefore already constructed when this runs, so whatever its
    // constructor showed has to follow the switch to German. The packages are loaded after the
    // switch and after Start.
    void SetUp() override {
        Tavik::InstallQtDialogBackend();
        Tavik::Demo::SetHostLanguage(QLocale(QLocale::German, QLocale::Germany));
        Window.Start();
        Tavik::TDynBPLServer& server = Window.Server();
        server.LoadCustomPackage(Plugins + "Calculator.bpl", "Packages");
        server.LoadCustomPackage(Plugins + "Math.bpl", "Packages");
        server.LoadCustomPackage(Plugins + "Clock.bpl", "Views");
        Window.show();
        // Handles the queued events before a test reads any text, so that updates delivered
        // through the event loop have arrived.
        QApplication::processEvents();
    }
    // Puts the language back because it belongs to the process and not to the window: the next
    // test's Window is constructed before its SetUp sets German again. Shutdown comes first, while
    // the window still exists; the member itself is destroyed only after this.
    void TearDown() override {
        Window.Shutdown();
        Tavik::Demo::SetHostLanguage(QLocale(QLocale::English));
    }

    // Takes the first QLabel found below the status bar and dereferences it unchecked, so the
    // window must have one there. Another label added to the bar could change which text the tests
    // read.
    QString Status() const { return Window.statusBar()->findChild<QLabel*>()->text(); }
    QStringList Headers() const {
        const QTreeWidgetItem* header = Window.PluginList()->headerItem();
        return {header->text(0), header->text(1), header->text(2)};
    }
    // The path is a key that stays English in every language: "File" finds the menu titled
    // "&Datei". A path without a menu gives a null string, so the comparison fails with a message
    // instead of crashing.
    QString MenuTitle(const char* path) const {
        const QMenu* menu = Window.Ui().MenuAt(path);
        return menu == nullptr ? QString() : menu->title();
    }

    // Declared before Window, whose constructor needs the path. Members are destroyed in reverse
    // order, so the folder also outlives the window that uses the configuration.
    TavikTest::TTempFolder Folder{"demo-german"};
    Tavik::Demo::TDemoWindow Window{Folder.File("demo.ini")};
};

// The row of the package `name` in the "Plug-ins" view, or nullptr.
const QTreeWidgetItem* PackageRow(const QTreeWidget& list, const QString& name) {
    // Looks at the top-level rows only; the server and the clients are children of these. The name
    // in column 0 must match exactly, case included.
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        if (list.topLevelItem(i)->text(0) == name)
            return list.topLevelItem(i);
    return nullptr;
}

// The host has a row of its own at the top level but is not counted as a package: the status says
// 3 for Calculator, Math and Clock.
TEST_F(GermanDemoWindow, ShowsTheHostsAndThePlugInsTexts) {
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Tavik-Demo"));
    EXPECT_EQ(Headers(), QStringList({"Paket", "Gruppe", "Beschreibung"}));
    EXPECT_EQ(Status(), QStringLiteral("3 Pakete geladen"));
    const QTreeWidget& list = *Window.PluginList();
    const QTreeWidgetItem* host = PackageRow(list, QStringLiteral("Host"));
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->text(2).startsWith(QStringLiteral("Tavik-Demo, Konfiguration ")))
        << host->text(2).toStdString();
    // Stops the test here if the row has no child, since child(0) would then be nullptr and the
    // next lines dereference it.
    ASSERT_EQ(host->childCount(), 1);
    EXPECT_EQ(host->child(0)->text(0), QStringLiteral("Server DemoServer"));
    EXPECT_TRUE(host->child(0)->text(2).startsWith(QStringLiteral("Dienste: Host.Version, Host.Status; ")))
        << host->child(0)->text(2).toStdString();
    EXPECT_TRUE(host->child(0)->text(2).endsWith(QStringLiteral(" App-Objekte")));

    // Each plug-in's description, as its translation has it.
    const struct {
        const char* Package;
        const char* Description;
    } packages[] = {
        {"Calculator.bpl", "Rechner: Befehle, die die Math-Dienste aufrufen"},
        {"Math.bpl", "Rechendienste: Add, Subtract, Multiply, Divide, Power, Sqrt"},
        {"Clock.bpl", "Uhr: eine angedockte Ansicht, deren Symbol die Uhrzeit zeigt"},
    };
    for (const auto& package : packages) {
        SCOPED_TRACE(package.Package);
        const QTreeWidgetItem* row = PackageRow(list, QString::fromLatin1(package.Package));
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(2), QString::fromUtf8(package.Description));
        ASSERT_GE(row->childCount(), 1);
        EXPECT_TRUE(row->child(0)->text(2).startsWith(QStringLiteral("Dienste: ")))
            << row->child(0)->text(2).toStdString();
    }

    // The menus of the host and of the plug-ins, and the clock's dock.
    EXPECT_EQ(MenuTitle("File"), QStringLiteral("&Datei"));
    EXPECT_EQ(MenuTitle("Math"), QStringLiteral("&Rechnen"));
    EXPECT_EQ(MenuTitle("Help"), QStringLiteral("&Hilfe"));
    const QList<QDockWidget*> docks = Window.findChildren<QDockWidget*>();
    // Only the clock brings a dock. The assertion also keeps front() from being called on an empty
    // list.
    ASSERT_EQ(docks.size(), 1);
    EXPECT_EQ(docks.front()->windowTitle(), QStringLiteral("Uhr"));
}

// Triggers the real menu command and reads the texts from the input dialog it opens, so the
// plug-in's translation is checked where the user sees it.
TEST_F(GermanDemoWindow, TheCalculatorAsksInGerman) {
    const QMenu* math = Window.Ui().MenuAt("Math");
    ASSERT_NE(math, nullptr);
    QAction* add = nullptr;
    // The action is found by its German text, so a missing translation leaves the pointer null and
    // is reported by the assertion below.
    for (QAction* action : math->actions())
        if (action->text() == QStringLiteral("&Addieren..."))
            add = action;
    ASSERT_NE(add, nullptr) << "the Math menu has no \"&Addieren...\"";
    QString title;
    QString prompt;
    // Has to be armed before trigger(), which does not return while the modal dialog is open. The
    // timer fires in the dialog's own event loop, copies the texts and closes it. The captured
    // locals are still alive then, as trigger() runs in their scope. If another kind of window is
    // active, both strings stay empty.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            prompt = box->labelText();
            // Cancels the dialog, which ends its event loop and lets trigger() return without any
            // numbers entered.
            box->reject();
        }
    });
    add->trigger();
    EXPECT_EQ(title, QStringLiteral("Addieren"));
    EXPECT_EQ(prompt, QStringLiteral("Zwei Zahlen, durch ein Leerzeichen getrennt:"));
}

// Every caption and hint of the host's app objects and of the plug-ins' has a German
// translation: those of the forms too, which no lookup over the sources finds.
TEST_F(GermanDemoWindow, EveryAppObjectTextIsTranslated) {
    // Texts that German writes as English does.
    const QStringList same = {QStringLiteral("Plug-ins")};
    // An empty package name stands for the host, whose texts are looked up through Qt in the
    // host's context; other names select the plug-in's own translation.
    const auto check = [&](const Tavik::TDynBPLBase& component, const std::string& package) {
        const Tavik::TAppObjects& objects = *component.AppObjects();
        for (int i = 0; i < objects.Count(); ++i) {
            const Tavik::TAppObject& object = *objects.GetObject(i);
            for (const std::string& text : {object.Caption(), object.Text()}) {
                if (text.empty() || same.contains(QString::fromStdString(text)))
                    continue;
                const QString shown =
                    package.empty()
                        ? QCoreApplication::translate(Tavik::HostTranslationContext(), text.c_str())
                        : Tavik::TranslatePackageText(package, text);
                // Qt's translate returns the source text when it finds no translation, so a result
                // equal to the source counts as untranslated. Words that are the same in both
                // languages must therefore be listed in `same`.
                EXPECT_NE(shown.toStdString(), text)
                    << (package.empty() ? "the host" : package) << " shows it";
            }
        }
    };
    check(Window.Server(), "");
    const Tavik::TList& packages = *Window.Server().GetPackages();
    // Without this, a package that failed to load would simply not be visited and its texts would
    // go unchecked.
    ASSERT_EQ(packages.Count(), 3);
    for (int i = 0; i < packages.Count(); ++i) {
        const Tavik::TPackageRec& record = *packages.Items<Tavik::TPackageRec>(i);
        // Clients are checked under their package's file name. An entry that is not a TDynBPLBase
        // is passed over.
        for (int j = 0; j < record.Clients->Count(); ++j)
            if (const auto* client = dynamic_cast<const Tavik::TDynBPLBase*>(record.Clients->Items(j)))
                check(*client, record.FileName);
    }
}

// The packages stay loaded during the switch, so this covers texts already on display, the
// plug-ins' menu included. The events must be processed before reading them.
TEST_F(GermanDemoWindow, SwitchesBackToEnglishWhileOpen) {
    Tavik::Demo::SetHostLanguage(QLocale(QLocale::English));
    QApplication::processEvents();
    EXPECT_EQ(Window.windowTitle(), QStringLiteral("Tavik demo"));
    EXPECT_EQ(Headers(), QStringList({"Package", "Group", "Description"}));
    EXPECT_EQ(Status(), QStringLiteral("3 packages loaded"));
    EXPECT_EQ(MenuTitle("Math"), QStringLiteral("&Math"));
}

} // namespace
