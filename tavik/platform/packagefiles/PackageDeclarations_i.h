#pragma once

// Reading what a package declares from the texts of its records, without making any
// component: the clients its form records stream and those its DECLARATIONS record gives
// for the clients it builds in code (PackageDeclarations.h says what is kept of them).
//
// A form record declares every object of class TDynBPLClient in its tree, with its Services
// and the items of its AppObjects; other properties and objects are the form's business and
// left to the form reader that the package runs. A form record that is no form of this
// syntax (a Qt Designer file kept as a form) declares nothing.
//
// A DECLARATIONS record is a text of the same syntax holding top-level objects of class
// TDynBPLClient only, each with a name unique in the package, Services and AppObjects and
// nothing else; an app object's Glyph there names a bitmap record of the package
// (Glyph = 'NOTE').

#include <tavik/platform/base/Export.h>
#include <tavik/platform/packagefiles/PackageDeclarations.h>

#include <functional>
#include <string>
#include <string_view>

namespace Tavik::PackageFile {

inline constexpr char DeclarationsName[] = "DECLARATIONS";

/// Appends the clients the form `text` streams to `declarations`. Returns "" when the form
/// is well formed or no form of this syntax, otherwise what is wrong ("line N: item: reason").
TAVIK_API std::string AddFormDeclarations(std::string_view text, TPackageDeclarations& declarations);

/// Appends the clients of the DECLARATIONS record `text` to `declarations`, which holds those
/// of the form records already: a client of the same name (letter case ignored) among them
/// is refused. `isBitmap` tells whether the package has a bitmap record of a name (letter case
/// ignored). Returns "" or what is wrong ("line N: item: reason").
TAVIK_API std::string AddDeclarationRecord(std::string_view text,
                                           const std::function<bool(std::string_view)>& isBitmap,
                                           TPackageDeclarations& declarations);

} // namespace Tavik::PackageFile
