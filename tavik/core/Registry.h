#pragma once

/// \file
/// The process-wide package registry as callers see it: the record of one package, the
/// stages of its life, and the registry's state under its public names. The registry belongs
/// to the thread that created it; see README.md, "Threads".

#include <tavik/platform/containers/Bits.h>
#include <tavik/platform/containers/ComponentList.h>
#include <tavik/platform/containers/List.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tavik {

class TDynBPLBase;

/// Where a record is in its life. The registry moves a record from one state to the next
/// only; a record leaves Packages (and is freed) from rsLoading when its load fails or is
/// refused, and from rsUnloaded when its unload is over.
enum TRecordState : std::uint8_t {
    /// Registered, its load under way: the package initialises, then OnPackageLoaded runs.
    /// FileName, Group, Description and AppGroup (its bit set) are set; Handle is 0 while the
    /// package initialises and set once it has (OnPackageLoaded sees it). Clients exists and
    /// takes the clients the initialisation creates; walks visit them. Unloading the record
    /// is refused ("its load has not finished yet").
    rsLoading,
    /// Loaded: every field is set, Clients exists, walks visit its clients, and it may be
    /// unloaded.
    rsLoaded,
    /// Its unload is under way: OnPackageUnLoad runs (a refusal there takes the record back
    /// to rsLoaded), then its AppGroup bit is released and the package finalises, its clients
    /// leaving Clients as they go. Every field is still set, Clients exists and walks visit
    /// it. Unloading it again is refused ("it is being unloaded already").
    rsUnloading,
    /// The package has finalised and is closed (or its finalisation failed): Clients is
    /// nullptr and the AppGroup bit released. The record stays in Packages only while
    /// OnPackageUnLoaded runs; walks pass over it and unloading it is refused ("it is being
    /// unloaded already").
    rsUnloaded,
};

/// How long the steps of a package's load took, in milliseconds, as the registry measured
/// them: a host's start-up profile. A step that did not run in this load is 0.
struct TAVIK_API TPackageLoadTimes {
    double Read = 0;       ///< opening the file and reading its records (description, metadata)
    double Open = 0;       ///< mapping and binding the library: the dynamic loader's work
    double Initialise = 0; ///< its Initialize: the units' start-up and the clients they create
    double Loaded = 0;     ///< the host's OnPackageLoaded, with what it does about the app objects
    /// The whole load: the sum of the steps.
    double Total() const { return Read + Open + Initialise + Loaded; }
};

/// One loaded package. The registry owns the record and its client list.
/// The registry indexes FileName and AppGroup as the load set them. A caller that changes
/// AppGroup makes lookups by number scan Packages; FileName must not be changed while the
/// record is registered (a load of the new name would not be refused).
struct TAVIK_API TPackageRec {
    std::string FileName;    ///< the file name exactly as the load received it
    std::string Group;       ///< configuration group; "Packages" when loaded without one
    std::string Description; ///< description stored in the package file, read before loading
    HMODULE Handle = 0;      ///< module handle; 0 until the package has initialised
    /// The package's app-group number (NewAppGroup), which its clients take as ClientID.
    std::int32_t AppGroup = 0;
    /// The clients registered to this package, in registration order; not owning.
    /// nullptr in state rsUnloaded.
    TComponentList* Clients = nullptr;
    /// The record's stage; see TRecordState for what is valid in each.
    TRecordState State = rsLoading;
    /// The file's identity when the load began (stat: device and inode), so that the same
    /// file under another name is recognised; both 0 when the file could not be read.
    std::uint64_t FileDevice = 0;
    std::uint64_t FileInode = 0; ///< see FileDevice
    /// What the package file declares of itself (version, vendor, copyright, licence,
    /// required packages), read with its description; empty for a package that declares none.
    TPackageMetadata Metadata;
    /// The file name of the package whose requirement loaded this one; empty when it was
    /// loaded for its own sake (chosen by the user or the host). The configuration file lists
    /// only packages loaded for their own sake.
    std::string RequiredBy;
    /// The loaded packages that satisfy Metadata.Requires, in its order; set once the load has
    /// finished. While this record is registered they stay: unloading one is refused.
    std::vector<TPackageRec*> Needs;
    /// How long its load took, step by step; set once the load has finished. The loads of
    /// the packages it requires are their records' own.
    TPackageLoadTimes LoadTimes;
};
/// A record as the registry hands it out; the registry owns it.
using PPackageRec = TPackageRec*;
/// The type of a record's needs list (TPackageRec::Needs).
using TPackageNeeds = std::vector<PPackageRec>;

// The registry's state, shared by every component of the process; the names refer to the
// registry's own storage, so reading and writing them reads and writes the registry.

/// The server component; set by the server's constructor, cleared by its destructor.
TAVIK_API extern TDynBPLBase*& Server;
/// One record per registered package (PPackageRec), in load order; nullptr while no registry exists.
TAVIK_API extern TList*& Packages;
/// Bit n set: app-group number n is in use; lives with Packages.
TAVIK_API extern TBits*& AppGroups;
/// The number most recently allocated by NewAppGroup; -1 before the first.
TAVIK_API extern std::int32_t& CurrentAppGroup;
/// Live TDynBPLBase instances of every kind, design-state ones included.
TAVIK_API extern std::int32_t& BaseInstanceCount;
/// Server instances under construction or alive (kept by TDynBPLServer, server/BPLServer.h).
TAVIK_API extern std::int32_t& ServerInstanceCount;

} // namespace Tavik
