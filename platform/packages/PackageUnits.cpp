/*
 * Runs the units' start-up code in table order and their shutdown code in reverse, with
 * InitializedCount marking how far it got. A failed start rolls back the units already started and
 * leaves the failing unit's name, per thread, for TakeFailedUnitName to collect and clear.
 */
#include <tavik/platform/packages/PackageUnits.h>

#include <exception>
#include <string>
#include <utility>

namespace Tavik {

namespace {

thread_local std::string FailedUnitName;

} // namespace

std::string TakeFailedUnitName() {
    return std::exchange(FailedUnitName, {});
}

void InitializePackage(TPackageState& state) {
    if (state.Initialized)
        return;
    const TPackageInfoTable& table = state.Table;
    try {
        // The count advances only after a unit succeeds, so on a throw it indexes the failing one:
        // if unit 2 throws, units 1 and 0 are finalized.
        for (; state.InitializedCount < table.UnitCount; ++state.InitializedCount) {
            const TPackageUnit* unit = table.Units[state.InitializedCount];
            if (unit->Initialization)
                unit->Initialization();
        }
    } catch (...) {
        try {
            FailedUnitName = table.Units[state.InitializedCount]->Name;
        } catch (...) {
            FailedUnitName.clear(); // out of memory: the error itself matters more
        }
        // The failing unit counts as not initialised: it finalises nothing.
        while (state.InitializedCount > 0) {
            const TPackageUnit* unit = table.Units[--state.InitializedCount];
            try {
                if (unit->Finalization)
                    unit->Finalization();
            } catch (...) {
                // The initialisation's own error is the one the loader reports.
            }
        }
        throw;
    }
    state.Initialized = true;
}

void FinalizePackage(TPackageState& state) {
    if (!state.Initialized)
        return;
    // Cleared before any unit runs, so a nested or repeated call returns at once.
    state.Initialized = false;
    std::exception_ptr first;
    while (state.InitializedCount > 0) {
        const TPackageUnit* unit = state.Table.Units[--state.InitializedCount];
        try {
            if (unit->Finalization)
                unit->Finalization();
        } catch (...) {
            // The remaining units still finalize; only the first error is kept and rethrown after
            // the loop.
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

} // namespace Tavik
