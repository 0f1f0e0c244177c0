/*
 * Gives the dialog's tests their fixture: a server, a form shown over chosen groups, and readers
 * that turn the registry and the list into plain strings for comparison. A modal call blocks its
 * test, so the work inside it is arranged beforehand: Poll re-arms a single-shot timer that fires
 * in whatever event loop is running, and hands over once its condition yields a widget.
 * WhenDialogOpens and WhenModal differ only in that condition and in how they end the loop. Open
 * relies on the Server made in SetUp.
 */
#include "DialogTestSupport.h"
#include "support/OffscreenQtApplication.h"

#include <tavik/core/BPLBase.h>
#include <tavik/platform/base/FileNames.h>

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QTabBar>
#include <QTimer>

namespace DialogTest {

namespace {

#if TAVIK_WITH_QT_APPLICATION
// Registers during static initialisation, before main runs the tests; googletest takes ownership
// of the environment, and the pointer exists only to hold the initialiser.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("dialog-tests"));
#endif

// Polls until `ready` finds its widget, then runs `run` on it; gives up after some seconds.
void Poll(std::function<QWidget*()> ready, std::function<void(QWidget&)> run, const std::string& what,
          int attempts = 500) {
    // The lambda captures by value because Poll has returned by the time the timer fires. With 500
    // attempts at 10 ms each the wait lasts at least 5 seconds.
    QTimer::singleShot(10, [=] {
        if (QWidget* widget = ready()) {
            run(*widget);
        } else if (attempts > 0) {
            Poll(ready, run, what, attempts - 1);
        } else {
            ADD_FAILURE() << what << " never showed";
        }
    });
}

} // namespace

std::string Fixture(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name + ".bpl";
}

std::vector<std::string> PackageNames() {
    std::vector<std::string> names;
    if (Tavik::Packages != nullptr)
        for (int i = 0; i < Tavik::Packages->Count(); ++i)
            names.push_back(Stem(Tavik::Packages->Items<Tavik::TPackageRec>(i)->FileName));
    return names;
}

std::string Stem(const std::string& fileName) {
    return Tavik::ChangeFileExt(Tavik::ExtractFileName(fileName), "");
}

std::vector<std::string> ItemTexts(const Tavik::TDynBPLForm& form) {
    std::vector<std::string> texts;
    for (int i = 0; i < form.ListBox->count(); ++i)
        texts.push_back(form.ListBox->item(i)->text().toStdString());
    return texts;
}

std::vector<std::string> ItemStates(const Tavik::TDynBPLForm& form) {
    std::vector<std::string> states;
    for (int i = 0; i < form.ItemCount(); ++i)
        states.push_back(form.ItemState(i));
    return states;
}

void FormTest::SetUp() {
    Server = new Tavik::TDynBPLServer(nullptr);
}

void FormTest::TearDown() {
    // The form was built over Server, so it has to go first.
    Form.reset();
    delete Server;
}

Tavik::PPackageRec FormTest::Load(const std::string& name, const std::string& group) {
    return Server->LoadCustomPackage(Fixture(name), group);
}

Tavik::TDynBPLForm& FormTest::Open(const std::vector<std::string>& groups) {
    Server->Groups.Clear();
    for (const auto& group : groups)
        Server->Groups.Add(group);
    // The new form is constructed before the assignment destroys an earlier one; references from
    // an earlier Open dangle afterwards.
    Form = std::make_unique<Tavik::TDynBPLForm>(Server);
    Form->CopyFromServer();
    Form->show();
    return *Form;
}

void FormTest::PickTab(int index) {
    Form->TabControl->setCurrentIndex(index);
}

void FormTest::SelectItem(int index) {
    Form->ListBox->setCurrentRow(index);
}

void WhenDialogOpens(std::function<void(Tavik::TDynBPLForm&)> action) {
    Poll(
        []() -> QWidget* {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* form = qobject_cast<Tavik::TDynBPLForm*>(widget);
                    form && form->isVisible() && QApplication::activeModalWidget() == form)
                    return form;
            return nullptr;
        },
        [action](QWidget& widget) {
            auto& form = static_cast<Tavik::TDynBPLForm&>(widget);
            action(form);
            // The form is used again after the action, which may close it but must not delete it.
            if (form.isVisible())
                form.close();
        },
        "The Module List dialog");
}

void WhenModal(const char* className, std::function<void(QWidget&)> action) {
    const std::string name = className;
    Poll(
        [name]() -> QWidget* {
            QWidget* modal = QApplication::activeModalWidget();
            // inherits() accepts subclasses too, so "QDialog" would match every kind of dialog.
            return modal && modal->inherits(name.c_str()) ? modal : nullptr;
        },
        [action](QWidget& widget) {
            action(widget);
            if (widget.isVisible())
                if (auto* dialog = qobject_cast<QDialog*>(&widget))
                    dialog->reject();
        },
        std::string("A ") + className);
}

} // namespace DialogTest
