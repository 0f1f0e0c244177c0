#pragma once

// The process-wide package registry: the one object that holds the package records, the
// app-group numbers, the counts of base components and servers, the live servers, the
// walk order and the stamps that tell a walk whether the registry moved under it.
//
// Threading rule. The framework is single-threaded: the registry belongs to the thread
// that created it (the thread that created the first base component outside design state
// while none existed), and every operation of the registry must come from that thread:
// loading and unloading packages, registering and unregistering clients, creating and
// destroying base components, service calls, app-object notifications and queries,
// NewAppGroup and FreeAppGroup, the lookups of records. An operation called from another
// thread raises EPackageError naming the call (CheckThread) before it touches anything.
// A destructor cannot raise: a base component destroyed on another thread while the
// registry exists ends the process with a message (CheckThreadOrAbort), since neither
// leaving it registered nor detaching it could be done without a race. The rule is
// checked by comparing the calling thread's identity with the owner's, nothing more: the
// registry takes no lock, and its counters and the walk order's holder counts are plain.
// Once the registry is freed (the last base component outside design state went), the
// next one to be created belongs to the thread that creates it.

#include <tavik/core/Registry.h>
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavik {
class TAppObject;
class TComponent;
class TDynBPLBase;
} // namespace Tavik

namespace Tavik::Detail {

/// Whether walks visit the clients of `record`: in every state but rsUnloaded, the states
/// in which its Clients list exists.
inline bool WalksVisit(const TPackageRec& record) {
    return record.State != rsUnloaded;
}

/// One registered client with its place in the registry.
struct TWalkEntry {
    TComponent* Client; ///< a TDynBPLBase
    int Record;         ///< position of its record in Packages
    int Position; ///< position in the record's Clients; -1 for a stand-in (TRegistry::TStandIn), whose Record
                  ///< is the one after it
    int ClientCount; ///< number of clients of its record
};

/// The registered clients in walk order, as the registry stood when its ChangeStamp had the
/// value `Stamp`. Held by the registry while it is the current order and by every walk that
/// reads it, so that a nested walk that makes a new order leaves the outer walk's one intact.
struct TWalkOrder {
    std::vector<TWalkEntry> Entries;
    int RecordCount = 0;
    std::uint64_t Stamp = 0;
    int Holders = 0; ///< plain, by the threading rule
};

/// A walk's hold on an order: the order lives while someone holds it.
class TWalkOrderHold {
public:
    explicit TWalkOrderHold(TWalkOrder* order) : FOrder(order) { ++FOrder->Holders; }
    ~TWalkOrderHold() { Release(FOrder); }
    TWalkOrderHold(const TWalkOrderHold&) = delete;
    TWalkOrderHold& operator=(const TWalkOrderHold&) = delete;
    const TWalkOrder* operator->() const { return FOrder; }
    /// Gives back one hold on `order`; the last one frees it.
    static void Release(TWalkOrder* order) {
        if (order != nullptr && --order->Holders == 0)
            delete order;
    }

private:
    TWalkOrder* FOrder;
};

/// The registry. One instance exists (Registry below), initialised before any code runs and
/// never destroyed, so that a component that outlives static destruction may still use it.
class TRegistry {
public:
    constexpr TRegistry() = default;

    // The storage behind the public names of Registry.h; callers may read and write them.
    TDynBPLBase* Server = nullptr;
    /// The records (PPackageRec), in load order; nullptr while no registry exists.
    TList* Packages = nullptr;
    TBits* AppGroups = nullptr;
    std::int32_t CurrentAppGroup = -1;
    std::int32_t BaseInstanceCount = 0;
    std::int32_t ServerInstanceCount = 0;

    /// Bumped by every change of Packages and of any record's Clients (the lists are given
    /// a pointer to it), by their destruction, and by the registry's creation and freeing; a
    /// walk compares it with its order's stamp after every visit. Never goes back.
    std::uint64_t ChangeStamp = 0;
    /// The calls into handlers under way (service handlers, app-object notifications and
    /// replays, commands, package events), and the frame address of the outermost one:
    /// stack frames below it belong to handlers it called. Plain, by the threading rule.
    int DispatchDepth = 0;
    std::uintptr_t DispatchFrame = 0;

