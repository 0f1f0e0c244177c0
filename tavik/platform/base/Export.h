#pragma once

/// \file
/// Marks the interface of the Tavik library. Everything else is hidden, in the
/// library and in packages alike, so a package binds only what it names.

/// Gives a declaration default visibility: it is part of the library's interface (or,
/// in a package, one of its exported entry points).
#define TAVIK_API __attribute__((visibility("default")))
