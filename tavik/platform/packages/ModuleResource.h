#pragma once

/// \file
/// The records of the package that a piece of code lives in: a package reads its own form
/// descriptions and images from its own file.

#include <tavik/platform/base/Export.h>
#include <tavik/platform/graphics/Graphics.h>

#include <string>

namespace Tavik {

namespace Detail {
/// An address inside the library or executable whose code calls this function: each module
/// that includes this header has a copy of its own (hidden, so it never binds to another's).
__attribute__((visibility("hidden"))) inline const void* ThisModuleAddress() {
    static const char anchor = 0;
    return &anchor;
}
} // namespace Detail

/// The full file name of the loaded library or executable that holds `address` (code or
/// data); Application.ExeName for the executable itself; for a package that LoadPackage
/// loaded, the file name it was loaded under (the dynamic loader knows it by its
/// /proc/self/fd name).
/// @throws EPackageError when no loaded module holds `address`.
TAVIK_API std::string ModuleFileNameOf(const void* address);

/// The bytes of the record `name` of the package file that holds `address`, as
/// ReadPackageResource reads them (letter case of `name` ignored). A package that
/// LoadPackage loaded is read from the very file it was mapped from, even when its name
/// now names another file.
/// @throws EPackageError naming the file when no module holds `address`, the file cannot be
/// read or is no package, or it has no record of that name.
TAVIK_API std::string ReadModuleResource(const void* address, const std::string& name);

/// The bitmap record `name` of the package whose code calls this (or of the one that holds
/// `address`), as a bitmap: a glyph for an app object, ReadModuleBitmap("ICON"). The record
/// holds a BMP file or one without its file header (TBitmap::LoadFromRecord).
/// @throws EPackageError as ReadModuleResource; EInvalidGraphic naming the file and the record
/// when the record holds no bitmap this library reads.
TAVIK_API TBitmap ReadModuleBitmap(const std::string& name,
                                   const void* address = Detail::ThisModuleAddress());

} // namespace Tavik
