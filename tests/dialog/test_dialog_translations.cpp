// Translations: the library's own, switched at run time in an open dialog, and a package's,
// installed while it is loaded and gone after its unload.

#include "DialogTestSupport.h"
#include <tavik/core/AppObject.h>
#include <tavik/dialog/BPLForm.h>
#include <tavik/dialog/Translations.h>
#include <tavik/qtui/AppObjectUi.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>

#include <string>
#include <vector>

using namespace Tavik;
using namespace DialogTest;

namespace {

// The language change reaches the windows as posted events.
void SwitchTo(const char* locale) {
    SetTranslationLocale(QLocale(QString::fromLatin1(locale)));
    QCoreApplication::processEvents();
}

std::string PackageText(const char* text) {
    return QCoreApplication::translate("dialog_translated", text).toStdString();
}

class TranslationTest : public FormTest {
protected:
    void TearDown() override {
        SwitchTo("C");
        FormTest::TearDown();
    }
};

TEST_F(TranslationTest, SwitchingTheLanguageRetranslatesAnOpenDialog) {
    Load("dialog_translated", "Packages");
    Load("dialog_alpha", "Packages");
    TDynBPLForm& form = Open({"Packages"});
    ASSERT_EQ(form.windowTitle().toStdString(), "Module List");

    SwitchTo("de_DE");
    EXPECT_EQ(TranslationLanguage(), "de");
    EXPECT_EQ(form.windowTitle().toStdString(), "Modulliste");
    EXPECT_EQ(form.AddButton->text().toStdString(), "Hinzufügen");
    EXPECT_EQ(form.Button1->text().toStdString(), "Schließen");
    EXPECT_EQ(form.mLeft->text().toStdString(), "<- Nach links");
    // A package's description in its own translation; one without stays as it is.
    EXPECT_EQ(ItemTexts(form), (std::vector<std::string>{"Notizen für die Tests", "Alpha module"}));

    SwitchTo("en_GB");
    EXPECT_EQ(TranslationLanguage(), "");
    EXPECT_EQ(form.windowTitle().toStdString(), "Module List");
    EXPECT_EQ(form.AddButton->text().toStdString(), "Add");
    EXPECT_EQ(form.mLeft->text().toStdString(), "<- Move left");
    EXPECT_EQ(ItemTexts(form), (std::vector<std::string>{"Notes for the tests", "Alpha module"}));
}

// The language a package's translator is chosen in: the whole name, else the language alone;
// English, the source texts' language, and a language it has no translation for, none.
struct TLanguageCase {
    const char* Locale;
    const char* Installed;
    const char* Caption;
};

class PackageLanguageTest : public FormTest, public ::testing::WithParamInterface<TLanguageCase> {
protected:
    void TearDown() override {
        SwitchTo("C");
        FormTest::TearDown();
    }
};

TEST_P(PackageLanguageTest, ItsTranslatorIsInstalledWhileItIsLoaded) {
    SwitchTo(GetParam().Locale);
    const PPackageRec record = Load("dialog_translated", "Packages");
    EXPECT_EQ(PackageTranslationLanguage(record->Handle), GetParam().Installed);
    EXPECT_EQ(PackageText("&Notes"), GetParam().Caption);
    // Its initialisation read its texts through it already.
    const auto* client = dynamic_cast<const TDynBPLBase*>(record->Clients->Items(0));
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->Caption(), GetParam().Caption);

    const HMODULE handle = record->Handle;
    Server->UnloadCustomPackage(record);
    EXPECT_EQ(PackageTranslationLanguage(handle), "");
    EXPECT_EQ(PackageText("&Notes"), "&Notes");
}

INSTANTIATE_TEST_SUITE_P(
    Languages, PackageLanguageTest,
    ::testing::Values(TLanguageCase{"de_DE", "de", "&Notizen"}, TLanguageCase{"de_AT", "de", "&Notizen"},
                      TLanguageCase{"pt_BR", "pt_BR", "&Notas"}, TLanguageCase{"pt_PT", "", "&Notes"},
                      TLanguageCase{"en_US", "", "&Notes"}, TLanguageCase{"fr_FR", "", "&Notes"}),
    [](const auto& info) { return std::string(info.param.Locale); });

TEST_F(TranslationTest, AppObjectsShowTheirPackagesTextsInTheLanguageInUse) {
    QMainWindow window;
    TAppObjectUi ui(&window, Server);
    SwitchTo("de_DE");
    const PPackageRec record = Load("dialog_translated", "Packages");
    const auto* client = dynamic_cast<const TDynBPLBase*>(record->Clients->Items(0));
    ASSERT_NE(client, nullptr);
    QAction* action = ui.ActionOf(client->AppObjects()->GetObject(0));
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), "&Notizen");
    EXPECT_EQ(action->statusTip().toStdString(), "Zeigt die Notizen");
    EXPECT_EQ(ui.ToolBar()->windowTitle().toStdString(), "Befehle");

    // The window hears of the change and shows every entry anew.
    window.show();
    SwitchTo("en_US");
    EXPECT_EQ(action->text().toStdString(), "&Notes");
    EXPECT_EQ(action->statusTip().toStdString(), "Shows the notes");
    EXPECT_EQ(ui.ToolBar()->windowTitle().toStdString(), "Commands");
    Server->UnloadCustomPackage(record);
}

} // namespace
