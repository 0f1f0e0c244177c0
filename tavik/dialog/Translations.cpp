// The translators of the library's texts and of the packages' texts (Translations.h). The
// library's own translations are resources of the library (tavik/translations); a package's
// are records of its file, which the loader hands over before its units initialise
// (PackageTranslations_i.h) and takes back once they have finalised.

#include <tavik/dialog/Translations.h>

#include <tavik/dialog/Translations_i.h>
#include <tavik/platform/packages/PackageTranslations_i.h>

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QTranslator>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// Q_INIT_RESOURCE names a function at global scope; a static build of the library needs it.
static void InitTranslationResources() {
    Q_INIT_RESOURCE(tavik_translations);
}

namespace Tavik {

namespace {

// The library's translations: LibraryFolder/tavik_<language>.qm.
const QString LibraryFolder = QStringLiteral(":/tavik/translations/");
const QString LibraryPrefix = QStringLiteral("tavik_");
const QString QmSuffix = QStringLiteral(".qm");

// A loaded package's translations and the translator installed of them.
struct TPackageTranslations {
    std::string FileName;
    std::vector<PackageLoading::TPackageTranslation> Records;
    std::unique_ptr<QTranslator> Installed;
    std::string Language;
};

struct TState {
    bool Auto = true;
    bool Chosen = false;                    ///< SetTranslationLocale gave the languages
    QStringList Languages;                  ///< those it gave
    QPointer<QCoreApplication> InstalledIn; ///< where the library's translators went
    std::unique_ptr<QTranslator> Library;
    std::unique_ptr<QTranslator> Qt;
    std::string Language;
    /// Loads and unloads may run on any thread; the translators are installed on the
    /// application's only.
    std::recursive_mutex Lock;
    std::map<HMODULE, TPackageTranslations> Packages;
};

// Never destroyed: a package may unload while the process ends.
TState& State() {
    static auto* const state = new TState;
    return *state;
}

bool OnApplicationThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

bool Translating(const TState& state) {
    return state.Auto || state.Chosen;
}

QStringList Languages(const TState& state) {
    return state.Chosen ? state.Languages : QLocale().uiLanguages();
}

// The one of `available` (languages as Qt names locales: "de", "pt_BR") that fits `wanted`
// (best first, "de-DE" or "de_DE") best: the whole name, else its language alone. English,
// the language of the source texts, ends the search without a translation.
QString BestLanguage(const QStringList& available, const QStringList& wanted) {
    for (QString language : wanted) {
        language.replace(QLatin1Char('-'), QLatin1Char('_'));
        for (const QString& name : available)
            if (name.compare(language, Qt::CaseInsensitive) == 0)
                return name;
        const QString alone = language.section(QLatin1Char('_'), 0, 0);
        for (const QString& name : available)
            if (name.compare(alone, Qt::CaseInsensitive) == 0)
                return name;
        if (alone.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 || alone == QLatin1String("C"))
            return {};
    }
    return {};
}

QString QtTranslationsFolder() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
#else
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
#endif
}

void InstallLibrary(TState& state) {
    state.Library.reset(); // a translator removes itself as it goes
    state.Qt.reset();
    state.Language.clear();
    state.InstalledIn = QCoreApplication::instance();
    InitTranslationResources();
    QStringList available;
    for (const QString& file : QDir(LibraryFolder).entryList({LibraryPrefix + QLatin1Char('*') + QmSuffix}))
        available << file.mid(LibraryPrefix.size()).chopped(QmSuffix.size());
    const QString language = BestLanguage(available, Languages(state));
    if (language.isEmpty())
        return;
    auto library = std::make_unique<QTranslator>();
    if (!library->load(LibraryFolder + LibraryPrefix + language + QmSuffix))
        return;
    // Qt's own texts (the buttons of the message boxes, the file dialog) in the same language.
    auto qt = std::make_unique<QTranslator>();
    if (qt->load(QStringLiteral("qtbase_") + language, QtTranslationsFolder()) &&
        QCoreApplication::installTranslator(qt.get()))
        state.Qt = std::move(qt);
    if (QCoreApplication::installTranslator(library.get())) {
        state.Library = std::move(library);
        state.Language = language.toStdString();
    }
}

void InstallPackage(TState& state, TPackageTranslations& package) {
    package.Installed.reset();
    package.Language.clear();
    if (!Translating(state) || !OnApplicationThread())
        return;
    QStringList available;
    for (const PackageLoading::TPackageTranslation& record : package.Records)
        available << QString::fromStdString(record.Language);
    const QString language = BestLanguage(available, Languages(state));
    if (language.isEmpty())
        return;
    for (const PackageLoading::TPackageTranslation& record : package.Records) {
        if (QString::fromStdString(record.Language) != language)
            continue;
        // The translator reads the bytes where they are: the record's copy lives with it.
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(reinterpret_cast<const uchar*>(record.Data.data()),
                             static_cast<int>(record.Data.size())) &&
            QCoreApplication::installTranslator(translator.get())) {
            package.Installed = std::move(translator);
            package.Language = record.Language;
        }
        return;
    }
}

