#pragma once

/// \file
/// The translations of the library's own texts and of the packages' texts: which translators
/// the library installs, when, and how a host chooses the language or translates by itself
/// (docs/guide/translations.md).

#include <tavik/platform/base/Export.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <QString>

#include <string>

class QLocale;

namespace Tavik {

/// Whether the library installs translators by itself; true unless the host switched it off.
///
/// While it is on, the library installs (QCoreApplication::installTranslator) the translation
/// of its own texts into the language that fits the user's interface languages
/// (QLocale().uiLanguages(), best first) best, with Qt's own of that language (qtbase) when Qt
/// has one, as soon as its first window shows: the "Module List" dialog, a message box of the
/// Qt backend, or the window a TAppObjectUi builds in. A loaded package's translator (its
/// records of kind translation, tavik_add_package's TRANSLATIONS) is installed at its load,
/// into the same language, and removed at its unload. A language the library or a package has
/// no translation for shows the source texts, which are English; so does English itself.
TAVIK_API bool AutoTranslation();

/// Switches the library's own installing of translators on or off. A host that translates by
/// itself switches it off before its first window shows; switched off, the translators the
/// library installed by itself are removed again (those of SetTranslationLocale stay).
TAVIK_API void SetAutoTranslation(bool on);

/// Shows the library's texts and the loaded packages' in the interface languages of `locale`
/// (QLocale::uiLanguages, best first) from now on, whether AutoTranslation is on or not: the
/// translators installed before are replaced at once, packages loaded later follow, and open
/// windows retranslate (QEvent::LanguageChange). Needs a QCoreApplication; without one it only
/// notes the languages for the first window.
TAVIK_API void SetTranslationLocale(const QLocale& locale);

/// The language of the library's translation that is installed now ("de"), or "" when none is
/// and its texts show as they are written.
TAVIK_API std::string TranslationLanguage();

/// The language of the translator that the library installed for the loaded package `module`
/// ("de"), or "" when it installed none (the package carries no translation into the language
/// in use, or translation is off).
TAVIK_API std::string PackageTranslationLanguage(HMODULE module);

/// The context in which the library looks up the texts of the package `fileName` that it shows
/// for the package (its app objects' Caption and Text, its description): the file's name
/// without its folder and without ".bpl" ("Notes" for /opt/app/plugins/Notes.bpl). A package's
/// translation holds them in that context, as QT_TRANSLATE_NOOP("Notes", "&Notes") in its code
/// puts them there.
TAVIK_API QString PackageTranslationContext(const std::string& fileName);

/// `text` of the package `fileName` as the translators installed now give it in the package's
/// context (PackageTranslationContext); `text` itself when none has it. The texts of the
/// host's own components are looked up in the context "Host" (HostTranslationContext).
TAVIK_API QString TranslatePackageText(const std::string& fileName, const std::string& text);

/// The context of the texts of the host's own components (those of no package): "Host".
TAVIK_API const char* HostTranslationContext();

} // namespace Tavik
