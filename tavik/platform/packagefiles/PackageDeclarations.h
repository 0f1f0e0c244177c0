#pragma once

/// \file
/// What a package declares it contributes, read from its records without running its code:
/// its clients, their services and their app objects with the properties a host's interface
/// shows before the package is loaded.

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
};

/// One client a package declares.
struct TAVIK_API TDeclaredClient {
    std::string Name;                           ///< the client component's Name
    std::vector<std::string> Services;          ///< its Services, one pattern each, as declared
    std::vector<TDeclaredAppObject> AppObjects; ///< its app objects in index order
};

/// Every client a package declares; empty for a package that declares none.
struct TAVIK_API TPackageDeclarations {
    std::vector<TDeclaredClient> Clients; ///< the clients, in the order the package declares them
};

} // namespace Tavik
