/*
 * Plays a fixed script of user actions against a live demo window and compares what menus, tool
 * bar, docks, dialogs and the saved configuration show with exact expected texts. Run leads
 * through the stages in order: start, first use of the calculator, its commands, live changes of
 * the clock, the Module List dialog, shutdown. The stages build on each other, since each finds
 * the packages as the one before left them. Dialog boxes are answered by a scripted backend, so no
 * step waits for a person. A failed expectation is reported and counted but does not end the run;
 * the count decides the result.
 */
#include "SelfTest.h"

#include "examples/host/DemoHost.h"
#include "examples/host/DemoWindow.h"
#include <tavik/core/AppObject.h>
#include <tavik/dialog/BPLForm.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/dialogs/Dialogs.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <vector>

namespace DemoTest {

using Tavik::Demo::TDemoWindow;

namespace {

using Texts = std::vector<std::string>;

// Formats a list for the detail of a failed check: the texts "a" and "b" become {"a", "b"}, and an
// empty list becomes {}.
std::string Show(const Texts& texts) {
    std::string out = "{";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i == 0 ? "\"" : ", \"") + texts[i] + "\"";
    return out + "}";
}

// The boxes answer from the script and remember what they were shown.
class TScriptedBoxes final : public Tavik::TDialogBackend {
public:
    // Constructing the object makes it the active dialog backend and keeps the one it replaced;
    // the destructor puts that one back. Backends installed this way must therefore be destroyed
    // in the reverse order.
    TScriptedBoxes() : FPrevious(Tavik::SetDialogBackend(this)) {}
    ~TScriptedBoxes() override { Tavik::SetDialogBackend(FPrevious); }
    // A copy would hold the same FPrevious and restore it a second time, while not being the
    // installed backend itself.
    TScriptedBoxes(const TScriptedBoxes&) = delete;
    TScriptedBoxes& operator=(const TScriptedBoxes&) = delete;

    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    // Answers yes to whatever is asked. The question is stored with the plain messages, so
    // LastMessage sees both kinds.
    int MessageDlg(const std::string& text, Tavik::TMsgDlgType, Tavik::TMsgDlgButtons, int) override {
        Messages.push_back(text);
        return Tavik::mrYes;
    }
    // Each call uses up one scripted answer. With none left it returns false and leaves value
    // untouched, as when the user cancels.
    bool InputQuery(const std::string&, const std::string&, std::string& value) override {
        if (Inputs.empty())
            return false;
        value = Inputs.front();
        Inputs.pop_front();
        return true;
    }
    // The request is recorded before the script is consulted, so a dialog that gets no answer can
    // still be examined. One element of Files is the complete answer to one dialog and may name
    // several files.
    bool OpenFiles(const Tavik::TOpenDialogRequest& request, std::vector<std::string>& files) override {
        Opened.push_back(request);
        if (Files.empty())
            return false;
        files = Files.front();
        Files.pop_front();
        return true;
    }
    // Errors are kept apart from Messages because Run counts them at the end.
    void ShowException(const std::string& message) override { Errors.push_back(message); }

    std::string LastMessage() const { return Messages.empty() ? std::string() : Messages.back(); }
    std::string LastError() const { return Errors.empty() ? std::string() : Errors.back(); }

    // Queues of answers, consumed from the front; the tests fill them just before the action that
    // opens the box.
    std::deque<std::string> Inputs;
    std::deque<std::vector<std::string>> Files;
    std::vector<Tavik::TOpenDialogRequest> Opened;
    Texts Messages;
    Texts Errors;

private:
    Tavik::TDialogBackend* FPrevious;
};

// Holds the state of one run. Boxes is a member, so the scripted backend is in force for as long
// as this object lives. The window and its Ui are only referenced and must outlive it.
class TSelfTest {
public:
    // The folder gets its trailing delimiter here, because Shot and Run append file names to it
    // directly.
    TSelfTest(TDemoWindow& window, const std::string& folder)
        : W(window), Ui(window.Ui()), Folder(Tavik::IncludeTrailingPathDelimiter(folder)) {}

