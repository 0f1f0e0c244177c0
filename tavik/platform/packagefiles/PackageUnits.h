#pragma once

/// \file
/// What a plug-in author's package sees of the framework's package model.
///
/// A package is built with the CMake function tavik_add_package, which states its units
/// in their order (UNITS) and generates the unit table, the exported entry points and
/// the records read from the file without loading it. The author's part is one
/// TAVIK_UNIT line per unit, in any source of the package:
///
///     namespace {
///     void StartGreeter() { ... }
///     void StopGreeter() { ... }
///     }
///     TAVIK_UNIT(Greeter, StartGreeter, StopGreeter)
///
/// A unit named in UNITS without a TAVIK_UNIT fails to link ("hidden symbol
/// TavikUnit_Greeter is not defined"), so the order given in CMake and the units
/// the code defines cannot disagree.
///
/// Static constructors of a package do no framework work: an exception cannot
/// leave dlopen, while it can leave Initialize.

#include <tavik/platform/base/Export.h>

#include <cstdint>
#include <string>

/// Version of the binary interface between the library and its packages. A package
/// records the version it was compiled against; the library loads only packages of
/// its own version. It is a plain decimal number because the records quote it in
/// assembly. Overriding it is for tests that need a package of another version.
#ifndef TAVIK_INTERFACE_VERSION
#define TAVIK_INTERFACE_VERSION 2
#endif

namespace Tavik {

/// A unit's procedures; either may be null. Initialization runs when the package
/// is loaded, Finalization when it is unloaded.
using TUnitProc = void (*)();

/// One entry of a package's unit table.
struct TPackageUnit {
    const char* Name;         ///< the unit's name, as UNITS and TAVIK_UNIT give it
    TUnitProc Initialization; ///< run when the package loads; may be null
    TUnitProc Finalization;   ///< run when the package unloads; may be null
};

/// The unit table that GetPackageInfoTable returns: units in initialisation order.
struct TPackageInfoTable {
    std::uint32_t InterfaceVersion;   ///< TAVIK_INTERFACE_VERSION as the package was compiled
    std::uint32_t UnitCount;          ///< the number of entries of Units
    const TPackageUnit* const* Units; ///< the units in initialisation order; nullptr for none
};

/// A package's table and how many of its units are initialised now.
struct TPackageState {
    TPackageInfoTable Table;        ///< the package's unit table
    std::uint32_t InitializedCount; ///< how many units, from the first, are initialised now
    bool Initialized;               ///< whether InitializePackage has completed
};

/// Runs the initialisation procedures of the table's units in table order. When one
/// throws, runs the finalisation of the units already initialised in reverse order
/// (their exceptions swallowed) and raises again, so the package is either fully
/// initialised or fully finalised. Does nothing when the package is initialised.
/// Raises what the failing unit raised, with the unit's name beside it for the loader
/// (the package's Initialize is the loader's to call): the registry names the unit in the
/// error of its load, and LoadPackage raises the unit's error as it was raised.
TAVIK_API void InitializePackage(TPackageState& state);

/// Runs the finalisation procedures of the initialised units in reverse order, all of
/// them even when some throw, then rethrows the first exception. Does nothing when
/// the package is not initialised.
TAVIK_API void FinalizePackage(TPackageState& state);

} // namespace Tavik

/// Defines unit `name` with its initialisation and finalisation procedures (functions
/// `void()` or nullptr). Use it once per unit, at global namespace scope.
#define TAVIK_UNIT(name, initialization, finalization)                                                       \
    extern __attribute__((visibility("hidden"))) const ::Tavik::TPackageUnit TavikUnit_##name;               \
    const ::Tavik::TPackageUnit TavikUnit_##name{#name, (initialization), (finalization)};

/// Declares unit `name` for the unit table (the package's generated source uses it).
#define TAVIK_DECLARE_UNIT(name)                                                                             \
    extern __attribute__((visibility("hidden"))) const ::Tavik::TPackageUnit TavikUnit_##name;

/// Defines the exported entry points `Initialize`, `Finalize` and `GetPackageInfoTable` over
/// `count` units at `units` (an array of `const TPackageUnit*`, or nullptr when count is 0).
/// Use it once per package, at global namespace scope; tavik_add_package does.
#define TAVIK_PACKAGE_ENTRY_POINTS(units, count)                                                             \
    namespace {                                                                                              \
    ::Tavik::TPackageState TavikPackageState{{TAVIK_INTERFACE_VERSION, (count), (units)}, 0, false};         \
    }                                                                                                        \
    extern "C" TAVIK_API void Initialize() {                                                                 \
        ::Tavik::InitializePackage(TavikPackageState);                                                       \
    }                                                                                                        \
    extern "C" TAVIK_API void Finalize() {                                                                   \
        ::Tavik::FinalizePackage(TavikPackageState);                                                         \
    }                                                                                                        \
    extern "C" TAVIK_API const ::Tavik::TPackageInfoTable* GetPackageInfoTable() {                           \
        return &TavikPackageState.Table;                                                                     \
    }
