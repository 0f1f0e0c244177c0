#pragma once

/// \file
/// What a package declares it contributes, read from its records without running its code:
/// its clients, their services and their app objects with the properties a host's interface
/// shows before the package is loaded.
///
/// Two kinds of record declare: every form record of the form syntax (Forms.h) declares the
/// objects of class TDynBPLClient it streams, and the record DECLARATIONS, made from the
/// DECLARATIONS file of tavik_add_package, declares the clients the package builds in code,
/// in the same syntax:
///
///     object Notes: TDynBPLClient
///       Services.Strings = ('Notes.Count')
///       AppObjects = <
///         item
///           MenuPath = 'Notes'
///           Caption = '&Add a note'
///           ObjectType = otCommand
///           Glyph = 'NOTE'
///         end>
///     end
///
/// An app object's glyph is declared by name there: Glyph names a bitmap resource of the
/// package (the property ("Glyph", "NOTE")); a glyph a form streams is kept as the form
/// holds it, ("Glyph.Data", its bytes in upper-case hexadecimal). Properties are named as
/// the class publishes them and values are written as the form reader would read them
/// (letter case of identifiers made the class's own: otCommand, True).

#include <tavik/platform/base/Export.h>

#include <string>
#include <utility>
#include <vector>

namespace Tavik {

/// One app object a package declares.
struct TAVIK_API TDeclaredAppObject {
    /// Its class: "TAppObject" unless the declaration names a class derived from it.
    std::string ClassName;
    /// Its index among the app objects of its client.
    int Index = 0;
    /// Its published properties as a form streams them, in stream order: the name and the
    /// value text (strings unquoted, enumerations and sets as identifiers, numbers in
    /// decimal). Events are not among them.
    std::vector<std::pair<std::string, std::string>> Properties;
    /// Every field equal.
    bool operator==(const TDeclaredAppObject&) const = default;
};

/// One client a package declares.
struct TAVIK_API TDeclaredClient {
    std::string Name;                  ///< the client component's Name (empty when a form names none)
    std::vector<std::string> Services; ///< its Services, one pattern each, as declared
    std::vector<TDeclaredAppObject> AppObjects; ///< its app objects in index order
    /// Every field equal.
    bool operator==(const TDeclaredClient&) const = default;
};

/// Every client a package declares; empty for a package that declares none.
struct TAVIK_API TPackageDeclarations {
    std::vector<TDeclaredClient>
        Clients; ///< form records' clients in record order, then the DECLARATIONS record's
    /// Every client equal, in the same order.
    bool operator==(const TPackageDeclarations&) const = default;
};

} // namespace Tavik
