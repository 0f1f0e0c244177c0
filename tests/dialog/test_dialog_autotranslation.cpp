// The library's own install of its translation when its first window shows, and the host's
// switch that keeps it from doing so: a program of its own, since the first window of the
// process is the one that decides.

#include "DialogTestSupport.h"
#include <tavik/dialog/BPLForm.h>
#include <tavik/dialog/Translations.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>

using namespace Tavik;
using namespace DialogTest;

namespace {

class AutoTranslationTest : public FormTest {
protected:
    void TearDown() override {
        QLocale::setDefault(QLocale::c());
        FormTest::TearDown();
    }
};

TEST_F(AutoTranslationTest, TheFirstWindowInstallsItUnlessTheHostSwitchedItOff) {
    // The user's language, as QLocale() tells it.
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    SetAutoTranslation(false);
    EXPECT_EQ(Open({"Packages"}).windowTitle().toStdString(), "Module List");
    EXPECT_EQ(TranslationLanguage(), "");
    Form.reset();

    SetAutoTranslation(true);
    TDynBPLForm& form = Open({"Packages"});
    EXPECT_EQ(form.windowTitle().toStdString(), "Modulliste");
    EXPECT_EQ(form.AddButton->text().toStdString(), "Hinzufügen");
    EXPECT_EQ(TranslationLanguage(), "de");

    // Switched off later, what it installed goes again.
    SetAutoTranslation(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(TranslationLanguage(), "");
    EXPECT_EQ(form.windowTitle().toStdString(), "Module List");
    Form.reset();

    // And on again, the next window brings it back.
    SetAutoTranslation(true);
    EXPECT_EQ(Open({"Packages"}).windowTitle().toStdString(), "Modulliste");
}

} // namespace
