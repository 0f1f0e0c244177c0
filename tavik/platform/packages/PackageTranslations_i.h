#pragma once

// The loader's side of a package's translations: the records of kind rkTranslation, handed to
// the Qt side of the library (which installs a translator of them) before the package's units
// initialise, and taken back once they have finalised. The loader itself knows nothing of Qt.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik::PackageLoading {

/// One translation record of a package: its name, which is its language ("de", "pt_BR"), and
/// its bytes, a compiled Qt translation (.qm).
struct TPackageTranslation {
    std::string Language;
    std::string Data;
};

/// What happens to a package's translations. Loaded runs before the units of a package that
/// carries translations initialise, with its handle (HMODULE) and its translation records in
/// table order; Unloaded runs for every package at its last unload, once its units have
/// finalised and before it is closed, and for a package whose initialisation failed. Both run
/// on the thread that loads, and raise nothing.
struct TTranslationHooks {
    void (*Loaded)(std::uintptr_t module, const std::string& fileName,
                   std::vector<TPackageTranslation>& translations) = nullptr;
    void (*Unloaded)(std::uintptr_t module) = nullptr;
};

/// Sets the hooks (empty ones: none); returns those it replaces.
TAVIK_API TTranslationHooks SetTranslationHooks(const TTranslationHooks& hooks) noexcept;

} // namespace Tavik::PackageLoading
