#pragma once

/// \file
/// The component palette of a development environment: pages in the order they were first
/// named, each with its component classes in registration order. A package's Register
/// procedures fill it through RegisterComponents when a development environment installs
/// the package; applications never call them.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace Tavik {

/// A component class that cannot be registered.
class TAVIK_API EComponentError : public Exception {
public:
    using Exception::Exception;
    ~EComponentError() override;
};

/// One class on a palette page.
struct TAVIK_API TPaletteEntry {
    /// The class's table.
    const TClassInfo* Class = nullptr;
    /// The file that defines the class, where its palette image (the bitmap record named
    /// ImageResourceName) is found: TClassInfo::ModuleFileName when the class was registered.
    std::string ModuleFileName;
};

/// One page of the palette.
struct TAVIK_API TPalettePage {
    std::string Name;                   ///< the page's caption
    std::vector<TPaletteEntry> Entries; ///< its classes, in the order they were put there
};

/// Puts each class on the page `page` (created at the end when the palette has no page of that
/// name, ASCII letter case ignored) and registers it with RegisterClass. A class that is on the
/// palette already stays where it is.
/// @throws EComponentError for an empty page name, a nil class or a class that cannot be created
/// by name (not a component class), naming the page and the class; EPropertyError when another
/// class of the same name is registered. Classes before the failing one stay registered.
TAVIK_API void RegisterComponents(const std::string& page, std::initializer_list<const TClassInfo*> classes);
/// As above, for a list built at run time.
TAVIK_API void RegisterComponents(const std::string& page, const std::vector<const TClassInfo*>& classes);

/// The pages, in order.
TAVIK_API std::vector<TPalettePage> PalettePages();
/// The page of that name (ASCII letter case ignored), or nullptr. The pointer is valid until
/// the palette next changes.
TAVIK_API const TPalettePage* FindPalettePage(std::string_view page);
/// Empties the palette; the classes stay registered.
TAVIK_API void ClearPalette();

} // namespace Tavik

/// Defines the exported Register procedure of unit `unit` (C linkage, named `unit_Register`),
/// which a development environment calls after loading the package. Follow it with the body:
///
///     TAVIK_REGISTER_PROCEDURE(Greeter) { Tavik::RegisterComponents("Samples", {&ClassInfoOf<TGreeter>()});
///     }
#define TAVIK_REGISTER_PROCEDURE(unit) extern "C" TAVIK_API void unit##_Register()
