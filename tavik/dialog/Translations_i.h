#pragma once

// What the library's windows call as they show: the library's translators, when it installs
// them by itself, go in with its first window (Translations.h).

#include <tavik/platform/base/Export.h>

namespace Tavik {

/// Installs the library's translators, and those of packages loaded before the application
/// existed, unless they are installed in this application already or the host switched
/// translation off. Called by every window of the library as it shows; cheap after the first.
/// True when it installed them now: the window then sets its texts at once rather than when
/// the language change it posted arrives.
TAVIK_API bool InstallTranslatorsOnShow();

} // namespace Tavik
