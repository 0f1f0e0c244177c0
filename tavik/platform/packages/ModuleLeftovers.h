#pragma once

// What keeps a package in memory after it is unloaded, as its file tells before it is ever
// loaded. UnloadPackage checks the live objects itself before it closes a package (objects
// of the package's classes keep it mapped, handlers whose code lies in it are cleared) and
// confirms afterwards that the package left memory; both are reported as EPackageError.

#include <tavik/platform/base/Export.h>

#include <string>
#include <vector>

namespace Tavik {

/// What in a package file keeps the dynamic loader from unmapping it once it is loaded.
struct TAVIK_API TUnloadBlockers {
    /// Symbols with the binding STB_GNU_UNIQUE, demangled: the usual result of building
    /// without -fno-gnu-unique (static locals of inline functions, static members of templates).
    std::vector<std::string> UniqueSymbols;
    /// The dynamic section's DF_1_NODELETE flag (linked with -z nodelete).
    bool NoDelete = false;
    /// The functions that register destructors of thread-local objects that the file
    /// references (__cxa_thread_atexit, __cxa_thread_atexit_impl): a thread-local object
    /// with a destructor pins its library while the thread that made it runs.
    std::vector<std::string> ThreadLocalDestructors;
    /// The thread-local objects the file defines (STT_TLS symbols, demangled), as far as
    /// its symbol tables name them.
    std::vector<std::string> ThreadLocalObjects;
    /// The file's DT_SONAME, empty when it has none.
    std::string SoName;

    /// Whether anything here keeps the package in memory.
    bool Any() const { return !UniqueSymbols.empty() || NoDelete || !ThreadLocalDestructors.empty(); }
};

/// Reads what keeps the package file `fileName` in memory once it is loaded, without
/// loading it: no code of the package runs.
/// @throws EPackageError naming the file and the reason when it cannot be read or is no
/// shared library.
TAVIK_API TUnloadBlockers ReadUnloadBlockers(const std::string& fileName);

/// One line of text per kind of blocker, each naming its symbols: "unique symbols (built
/// without -fno-gnu-unique): a, b", "the NODELETE flag", "thread-local objects with
/// destructors (__cxa_thread_atexit_impl): x". Empty when nothing blocks.
TAVIK_API std::vector<std::string> DescribeUnloadBlockers(const TUnloadBlockers& blockers);

} // namespace Tavik
