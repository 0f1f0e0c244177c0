#pragma once

// How registered packages depend on each other: a package's record lists the packages
// that satisfy its requirements (TPackageRec::Needs); these functions answer the
// questions that the server's unloads and the dialog ask of those links (hosts ask the
// server: TDynBPLServer::GetDependants). Like every registry operation they must come from
// the registry's thread.

#include <tavik/core/Registry.h>

#include <string>
#include <vector>

namespace Tavik {

/// The name by which requirements name the package of `fileName`: its file name without
/// folder and without the extension ".bpl" ("/opt/p/Charts.bpl" gives "Charts").
std::string PackageNameOf(const std::string& fileName);

/// The registered records that need `record` directly (it is in their Needs), in the
/// order of Packages; empty when none does or no registry exists.
std::vector<PPackageRec> PackageDependants(const TPackageRec* record);

/// Every registered record that needs `record`, directly or through others, in an order in
/// which each can be unloaded before what it needs (the last loaded first among equals);
/// `record` itself is not among them.
std::vector<PPackageRec> AllPackageDependants(const TPackageRec* record);

/// Every registered record in an order that unloads each package before the packages it
/// needs and is otherwise the last registered first: the order of the server's
/// UnloadAllPackages and of its destructor.
std::vector<PPackageRec> PackageUnloadOrder();

/// "A.bpl, B.bpl": the file names of `records` without their folders.
TAVIK_API std::string PackageFileNames(const std::vector<PPackageRec>& records);

} // namespace Tavik
