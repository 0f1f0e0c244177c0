#pragma once

// tavik-pkginfo's declarations: what a package declares, as lines (PackageJson.h gives them
// as JSON), and the comparison of what it declares with what its clients register once it
// is loaded.

#include <tavik/platform/packagefiles/PackageRecords.h>

#include <ostream>
#include <string>
#include <vector>

namespace TavikTools {

/// The activation's name: "at-start" or "on-demand".
const char* ActivationName(Tavik::TPackageActivation activation);

/// The lines of the declarations, indented by two blanks:
///
///   client: <name>
///     services: <pattern>            one line per Services entry
///     appObject <index>: <class>
///       <property>: <value>          one line per declared property, in stream order
void PrintDeclarations(std::ostream& out, const Tavik::TPackageDeclarations& declarations);

/// Loads the package `info` was read from in a child process (this program run with
/// --registered, Qt's offscreen platform set for it alone) and returns each difference
/// between what the package declares and what its clients register, one text each: a client,
/// a service, an app object (by index) or one of its properties declared and not registered
/// or the other way round, or a value that differs. A package that cannot be loaded gives
/// one text that says why.
std::vector<std::string> CompareDeclared(const Tavik::TPackageInfo& info);

/// The child's side of CompareDeclared: loads `file` in a QApplication and writes what its
/// clients register on standard output. Returns the exit status.
int ListRegistered(int argc, char** argv, const std::string& file);

} // namespace TavikTools