    /// Package loads whose units are initialising; while one is, a handler that raises
    /// is noted (NoteHandlerFailure), so that the load's error can name it.
    int LoadDepth = 0;

    /// Bumped whenever a base component is destroyed, so that a walk can tell cheaply
    /// whether a handler it ran may have freed a component the walk still refers to.
    std::uint64_t DestroyGeneration = 0;
    /// Bumped by every change of any component's AppObjects (an item joins, leaves or moves,
    /// an identifier is composed): with ChangeStamp, DestroyGeneration and Server it tells
    /// the identifier index whether it still describes the registry. Never goes back.
    std::uint64_t AppObjectStamp = 0;

    // Life.

    /// Whether the registry exists (its lists are up).
    bool Exists() const { return Packages != nullptr; }
    /// Brings up the lists and makes the calling thread the owner; nothing when they exist.
    void Create();
    /// Frees every record that remains (their modules stay loaded), the lists and the
    /// current walk order (a walk under way keeps its own).
    void Free();

    // The threading rule.

    /// @throws EPackageError "<call> was called from another thread than the one that
    /// created the package registry" when the registry exists and the caller is not on the
    /// owner's thread.
    void CheckThread(const char* call) const {
        if (Packages != nullptr && FOwner != CurrentThread())
            WrongThread(call);
    }
    /// CheckThread for destructors: writes the message to the standard error and ends the
    /// process (std::abort) instead of raising.
    void CheckThreadOrAbort(const char* call) const noexcept {
        if (Packages != nullptr && FOwner != CurrentThread())
            WrongThreadAbort(call);
    }

    // Records.

    /// A new record in state rsLoading with a client list of its own, appended to Packages.
    /// The registry must exist.
    PPackageRec AddRecord();
    /// Moves `record` to `state`; to rsUnloaded it frees the record's client list.
    void SetState(PPackageRec record, TRecordState state);
    /// Appends `client` to the Clients of `record`, which walks visit (RegisterClient).
    void AddClient(PPackageRec record, TComponent* client);
    /// Removes the first entry of `client` from the Clients of `record`, which walks visit
    /// (UnregisterClient); nothing when it is not listed.
    void RemoveClient(PPackageRec record, TComponent* client);
    /// Gives a new record its file name and app-group number, which the lookups below index.
    void SetKeys(PPackageRec record, const std::string& fileName, std::int32_t appGroup);
    /// Removes `record` from Packages (if the registry still exists) and frees it; `at` is
    /// where it probably is (looked at first; then Packages is searched from its end).
    void RemoveRecord(PPackageRec record, int at = -1);
    /// The first record whose FileName equals `fileName` (AnsiCompareFileName), or nullptr.
    PPackageRec FindFileName(const std::string& fileName) const;
    /// Gives `record` the identity of its file (see TPackageRec::FileDevice); a record with
    /// both 0 has none.
    void SetFileIdentity(PPackageRec record, std::uint64_t device, std::uint64_t inode);
    /// The record of the file with that identity, or nullptr (also for 0, 0).
    PPackageRec FindFileIdentity(std::uint64_t device, std::uint64_t inode) const;
    /// The first record whose AppGroup is `appGroup`, or nullptr.
    PPackageRec FindAppGroup(std::int32_t appGroup) const;

    // Unloads deferred until package code has returned.

    /// Runs the unload of the record at `index` of Packages for `requester`.
    using TUnloadProc = void (*)(TDynBPLBase* requester, int index);
    /// Notes that `unload` is to run for `requester` and `record` once the outermost call
    /// into handlers has returned; a record noted already stays noted once, as it was.
    void DeferUnload(TDynBPLBase* requester, PPackageRec record, TUnloadProc unload);
    /// Whether an unload of `record` is noted.
    bool UnloadPending(const TPackageRec* record) const;
    /// Forgets the unloads `requester` asked for (it is being destroyed).
    void DropPendingUnloads(const TDynBPLBase* requester) noexcept;
    /// Runs the noted unloads, oldest first, each of a record that is still registered and
    /// loaded; their errors go to the application's error report. Nothing while they run
    /// already (unloads noted meanwhile join the run).
    void RunPendingUnloads() noexcept;
    bool HasPendingUnloads() const { return FPendingUnloads != nullptr; }

    // Handlers that raise while a package initialises.

