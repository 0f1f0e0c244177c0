/*
 * Runs the units of a package forwards at start and backwards at the end. Both directions share
 * InitializedCount, which separates the initialised units from the rest, so a failed start and a
 * normal finish undo exactly the units that were started. With tracing on, each procedure is timed
 * and reported under the package named by the innermost TTracedPackageScope of the thread.
 */
#include <tavik/platform/packagefiles/PackageUnits.h>

#include <tavik/platform/packagefiles/PackageTrace_i.h>
#include <tavik/platform/packagefiles/PackageUnits_i.h>

#include <chrono>
#include <exception>
#include <string>
#include <utility>

namespace Tavik {

namespace {

// Runs one procedure of `unit`; traced, with its time, when package steps are traced.
void RunUnitProc(TUnitProc proc, const char* unit, const char* step) {
    if (!PackageTracing()) {
        proc();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto took = [start] {
        return TraceMilliseconds(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    };
    const std::string_view package = TTracedPackageScope::Current();
    try {
        proc();
    } catch (...) {
        TracePackageStep(package,
                         std::string("unit ") + unit + ": " + step + " raised an error after " + took());
        throw;
    }
    TracePackageStep(package, std::string("unit ") + unit + ": " + step + " done in " + took());
}

} // namespace

void InitializePackage(TPackageState& state) {
    if (state.Initialized)
        return;
    const TPackageInfoTable& table = state.Table;
    try {
        // The count grows only after a unit's procedure has returned, so in the handler below it
        // is the index of the unit that raised. A unit without an initialisation procedure still
        // counts, and its finalisation runs later.
        for (; state.InitializedCount < table.UnitCount; ++state.InitializedCount) {
            const TPackageUnit* unit = table.Units[state.InitializedCount];
            if (unit->Initialization)
                RunUnitProc(unit->Initialization, unit->Name, "initialisation");
        }
    } catch (...) {
        std::string failed;
        try {
            failed = table.Units[state.InitializedCount]->Name;
        } catch (...) {
            // Out of memory: the error goes on without the unit's name, which matters less.
        }
        // The failing unit counts as not initialised: it finalises nothing.
        while (state.InitializedCount > 0) {
            // If the third unit raised, the count is 2 here, and the units at index 1 and then 0
            // are finalised.
            const TPackageUnit* unit = table.Units[--state.InitializedCount];
            try {
                if (unit->Finalization)
                    RunUnitProc(unit->Finalization, unit->Name, "finalisation");
            } catch (...) {
                // The initialisation's own error is the one the loader reports.
            }
        }
        if (failed.empty())
            throw;
        // The handlers inside the loop have ended by now, so the current exception is again the
        // one the initialisation raised.
        throw TUnitFailure{std::move(failed), std::current_exception(), {}};
    }
    state.Initialized = true;
}

void FinalizePackage(TPackageState& state) {
    if (!state.Initialized)
        return;
    // Cleared before any procedure runs, so a finalisation that calls back into FinalizePackage
    // for this state returns at once.
    state.Initialized = false;
    std::exception_ptr first;
    while (state.InitializedCount > 0) {
        // Lowering the count before the call means a unit that raises is not finalised a second
        // time.
        const TPackageUnit* unit = state.Table.Units[--state.InitializedCount];
        try {
            if (unit->Finalization)
                RunUnitProc(unit->Finalization, unit->Name, "finalisation");
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace Tavik
