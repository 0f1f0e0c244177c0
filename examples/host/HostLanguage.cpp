#include "examples/host/HostLanguage.h"

#include <tavik/dialog/Translations.h>

#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

// The host's translations are a resource of the static library the window lives in; such a
// resource registers only when asked to, and only from outside a namespace.
static void RegisterHostTranslations() {
    Q_INIT_RESOURCE(tavik_demo_translations);
}

namespace Tavik::Demo {

void SetHostLanguage(const QLocale& locale) {
    RegisterHostTranslations();
    // The application owns the translator; deleting the one before takes it out of the application.
    static QPointer<QTranslator> installed;
    delete installed;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("tavik-demo"), QStringLiteral("_"),
                         QStringLiteral(":/tavik-demo/translations"))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
    Tavik::SetTranslationLocale(locale);
}

} // namespace Tavik::Demo
