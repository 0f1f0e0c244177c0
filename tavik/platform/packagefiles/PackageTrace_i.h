#pragma once

/// \file
/// Step tracing of package operations on standard error, for finding out why a package does
/// not load or unload as expected: TAVIK_DEBUG_PACKAGES=1 in the environment turns it on.
///
/// Each step is one line "tavik: <package file name>: <step>", written with one write(2) so
/// that lines of several processes on one terminal do not mix. Off, a step costs the test of
/// one flag: callers write
///
///     if (PackageTracing())
///         TracePackageStep(fileName, "...");
///
/// so that no text is built.

#include <string>
#include <string_view>

namespace Tavik {

/// Whether package steps are traced: TAVIK_DEBUG_PACKAGES holds a whole number above 0.
/// The variable is read once, at the first call; later changes of the environment are not
/// seen. Raises nothing.
bool PackageTracing() noexcept;

/// Writes `tavik: <name>: <step>` and a line feed to standard error in one write, where
/// `<name>` is the last part of `fileName` (the whole of it when it has no folder). Writes
/// nothing while tracing is off. Raises nothing: a line that cannot be made or written is
/// lost.
void TracePackageStep(std::string_view fileName, std::string_view step) noexcept;

/// The package whose units start or finish on this thread, for the unit steps that
/// InitializePackage and FinalizePackage trace (they run inside the package's entry points
/// and do not know its file). The loader names it for the length of Initialize and
/// Finalize; scopes nest (a unit that loads another package). `fileName` must outlive the
/// scope. Raises nothing.
class TTracedPackageScope {
public:
    /// Names `fileName` as the package of this thread until the scope ends.
    explicit TTracedPackageScope(const std::string& fileName) noexcept;
    /// Names the enclosing scope's package again (none outside any).
    ~TTracedPackageScope();
    TTracedPackageScope(const TTracedPackageScope&) = delete;
    TTracedPackageScope& operator=(const TTracedPackageScope&) = delete;

    /// The file of the innermost scope on this thread, or an empty text outside any.
    static std::string_view Current() noexcept;

private:
    const std::string* FPrevious;
};

/// Milliseconds as "0.123 ms", for the steps that say how long they took. Raises
/// std::bad_alloc.
std::string TraceMilliseconds(double milliseconds);

} // namespace Tavik
