#pragma once

// What the loader knows of the packages it opened, for the code that finds a module's file.
//
// A package is opened once by its file name and then loaded from that open file by its
// /proc/self/fd name, so that the library mapped is the file whose records were read.
// The dynamic loader knows the package by that name (the link map's l_name); the loader
// keeps the descriptor open while the package is loaded.

#include <tavik/platform/packages/LoadedObject_p.h>

#include <link.h>

#include <string>

namespace Tavik::PackageLoading {

/// The file name that the package the dynamic loader calls `loaderName` (a link map's
/// l_name) was loaded under, and in `openName` the name that opens exactly the loaded
/// file. False when `loaderName` is no name of a file the loader opened.
bool LoadedFileOf(const char* loaderName, std::string& fileName, std::string& openName);

} // namespace Tavik::PackageLoading
