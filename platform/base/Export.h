#pragma once

// Marks the interface of the Tavik library. Everything else is hidden, in the
// library and in packages alike, so a package binds only what it names.
#define TAVIK_API __attribute__((visibility("default")))
