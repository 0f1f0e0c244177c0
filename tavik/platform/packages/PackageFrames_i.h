#pragma once

/// \file
/// Whether code of a loaded package is running on the calling thread: what must be known
/// before a package may be unmapped, since a frame of its code still on the stack would
/// return into memory that is gone.

#include <tavik/platform/packages/PackageLoader.h>

#include <cstdint>

namespace Tavik {

/// The canonical frame address (the stack pointer of its caller at the call) of the
/// outermost frame on the calling thread's stack whose code lies in the package `module`
/// itself, or 0 when no frame does (and for module 0 or a handle that is not an open
/// module). The stack grows downwards: a frame at a larger address is one of the callers
/// of a frame at a smaller one. Libraries the package depends on do not count: they stay
/// as long as anything else holds them. Raises nothing.
std::uintptr_t OutermostPackageFrame(HMODULE module) noexcept;

} // namespace Tavik