    /// Called inside the catch block of an error that the `event` handler of `component`
    /// raised: while a load is under way, notes that handler for that error, unless a
    /// handler deeper in the same error's way noted itself first. Raises nothing.
    void NoteHandlerFailure(const char* event, const TComponent* component) noexcept;
    /// Called inside a catch block: "the <event> handler of component <name> raised: " when
    /// the error being handled is the one noted, otherwise empty. The note is gone after.
    std::string TakeHandlerFailure() noexcept;
    /// Forgets the note.
    void ClearHandlerFailure() noexcept;

    // App-group numbers.

    /// The lowest free number, made CurrentAppGroup and marked used.
    /// @throws EPackageError when the registry does not exist.
    std::int32_t NewAppGroup();
    /// Releases a number; numbers below 0 or beyond the set are ignored.
    void FreeAppGroup(std::int32_t appGroup);

    // Servers.

    /// Adds `server` to the live servers, the newest last.
    void EnterLiveServer(TDynBPLBase* server);
    /// Removes `server` from the live servers; returns the newest that stays, or nullptr.
    TDynBPLBase* LeaveLiveServer(TDynBPLBase* server) noexcept;

    // Stand-ins of packages that load on first use.

    /// One client that stands in, in walks, for a client a package declares while the package
    /// is not loaded: walks visit it right after the clients of After (before every record
    /// when After is nullptr) and before the clients of the records that follow After.
    /// Stand-ins of the same After are visited in the order of StandIns.
    struct TStandIn {
        TComponent* Client; ///< a TDynBPLBase, not owned
        const TPackageRec* After;
    };
    /// The stand-ins, nullptr while there are none; every change bumps ChangeStamp.
    std::vector<TStandIn>* StandIns = nullptr;
    /// Asked before a service call made outside every handler runs its walk, while stand-ins
    /// exist, to load the packages whose declared services match the call's text; nullptr:
    /// nothing is asked.
    void (*ActivateForCall)(const std::string& serviceText) = nullptr;
    /// Asked by the registration of an app object while a declared package loads: the
    /// registered declared object it takes over from (TAppObject, noTakeOver), or nullptr.
    /// nullptr outside such a load.
    TAppObject* (*TakeOverFor)(const TAppObject& object) = nullptr;
    /// Whether any stand-in exists.
    bool HasStandIns() const { return StandIns != nullptr && !StandIns->empty(); }
    /// Inserts `client` into StandIns at `at` (clamped to its end) with `after`.
    void AddStandIn(TComponent* client, const TPackageRec* after, std::size_t at);
    /// Takes `client` out of StandIns; nothing when it is not there.
    void RemoveStandIn(const TComponent* client) noexcept;
    /// Moves the records at [first, end of Packages) to stand right after the record the
    /// stand-in `client` follows, and has the stand-ins that followed `client` with the same
    /// After follow the last record moved: the records take the stand-in's place in walks.
    void PlaceRecordsAt(const TComponent* client, int first);

    // The walk order.

    /// The order for the registry as it stands now, made anew when it moved since the last
    /// one was made. Hold it (TWalkOrderHold) while handlers run.
    TWalkOrder* CurrentWalkOrder() {
        if (FWalkOrder != nullptr && FWalkOrder->Stamp == ChangeStamp)
            return FWalkOrder;
        return MakeWalkOrder();
    }

private:
    /// The calling thread's identity: its thread pointer, one register read.
    static const void* CurrentThread() {
#if defined(__has_builtin) && __has_builtin(__builtin_thread_pointer)
        return __builtin_thread_pointer();
#else
        return CurrentThreadSlow();
#endif
    }
    static const void* CurrentThreadSlow();
    [[noreturn]] static void WrongThread(const char* call);
    [[noreturn]] static void WrongThreadAbort(const char* call) noexcept;
    TWalkOrder* MakeWalkOrder();
    /// The number of entries the walk order lists for `record` when it is the last of
    /// Packages, or -1 when it is not (also while Packages is empty).
    int LastEntryCount(const TPackageRec* record) const;
    /// After a change of the record at `index`, the last of Packages (before the change or
    /// after it), that the registry made while ChangeStamp was `stamp` and the record had
    /// `oldCount` entries (LastEntryCount, -1 for none to patch): when the current order was
    /// up to date then and only the registry holds it, replaces those entries, the last of
    /// the order, with the record's clients as they are now (`clients`; nullptr for none, as
    /// for a record that walks pass over or that left Packages) and stamps the order
    /// current, as MakeWalkOrder would have made it. So a load, and an unload from the end
    /// (the server's go so), do not make the whole order anew for their next walk. Otherwise,
    /// or when memory runs out, the order stays stale and the next walk makes a new one.
    void PatchLast(std::uint64_t stamp, int index, int oldCount, const TComponentList* clients) noexcept;

