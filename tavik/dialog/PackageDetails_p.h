#pragma once

// The details the "Module List" shows for its selected row: what the package says about
// itself, how it relates to the other packages, where its file is, what its start cost, and
// for one that is not loaded, why, line by line.

#include <tavik/core/Registry.h>
#include <tavik/platform/base/Export.h>
#include <tavik/server/BPLServer.h>

#include <QString>

#include <string>
#include <vector>

namespace Tavik {

/// The lines of a reason: its line breaks, and each "; " that joins two links of a chain
/// ("Reports.bpl requires Charts>=2.0; no Charts.bpl in ..."), start a new line. Exported
/// for the tests.
TAVIK_API std::vector<std::string> ReasonLines(const std::string& reason);

/// The details of a loaded package as rich text: name, version, vendor, copyright, licence,
/// what it requires and what requires it among the loaded packages, its file and folder, and
/// the time its load took, step by step.
QString RecordDetails(const TPackageRec& record);

/// The details of a configured package that is not loaded, as rich text: what its file says
/// about itself when it can be read (nothing of it runs), its file and folder, and its state
/// with the reason line by line.
QString NotLoadedDetails(const TNotLoadedPackage& entry, const QString& state);

/// The details of a configured package that loads on first use, as rich text: what its
/// entry holds (description, declared clients, services and app objects' captions), its
/// file and folder, and its state. The file is not read.
QString DeclaredDetails(const TDeclaredPackage& entry);

} // namespace Tavik