    int Run();

private:
    // Records one expectation and goes on either way. The detail is printed only on failure, but
    // callers build it before the call even when the check passes, so its expression must cope
    // with null pointers and empty lists.
    void Check(const std::string& name, bool passed, const std::string& detail = {}) {
        std::string line = (passed ? "ok - " : "not ok - ") + name;
        if (!passed && !detail.empty())
            line += ": " + detail;
        Report.push_back(line);
        // Flushing each line keeps the outcome so far visible if the process dies; the report file
        // is written only at the end of Run.
        std::cout << line << std::endl;
        if (!passed)
            ++Failures;
    }

    // Lets time pass while events are handled, so painting and timers go on; a plain sleep would
    // freeze the window. The 20 limits one round of event handling in milliseconds, after which
    // the elapsed time is looked at again.
    static void Wait(int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < milliseconds)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Tests the condition before handling events, so one that already holds returns at once. A
    // timeout gives false, which means that a caller expecting false waits the whole time.
    static bool WaitUntil(const std::function<bool()>& done, int milliseconds) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > milliseconds)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // What is on the screen, as the display server holds it.
    void Shot(const std::string& name) {
        // Gives pending painting time to reach the display. Grabbing window 0 takes the whole
        // screen, so open menus and dialogs, which are windows of their own, are in the picture
        // too.
        Wait(250);
        QScreen* screen = QGuiApplication::primaryScreen();
        const QPixmap picture = screen == nullptr ? QPixmap() : screen->grabWindow(0);
        // Shots is raised first, so the numbering begins at 1, as in "1-started.png", and the
        // files sort in the order of the steps up to the ninth.
        const std::string file = Folder + std::to_string(++Shots) + "-" + name + ".png";
        Check("screenshot " + file, !picture.isNull() && picture.save(QString::fromStdString(file), "PNG"));
    }

    // Hidden menus are left out. The texts keep their "&" marks and their order, and the checks
    // compare both.
    Texts MenuBarTitles() const {
        Texts titles;
        for (QAction* action : W.menuBar()->actions())
            if (action->isVisible())
                titles.push_back(action->text().toStdString());
        return titles;
    }

    // Separators are skipped, hidden entries are not. A menu that does not exist gives an empty
    // list, just as an empty menu does.
    Texts MenuEntries(const std::string& path) const {
        Texts entries;
        if (QMenu* menu = Ui.MenuAt(path))
            for (QAction* action : menu->actions())
                if (!action->isSeparator())
                    entries.push_back(action->text().toStdString());
        return entries;
    }

    // Finds the first entry with exactly this text, "&" included; nullptr when the menu or the
    // entry is missing.
    QAction* Entry(const std::string& path, const std::string& text) const {
        if (QMenu* menu = Ui.MenuAt(path))
            for (QAction* action : menu->actions())
                if (action->text().toStdString() == text)
                    return action;
        return nullptr;
    }

    // Runs a command of a menu as a user would pick it.
    bool Pick(const std::string& path, const std::string& text) {
        // A disabled action would ignore the trigger silently, so it is refused here and the
        // caller can report it. For a command that opens a modal dialog, the trigger returns only
        // after the dialog has closed.
        QAction* action = Entry(path, text);
        if (action == nullptr || !action->isEnabled())
            return false;
        action->trigger();
        QApplication::processEvents();
        return true;
    }

    // Recognises the dock by the start of its object name, since the title changes when the clock
    // is paused. The search covers all descendants, so the parent test limits it to docks that
    // belong directly to the window.
    QDockWidget* ClockDock() const {
        for (QDockWidget* dock : W.findChildren<QDockWidget*>())
            if (dock->objectName().startsWith(QStringLiteral("Clock_")) && dock->parent() == &W)
                return dock;
        return nullptr;
    }

    // The dock's toggle keeps the name the clock registered it with, not the time of its title.
    bool HasClockToggle() const { return Contains(MenuEntries("View"), "Clock"); }

    // The tool bar's commands, "|" for a separator.
    Texts ToolBarTexts() const {
        // Unlike MenuEntries this keeps the separators, because the grouping of the buttons is
        // part of what is checked.
        Texts texts;
        for (QAction* action : Ui.ToolBar()->actions())
            texts.push_back(action->isSeparator() ? "|" : action->text().toStdString());
        return texts;
    }