    struct TPendingUnload {
        TDynBPLBase* Requester;
        PPackageRec Record;
        TUnloadProc Unload;
    };

    const void* FOwner = nullptr;
    TWalkOrder* FWalkOrder = nullptr;
    std::vector<TPendingUnload>* FPendingUnloads = nullptr;
    /// A file identity (device, inode) as a key.
    struct TIdentityHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& id) const noexcept {
            return std::hash<std::uint64_t>{}(id.first * 0x9e3779b97f4a7c15ull ^ id.second);
        }
    };
    /// The records with a file identity, by it: the file of a registered record belongs to
    /// that record alone.
    std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, PPackageRec, TIdentityHash>* FByIdentity =
        nullptr;
    /// File names as AnsiCompareFileName compares them (ASCII letters folded, as TFoldedHash
    /// hashes them), looked up by views without a folded copy of each.
    struct TNameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const noexcept {
            return AnsiSameFileName(a, b);
        }
    };
    using TNameIndex = std::unordered_multimap<std::string, PPackageRec, TFoldedHash, TNameEqual>;
    /// The records by file name (names that differ in the case of ASCII letters only count
    /// as one), and by app-group number, an entry for each record (a lookup takes the one
    /// first in Packages of those under its key). Records whose load is about to make them
    /// their keys are in neither.
    TNameIndex* FByName = nullptr;
    std::unordered_multimap<std::int32_t, PPackageRec>* FByAppGroup = nullptr;
    /// The first record in Packages of the index entries [first, second) of `candidates`, or
    /// nullptr.
    template <class Range> PPackageRec FirstInPackages(const Range& candidates) const;
    bool FRunningPendingUnloads = false;
    /// The noted handler, and the error it raised as its class and its text's address.
    struct THandlerFailure {
        std::string Handler;
        const std::type_info* Type = nullptr;
        const char* What = nullptr;
    };
    THandlerFailure* FHandlerFailure = nullptr;
    std::vector<TDynBPLBase*>* FLiveServers = nullptr;
};

static_assert(std::is_trivially_destructible_v<TRegistry>, "the registry must outlive static destruction");

/// The process's registry.
extern constinit TRegistry Registry;

/// The initialisation of a package's units by a load: handlers that raise meanwhile are
/// noted, and no note outlives it.
class TLoadScope {
public:
    TLoadScope() {
        ++Registry.LoadDepth;
        Registry.ClearHandlerFailure();
    }
    ~TLoadScope() {
        --Registry.LoadDepth;
        Registry.ClearHandlerFailure();
    }
    TLoadScope(const TLoadScope&) = delete;
    TLoadScope& operator=(const TLoadScope&) = delete;
};

/// One call of the framework into handlers, which may be code of a package: while one is
/// under way an unload of a package whose code is on the stack inside it is deferred, and
/// when the outermost one ends, the deferred unloads run. Construct it with
/// __builtin_frame_address(0) of the function that calls the handlers, so that the frames
/// of the handlers lie below the address.
class TDispatchScope {
public:
    explicit TDispatchScope(void* frame) {
        if (Registry.DispatchDepth++ == 0)
            Registry.DispatchFrame = reinterpret_cast<std::uintptr_t>(frame);
    }
    ~TDispatchScope() {
        // Not while an exception leaves the handlers: it may be an object of the very package
        // whose unload is due, which must stay mapped until the exception is handled. The
        // unload then waits for the next outermost call that returns.
        if (--Registry.DispatchDepth == 0 && Registry.HasPendingUnloads() && std::uncaught_exceptions() == 0)
            Registry.RunPendingUnloads();
    }
    TDispatchScope(const TDispatchScope&) = delete;
    TDispatchScope& operator=(const TDispatchScope&) = delete;
};

} // namespace Tavik::Detail
