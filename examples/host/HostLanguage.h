#pragma once

// The language the demo shows its texts in: its own, the library's and the plug-ins'.

class QLocale;

namespace Tavik::Demo {

/// Shows the host's own texts (the window's, and the captions and hints of its app objects,
/// all in the context "Host") in the interface languages of `locale` (QLocale::uiLanguages,
/// best first) from now on, and the library's and the loaded packages' with them
/// (Tavik::SetTranslationLocale): the host's translation that fits best replaces the one
/// installed before, and open windows retranslate. English, or a language the host has no
/// translation for, shows the source texts. Needs a QCoreApplication.
void SetHostLanguage(const QLocale& locale);

} // namespace Tavik::Demo