    // The entries of a menu as the user reads them, without the marks of their shortcut keys.
    Texts ReadEntries(const std::string& path) const {
        // Removing the marks makes "Clock" and "&Clock" equal, which a comparison of the raw texts
        // would take for two different entries.
        Texts entries = MenuEntries(path);
        for (std::string& entry : entries)
            entry.erase(std::remove(entry.begin(), entry.end(), '&'), entry.end());
        return entries;
    }

    static bool Contains(const Texts& texts, const std::string& text) {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Whether any of the package file's code or data is mapped into the process.
    static bool Mapped(const std::string& bareName) {
        // Linux lists each mapped file with its path here. The slash in front of the name makes it
        // match a whole file name, so a longer name that merely ends the same way does not count.
        std::ifstream maps("/proc/self/maps");
        std::string line;
        while (std::getline(maps, line))
            if (line.find("/" + bareName + ".bpl") != std::string::npos)
                return true;
        return false;
    }

    // Tells whether the server lists the package as declared; CheckFirstUse and CheckShutdown use
    // it for the state in which the commands are there but the code is not loaded.
    bool Declared(const std::string& bareName) const {
        return std::any_of(W.Server().DeclaredPackages.begin(), W.Server().DeclaredPackages.end(),
                           [&](const Tavik::TDeclaredPackage& entry) {
                               return Tavik::ExtractFileName(entry.FileName) == bareName + ".bpl";
                           });
    }

    // Gives the stored file name of a package in the server's list, or an empty string when it is
    // not there. The checks use the empty result to mean "not loaded"; a null list counts as an
    // empty one.
    std::string PackageFile(const std::string& bareName) const {
        const Tavik::TList* packages = W.Server().GetPackages();
        for (int i = 0; packages != nullptr && i < packages->Count(); ++i) {
            const auto* record = packages->Items<Tavik::TPackageRec>(i);
            if (Tavik::AnsiSameFileName(Tavik::ExtractFileName(record->FileName), bareName + ".bpl"))
                return record->FileName;
        }
        return {};
    }

    void CheckStart();
    void OpenMenu(const std::string& path, const std::string& subPath);
    void CloseMenus();
    void CheckFirstUse();
    void CheckCommands();
    void CheckLiveWrites();
    void DriveDialog(Tavik::TDynBPLForm& form);
    bool SelectTab(Tavik::TDynBPLForm& form, const std::string& group);
    bool SelectPackage(Tavik::TDynBPLForm& form, const std::string& bareName);
    void CheckCalculation(const std::string& what, const std::string& expected);
    void CheckShutdown();

    TDemoWindow& W;
    Tavik::TAppObjectUi& Ui;
    std::string Folder;
    TScriptedBoxes Boxes;
    Texts Report;
    int Failures = 0;
    int Shots = 0;
    // Filled by Run once all three packages are loaded, because their records are gone after the
    // removal in DriveDialog, which needs these names to add them again.
    std::string ClockFile, MathFile, CalculatorFile;
};

void TSelfTest::CheckStart() {
    W.setGeometry(20, 20, 980, 620);
    W.show();
    // A shown widget need not be on the screen yet. The native window may still be missing, hence
    // the null test, and only its exposed state says that it can be seen; ten seconds are allowed
    // for that.
    Check("the window is shown on the display",
          WaitUntil([&] { return W.windowHandle() != nullptr && W.windowHandle()->isExposed(); }, 10000));
    Wait(300);

    Check("the menu bar holds the host's and the plug-ins' menus",
          MenuBarTitles() == Texts{"&File", "&View", "&Math", "&Help"}, Show(MenuBarTitles()));
    Check("File holds the host's commands",
          MenuEntries("File") == Texts{"&Module List...", "&Save configuration", "&Quit"},
          Show(MenuEntries("File")));
    Check("Math holds the calculator's commands",
          MenuEntries("Math") == Texts{"&Add...", "&Multiply...", "&Divide...", "Square &root..."},
          Show(MenuEntries("Math")));
    Check("View holds the clock's dock and its submenu",
          HasClockToggle() && Contains(MenuEntries("View"), "Clock &controls"), Show(MenuEntries("View")));
    // A set drops duplicates, so equal sizes prove that the texts differ: three entries with two
    // alike would give a set of two.
    const Texts view = ReadEntries("View");
    Check("no two entries of View read alike",
          std::set<std::string>(view.begin(), view.end()).size() == view.size(), Show(view));
    Check("View/Clock holds the clock's commands",
          MenuEntries("View/Clock") == Texts{"&Pause", "Show &seconds"}, Show(MenuEntries("View/Clock")));

    // "&Divide..." and "Show &seconds" appear in the menus but are not expected on the bar, which
    // takes only commands with an image.
    const Texts bar = ToolBarTexts();
    // The declared commands are announced once the start has loaded the others: their buttons
    // come after those of the packages loaded at start.
    Check("the tool bar holds the commands with images, the host's and each plug-in's apart",
          bar == Texts{"&Module List...", "&Save configuration", "&Quit", "|", "&Pause", "|", "&Add...",
                       "&Multiply...", "Square &root..."},
          Show(bar));
    const QAction* multiply = Entry("Math", "&Multiply...");
    Check("a command's tool tip says what it does for the user",
          multiply != nullptr && multiply->toolTip() == QStringLiteral("Multiplies two numbers"),
          multiply == nullptr ? "no Math/Multiply" : multiply->toolTip().toStdString());
    Check("the one view shows without a tab bar", !Ui.Views()->tabBar()->isVisible());

    QDockWidget* dock = ClockDock();
    Check("the clock's dock is shown", dock != nullptr && dock->isVisible());
    Check("the dock holds the clock face",
          dock != nullptr && dock->findChild<QWidget*>(QStringLiteral("ClockFace")) != nullptr &&
              dock->findChild<QWidget*>(QStringLiteral("ClockFace"))->isVisible());
    // Item 0 is the host and the packages follow, hence four items for three packages, with item 1
    // the first package.
    Check("the Plug-ins view lists the host and three packages", W.PluginList()->topLevelItemCount() == 4,
          std::to_string(W.PluginList()->topLevelItemCount()) + " items");
    const QTreeWidgetItem* first =
        W.PluginList()->topLevelItemCount() > 1 ? W.PluginList()->topLevelItem(1) : nullptr;
    Check("the Plug-ins view shows the calculator first, as loading on first use",
          first != nullptr && first->text(0) == QStringLiteral("Calculator.bpl") &&
              first->text(2).endsWith(QStringLiteral("(loads on first use)")) && first->childCount() == 1,
          first == nullptr ? "no item" : (first->text(0) + " " + first->text(2)).toStdString());
    Check("the packages show their own icons",
          W.PluginList()->topLevelItemCount() > 1 && !W.PluginList()->topLevelItem(1)->icon(0).isNull());

    if (dock != nullptr) {
        // Title and icon are taken before the wait. When the title stays as it should, the wait
        // lasts its full 1300 ms, and the icon check below relies on that time having passed for
        // the clock to redraw its glyph.
        const QString title = dock->windowTitle();
        // Converted to images because those compare by their pixels.
        const QImage glyph = dock->windowIcon().pixmap(16, 16).toImage();
        Check("the dock's title stays while the clock ticks",
              title == QStringLiteral("Clock") &&
                  !WaitUntil([&] { return dock->windowTitle() != title; }, 1300),
              "became " + dock->windowTitle().toStdString());
        Check("the dock's icon follows the clock's Glyph",
              dock->windowIcon().pixmap(16, 16).toImage() != glyph);
        Check("the dock's menu entry keeps its name while the title ticks", HasClockToggle(),
              Show(MenuEntries("View")));
    }
    Shot("started");

    // The menus as a user opens them: Math, then View with the clock's submenu.
    OpenMenu("Math", "");
    Shot("math-menu");
    CloseMenus();
    OpenMenu("View", "View/Clock");
    Shot("view-menu");
    CloseMenus();
}

// Neither activation blocks, so after each one events are handled until the menu is visible, for
// two seconds at most. The submenu is opened from within its parent, as it needs that on the
// screen. A missing menu ends as a failed check.
void TSelfTest::OpenMenu(const std::string& path, const std::string& subPath) {
    QMenu* menu = Ui.MenuAt(path);
    QMenu* sub = subPath.empty() ? nullptr : Ui.MenuAt(subPath);
    if (menu != nullptr) {
        W.menuBar()->setActiveAction(menu->menuAction());
        WaitUntil([&] { return menu->isVisible(); }, 2000);
        if (sub != nullptr) {
            menu->setActiveAction(sub->menuAction());
            WaitUntil([&] { return sub->isVisible(); }, 2000);
        }
    }
    Check("the menu " + path + " opens", menu != nullptr && menu->isVisible());
    if (!subPath.empty())
        Check("the submenu " + subPath + " opens", sub != nullptr && sub->isVisible());
}

// Closes the active popup first, so a submenu goes before its parent. The limit of ten rounds
// keeps a popup that stays open from hanging the run.
void TSelfTest::CloseMenus() {
    for (int i = 0; i < 10 && QApplication::activePopupWidget() != nullptr; ++i) {
        QApplication::activePopupWidget()->close();
        QApplication::processEvents();
    }
}

void TSelfTest::CheckCalculation(const std::string& what, const std::string& expected) {
    // The assignment replaces answers left over from earlier steps, so the command reads exactly
    // this pair.
    Boxes.Inputs = {"2 3"};
    const bool picked = Pick("Math", "&Add...");
    Check(what, picked && Boxes.LastMessage() == expected,
          picked ? "the box said \"" + Boxes.LastMessage() + "\"" : "no enabled command Math/Add");
}

// Must come before any other command of the Math menu is picked, since the first pick loads the
// package and that change can be observed only once.
void TSelfTest::CheckFirstUse() {
    Check("the calculator loads on first use: it is declared, none of its code mapped",
          Declared("Calculator") && PackageFile("Calculator").empty() && !Mapped("Calculator"));
    // Menu, entry and texts are remembered before the load. Comparing the pointers afterwards
    // shows that the same objects are still in use, not new ones with equal texts.
    QMenu* menu = Ui.MenuAt("Math");
    QAction* add = Entry("Math", "&Add...");
    const Texts bar = ToolBarTexts();
    const Texts titles = MenuBarTitles();
    CheckCalculation("Math/Add loads the calculator and runs the command", "2 + 3 = 5");
    Check("the first use loaded the calculator",
          !Declared("Calculator") && !PackageFile("Calculator").empty() && Mapped("Calculator"));
    Check("the Math menu and its entries keep their places",
          Ui.MenuAt("Math") == menu && Entry("Math", "&Add...") == add && MenuBarTitles() == titles &&
              MenuEntries("Math") == Texts{"&Add...", "&Multiply...", "&Divide...", "Square &root..."},
          Show(MenuEntries("Math")));
    Check("the tool bar keeps its entries", ToolBarTexts() == bar, Show(ToolBarTexts()));
    // The view may catch up a little later than the load, so it gets up to two seconds. The result
    // is not used here, because the check below tests the same item more strictly.
    WaitUntil(
        [&] {
            return W.PluginList()->topLevelItemCount() > 1 &&
                   !W.PluginList()->topLevelItem(1)->text(2).endsWith(QStringLiteral("(loads on first use)"));
        },
        2000);
    // Fetched after the wait, so that it is the item the refreshed list now holds.
    const QTreeWidgetItem* first =
        W.PluginList()->topLevelItemCount() > 1 ? W.PluginList()->topLevelItem(1) : nullptr;
    Check("the Plug-ins view shows the calculator loaded, at its place",
          W.PluginList()->topLevelItemCount() == 4 && first != nullptr &&
              first->text(0) == QStringLiteral("Calculator.bpl") &&
              first->text(2) == QStringLiteral("Calculator: commands that call the Math services"),
          first == nullptr ? "no item" : (first->text(0) + " " + first->text(2)).toStdString());
    Shot("first-use");
}

void TSelfTest::CheckCommands() {
    CheckCalculation("Math/Add calls Math.Add in another package again", "2 + 3 = 5");
    Check("the answer reaches the host's status bar through Host.Status", W.StatusText() == "2 + 3 = 5",
          W.StatusText().toStdString());
    // Dividing 1 by 0 makes the service fail. The text arrives through ShowException, not as a
    // message, and is the single error that Run accepts at the end.
    Boxes.Inputs = {"1 0"};
    Pick("Math", "&Divide...");
    Check("an error of a service reaches the error report",
          Boxes.LastError().find("division by zero") != std::string::npos, Boxes.LastError());
}

// Pauses and restarts the clock through its own command and looks at the entries right after each
// pick, without waiting. The second pick brings the clock back to its running state.
void TSelfTest::CheckLiveWrites() {
    Check("Pause is checkable and unchecked", Entry("View/Clock", "&Pause") != nullptr &&
                                                  Entry("View/Clock", "&Pause")->isCheckable() &&
                                                  !Entry("View/Clock", "&Pause")->isChecked());
    Pick("View/Clock", "&Pause");
    QAction* seconds = Entry("View/Clock", "Show &seconds");
    Check("a Checked write shows at once", Entry("View/Clock", "&Pause")->isChecked());
    Check("an Enabled write shows at once", seconds != nullptr && !seconds->isEnabled());
    QDockWidget* dock = ClockDock();
    const QString title = dock == nullptr ? QString() : dock->windowTitle();
    Check("the dock's title follows the clock's Caption", title == QStringLiteral("Clock (paused)"),
          title.toStdString());
    Pick("View/Clock", "&Pause");
    Check("Pause again restarts the clock",
          !Entry("View/Clock", "&Pause")->isChecked() && seconds != nullptr && seconds->isEnabled() &&
              dock != nullptr && dock->windowTitle() == QStringLiteral("Clock"));
}

// Finds the tab by its text and, once events are handled, asks the form whether it took the change
// over. False also when no tab has that text.
bool TSelfTest::SelectTab(Tavik::TDynBPLForm& form, const std::string& group) {
    for (int i = 0; i < form.TabCount(); ++i)
        if (form.TabText(i) == group) {
            form.TabControl->setCurrentIndex(i);
            QApplication::processEvents();
            return form.TabIndex() == i;
        }
    return false;
}

// Works like SelectTab for the list of the current group. Items without a package record are
// passed over.
bool TSelfTest::SelectPackage(Tavik::TDynBPLForm& form, const std::string& bareName) {
    for (int i = 0; i < form.ItemCount(); ++i)
        if (const Tavik::TPackageRec* record = form.ItemRecord(i);
            record != nullptr && Tavik::ExtractFileName(record->FileName) == bareName + ".bpl") {
            form.ListBox->setCurrentRow(i);
            QApplication::processEvents();
            return form.ItemIndex() == i;
        }
    return false;
}

// Runs inside the dialog's own event loop, called from the timer set in Run. Packages are removed
// and added in the tab that is current, so each SelectTab decides what the following steps act on.
void TSelfTest::DriveDialog(Tavik::TDynBPLForm& form) {
    Check("Module List opens the dialog",
          form.isVisible() && form.windowTitle() == QStringLiteral("Module List"));
    Wait(200);
    Shot("dialog");

    // Remove the clock.
    Check("the dialog shows the group Views", SelectTab(form, "Views"));
    Check("the dialog lists the clock", SelectPackage(form, "Clock"));
    form.RemoveButton->click();
    QApplication::processEvents();
    Check("Remove unloads the clock", PackageFile("Clock").empty());
    Check("the clock's dock goes with it", ClockDock() == nullptr);
    Check("the clock's menu entries go with it", !HasClockToggle() && Ui.MenuAt("View/Clock") == nullptr,
          Show(MenuEntries("View")));
    Check("the host's View menu stays", Contains(MenuBarTitles(), "&View"), Show(MenuBarTitles()));
    Check("the clock's tool bar entry goes", !Contains(ToolBarTexts(), "&Pause"), Show(ToolBarTexts()));
    Shot("clock-removed");

    // Remove the services: the commands stay, but nobody answers them.
    Check("the dialog shows the group Packages", SelectTab(form, "Packages"));
    // The services go before the calculator, because the Math/Add command is still needed to show
    // what happens when its call finds no answer.
    Check("the dialog lists the math services", SelectPackage(form, "Math"));
    form.RemoveButton->click();
    QApplication::processEvents();
    Check("Remove unloads the math services", PackageFile("Math").empty());
    CheckCalculation("without Math the calculator says that nobody answers",
                     "No loaded package answers Math.Add.\r\nLoad the Math package in the Module List.");

    // Remove the calculator: its menu goes.
    Check("the dialog lists the calculator", SelectPackage(form, "Calculator"));
    form.RemoveButton->click();
    QApplication::processEvents();
    Check("Remove unloads the calculator", PackageFile("Calculator").empty() && !Mapped("Calculator"));
    // The group held just the calculator and the services, so nothing may remain after both
    // removals.
    Check("the dialog's list of Packages is empty", form.ItemCount() == 0, std::to_string(form.ItemCount()));

    // Add them back, in the dialog's way: the file dialog picks the files. It opens in the
    // plug-in folder and offers the packages it found there.
    Boxes.Files = {{CalculatorFile, MathFile}};
    // The scripted answer picks both files in one dialog, the calculator first. CheckShutdown
    // expects this order again in the saved configuration.
    form.AddButton->click();
    QApplication::processEvents();
    const std::string plugins = Tavik::Demo::PluginFolder();
    // The requested folder may come without its trailing delimiter, so one is added before the
    // comparison.
    Check("the file dialog opens in the plug-in folder",
          !Boxes.Opened.empty() &&
              Tavik::IncludeTrailingPathDelimiter(Boxes.Opened.back().InitialDir) == plugins,
          Boxes.Opened.empty() ? "never opened" : Boxes.Opened.back().InitialDir + " for " + plugins);
    // The offers come from the request that the scripted backend recorded. Only the three names
    // are required; further packages in the folder do no harm.
    Texts offered;
    if (!Boxes.Opened.empty())
        for (const Tavik::TOpenDialogOffer& offer : Boxes.Opened.back().Offers)
            offered.push_back(Tavik::ExtractFileName(offer.FileName));
    Check("the file dialog offers the packages found there",
          Contains(offered, "Calculator.bpl") && Contains(offered, "Clock.bpl") &&
              Contains(offered, "Math.bpl"),
          Show(offered));
    Check("Add loads the picked packages into the current group",
          !PackageFile("Calculator").empty() && !PackageFile("Math").empty() && form.ItemCount() == 2,
          Boxes.LastError());
    Check("the calculator's menu is back", MenuBarTitles() == Texts{"&File", "&View", "&Math", "&Help"},
          Show(MenuBarTitles()));
    CheckCalculation("the calculation works again", "2 + 3 = 5");

    // The tab has to change before Add is clicked, since new packages join the current group and
    // the clock is later expected under Views.
    Check("the dialog shows the group Views again", SelectTab(form, "Views"));
    Boxes.Files = {{ClockFile}};
    form.AddButton->click();
    QApplication::processEvents();
    QDockWidget* dock = ClockDock();
    Check("adding the clock brings its dock back", dock != nullptr && dock->isVisible());
    Check("and its menu entries",
          HasClockToggle() && MenuEntries("View/Clock") == Texts{"&Pause", "Show &seconds"},
          Show(MenuEntries("View")));
    Shot("packages-added");
    // Closes the dialog. Until that happens the Pick in Run that opened it does not return.
    form.Button1->click();
}

// Unloads through the window's own Shutdown while the window still exists, so that what remains of
// its menus and docks can be examined before Run closes it.
void TSelfTest::CheckShutdown() {
    W.Shutdown();
    QApplication::processEvents();
    // The unload returns the activated calculator to its declared state: its menu and buttons
    // stay, none of its code.
    Check("at exit the packages' menus go but the declared calculator's",
          MenuBarTitles() == Texts{"&File", "&View", "&Math", "&Help"} && Declared("Calculator") &&
              !Mapped("Calculator"),
          Show(MenuBarTitles()));
    Check("at exit the clock's dock goes", ClockDock() == nullptr);
    // Compared with the start, "&Pause" and one separator are gone; the other buttons keep their
    // order.
    Check("at exit the host's commands and the declared ones stay on the tool bar",
          ToolBarTexts() == Texts{"&Module List...", "&Save configuration", "&Quit", "|", "&Add...",
                                  "&Multiply...", "Square &root..."},
          Show(ToolBarTexts()));
    Shot("shut-down");

    // The configuration was saved on the way out, with paths relative to it.
    const Tavik::TIniFile ini(W.Server().IniFileName());
    Tavik::TStringList keys;
    // Reads the names of the keys, not their values: groups and packages are stored as keys, and
    // their sequence in the file is their order.
    ini.ReadSection("Tavik Groups", keys);
    Check("the configuration keeps the groups", keys.ToVector() == Texts{"Packages", "Views"},
          Show(keys.ToVector()));
    // Each group has a section named after it, so the group "Packages" is found in
    // "Tavik_Packages" and "Views" in "Tavik_Views".
    ini.ReadSection("Tavik_Packages", keys);
    Check("the configuration keeps the packages in their new order",
          keys.ToVector() == Texts{"plugins/Calculator.bpl", "plugins/Math.bpl"}, Show(keys.ToVector()));
    ini.ReadSection("Tavik_Views", keys);
    Check("the configuration keeps the clock", keys.ToVector() == Texts{"plugins/Clock.bpl"},
          Show(keys.ToVector()));
}

int TSelfTest::Run() {
    CheckStart();
    CheckFirstUse();
    // Read only after CheckFirstUse: until its first command runs, the calculator is merely
    // declared and PackageFile would return an empty string.
    CalculatorFile = PackageFile("Calculator");
    MathFile = PackageFile("Math");
    ClockFile = PackageFile("Clock");
    Check("the configuration loaded the three packages",
          !CalculatorFile.empty() && !MathFile.empty() && !ClockFile.empty());
    CheckCommands();
    CheckLiveWrites();

    // The dialog runs modally, as the menu command opens it; it is driven from inside.
    bool driven = false;
    // Set before the command is picked, because Pick blocks while the dialog is open; the timer
    // then fires in the dialog's event loop. If no such dialog is active, driven stays false and
    // the check below fails. The captured locals remain valid, as Run is still waiting in Pick.
    QTimer::singleShot(0, &W, [&] {
        if (auto* form = qobject_cast<Tavik::TDynBPLForm*>(QApplication::activeModalWidget())) {
            driven = true;
            DriveDialog(*form);
        }
    });
    Check("File/Module List is there", Pick("File", "&Module List..."));
    Check("the dialog was driven and closed", driven && QApplication::activeModalWidget() == nullptr,
          Boxes.LastError());
    Check("the dialog handed the groups back", W.Server().Groups.ToVector() == Texts{"Packages", "Views"},
          Show(W.Server().Groups.ToVector()));
    // The one allowed entry is the division by zero from CheckCommands, so a package that failed
    // to load in the dialog would show up here as well.
    Check("no error reached the error report but the division's", Boxes.Errors.size() == 1,
          Show(Boxes.Errors));

    CheckShutdown();
    W.close();

    std::ofstream out(Folder + "report.txt");
    for (const std::string& line : Report)
        out << line << "\n";
    // The last line sums up the run, such as "passed" or "2 failed".
    out << (Failures == 0 ? "passed\n" : std::to_string(Failures) + " failed\n");
    // A report that could not be written also counts as a failure, even when the checks passed.
    return Failures == 0 && out.good() ? 0 : 1;
}

} // namespace

// The result is computed before test is destroyed, and only then does the previous dialog backend
// return.
int RunSelfTest(TDemoWindow& window, const std::string& folder) {
    TSelfTest test(window, folder);
    return test.Run();
}

} // namespace DemoTest
