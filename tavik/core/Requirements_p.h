#pragma once

// The registry's own use of the links between packages.

#include <tavik/core/Registry.h>

namespace Tavik::Detail {

/// @throws EPackageError "Cannot unload package <file>: <dependants> need it" when
/// registered packages need `record`; nothing when none does.
void RefuseNeeded(const TPackageRec& record);

} // namespace Tavik::Detail