void PackageLoaded(HMODULE module, const std::string& fileName,
                   std::vector<PackageLoading::TPackageTranslation>& translations) {
    try {
        TState& state = State();
        const std::lock_guard lock(state.Lock);
        TPackageTranslations& package = state.Packages[module];
        package.FileName = fileName;
        package.Records = std::move(translations);
        InstallPackage(state, package);
    } catch (...) {
        // Out of memory: the package shows its texts as they are written.
    }
}

void PackageUnloaded(HMODULE module) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Packages.erase(module); // its translator removes itself
}

// Set as the library is loaded: nothing else of the framework exists yet.
const bool TranslationHooksSet =
    (PackageLoading::SetTranslationHooks({&PackageLoaded, &PackageUnloaded}), true);

} // namespace

bool AutoTranslation() {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.Auto;
}

void SetAutoTranslation(bool on) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Auto = on;
    if (on || state.Chosen)
        return;
    state.Library.reset();
    state.Qt.reset();
    state.Language.clear();
    state.InstalledIn = nullptr; // switched on again, the next window installs them anew
    for (auto& [module, package] : state.Packages) {
        package.Installed.reset();
        package.Language.clear();
    }
}

void SetTranslationLocale(const QLocale& locale) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    state.Chosen = true;
    state.Languages = locale.uiLanguages();
    if (!OnApplicationThread())
        return;
    InstallLibrary(state);
    for (auto& [module, package] : state.Packages)
        InstallPackage(state, package);
}

bool InstallTranslatorsOnShow() {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    if (!Translating(state) || !OnApplicationThread() || state.InstalledIn == QCoreApplication::instance())
        return false;
    InstallLibrary(state);
    // Packages loaded before this application existed, or into an earlier one.
    for (auto& [module, package] : state.Packages)
        InstallPackage(state, package);
    return true;
}

std::string TranslationLanguage() {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    return state.Library != nullptr && state.InstalledIn == QCoreApplication::instance() ? state.Language
                                                                                         : std::string();
}

std::string PackageTranslationLanguage(HMODULE module) {
    TState& state = State();
    const std::lock_guard lock(state.Lock);
    const auto it = state.Packages.find(module);
    return it == state.Packages.end() ? std::string() : it->second.Language;
}

QString PackageTranslationContext(const std::string& fileName) {
    std::string name =
        fileName.substr(fileName.rfind('/') == std::string::npos ? 0 : fileName.rfind('/') + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bpl") == 0)
        name.resize(name.size() - 4);
    return QString::fromStdString(name);
}

QString TranslatePackageText(const std::string& fileName, const std::string& text) {
    if (text.empty())
        return {};
    const QByteArray context = PackageTranslationContext(fileName).toUtf8();
    return QCoreApplication::translate(context.constData(), text.c_str());
}

const char* HostTranslationContext() {
    return "Host";
}

} // namespace Tavik
