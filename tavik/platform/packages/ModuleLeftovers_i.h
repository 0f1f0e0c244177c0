#pragma once

// The loader's side of the leftover check: what UnloadPackage asks before and after it
// closes a package, and LoadPackage before it maps a file again.
//
// Before the close, one walk over the live components (TComponent::ForEachLive) tests
// addresses against the package's mapped segments, computed once for the close: a
// component whose class (its type information or its vtable) lies there, or an object a
// component holds (an app object, a widget) of such a class, keeps the package mapped; a
// handler whose callable lies there is cleared, its callable destroyed while its code is
// still mapped. After the close, the dynamic loader's list tells whether the package really
// left memory. A package that stays (kept on purpose, or kept by the dynamic loader) lingers:
// its descriptor stays open, so that its /proc/self/fd name is not handed to another file,
// and a load of the same file is refused until it is gone.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavik::PackageLoading {

/// Turns the check before a close on (the default) or off. Only for measuring what it
/// costs: without it, nothing keeps a package whose objects outlive it, and handlers keep
/// code that is gone.
TAVIK_API void SetLeftoverCheck(bool on) noexcept;

/// The mapped segments of the package that the check before a close looks at.
class TPackageSegments {
public:
    /// Whether `address` lies in one of the package's mapped segments.
    virtual bool Holds(const void* address) const = 0;

protected:
    ~TPackageSegments() = default;
};

/// A question the check before a close asks besides its walk over the live components: a
/// registry outside them that may keep what a package defines (the Qt side of the library
/// sets one for Qt's meta-types) adds one text per thing it finds whose code or data lies in
/// `package` ("meta-type TFoo registered by it"). Anything found keeps the package mapped, as
/// a live object of its classes does. Runs on the thread that unloads; raises nothing.
using TLeftoverHook = void (*)(const TPackageSegments& package, std::vector<std::string>& found);

/// Sets the one hook of the check (nullptr: none); returns the one it replaces.
TAVIK_API TLeftoverHook SetLeftoverHook(TLeftoverHook hook) noexcept;

/// The close of one package, whose units have finalised.
class TModuleClose {
public:
    /// `module` is the package's handle (HMODULE), `fileName` its name, `fd` the descriptor it was
    /// mapped from, which this takes over.
    TModuleClose(std::uintptr_t module, std::string fileName, int fd);
    ~TModuleClose();
    TModuleClose(const TModuleClose&) = delete;
    TModuleClose& operator=(const TModuleClose&) = delete;

    /// Clears the handlers whose code lies in the package and finds the objects of its
    /// classes that are alive. True when the package may be closed; false when it must stay
    /// mapped: it then lingers, open, and Report says why. Raises nothing but std::bad_alloc.
    bool MayClose();
    /// After dlclose (`closed`: it succeeded): confirms that the package left memory, closes
    /// its descriptor when it did, and otherwise lets it linger with the reasons the file and
    /// the dynamic loader show. True when the package left memory.
    bool Closed(bool closed) noexcept;
    /// "" when there is nothing to report; otherwise the whole message, naming the package.
    std::string Report() const;

private:
    struct TState;
    std::unique_ptr<TState> F;
};

/// Called before a file is mapped: when an earlier load of the file with that device and
/// inode lingers, tries once more to let it go (a package kept for its objects is closed
/// when none remain). Returns "" when nothing of it is in memory (any more), otherwise the
/// reason for refusing the load: "an earlier load of it is still in memory: ...".
std::string WhyStillInMemory(std::uint64_t device, std::uint64_t inode);

} // namespace Tavik::PackageLoading
