#pragma once

/// \file
/// The base component of servers and clients, and the operations of the process-wide
/// package registry (core/Registry.h). Every operation of the registry must come from the
/// thread that created it; from another thread it raises EPackageError naming the call.

#include <tavik/core/Registry.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/components/Component.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/packages/PackageLoader.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tavik {

class TAppObject;
class TAppObjects;
class TDynBPLClient;
enum TAppObjectType : std::uint8_t;
enum TAppObjectNotification : std::uint8_t;

/// A package file that is already registered, under that name or another.
class TAVIK_API EPackageLoadError : public EPackageError {
public:
    using EPackageError::EPackageError;
    ~EPackageLoadError() override;
};

/// Fired after a package has loaded and initialised: `Sender` is the component that loaded
/// it, `Package` its record. Raising undoes the load (see InternalLoadCustomPackage).
using TPackageLoadedEvent = std::function<void(TObject* Sender, PPackageRec Package)>;
/// Fired before a package unloads, while its clients and app objects still exist; raising
/// refuses the unload.
using TPackageUnloadEvent = std::function<void(TObject* Sender, PPackageRec Package)>;
/// Fired after a package has finalised and its module is closed; `Package` is still readable
/// (in state rsUnloaded) until the handler returns.
using TPackageUnloadedEvent = std::function<void(TObject* Sender, PPackageRec Package)>;

/// A service handler: `Sender` is the calling component, `ServiceNumber` the index of the
/// matching entry in the receiver's own Services; set `handled` to report the call handled.
using TServiceCallEvent = std::function<void(TObject* Sender, const std::string& ServiceText,
                                             std::int32_t ServiceNumber, TObject* Subject, bool& handled)>;

/// What a handler bound to one Services entry (TDynBPLBase::OnService) is given.
struct TServiceCall {
    /// The calling component.
    TObject* Sender;
    /// The service text exactly as the caller passed it (for a pattern entry, the one it matched).
    const std::string& ServiceText;
    /// The index of the matching entry in the receiver's own Services.
    std::int32_t ServiceNumber;
    /// The call's arguments and answer: the Subject's Name=Value lines, or a list of the
    /// handler's own (empty, dropped after it) when the call carries no Subject.
    TStringList& Args;
};

/// A handler bound to one Services entry; returns whether it handled the call.
using TServiceHandler = std::function<bool(TServiceCall& call)>;

/// An app-object notification: `Sender` is the receiving component (the owner, in a replay).
using TOnAppObjectNotifyEvent =
    std::function<void(TObject* Sender, TAppObject* AppObject, TAppObjectNotification Notification)>;

/// The message of EPackageLoadError, with the registered file name and description.
TAVIK_API extern const char* const SPackageAlreadyLoaded;
/// The message of EPackageLoadError for the registered file under another name: the
/// registered file name, its description and the other name.
TAVIK_API extern const char* const SPackageAlreadyLoadedAs;

class TDynBPLBase;
namespace Detail {
struct TBaseAccess;
struct TPreparedServices;
struct TServiceBinding;
struct TServiceBindings;
} // namespace Detail

/// The base of the server and client components: the registry's operations, service
/// calls and app objects.
class TAVIK_API TDynBPLBase : public TComponent {
public:
    /// Creates the component; outside design state it brings up the registry lists.
    /// @throws EPackageError when the registry exists and belongs to another thread.
    explicit TDynBPLBase(TComponent* owner);
    /// Frees the app objects (which may notify through the registry), then the lists; the
    /// last base component outside design state frees the registry. Destroyed on another
    /// thread than the registry's, it ends the process with a message (it cannot raise,
    /// and leaving the registry as it is would leave it pointing to freed memory).
    ~TDynBPLBase() override;

    // Published properties.
    /// The services the component answers: dotted names ("Math.Add") or patterns in which
    /// "*" stands for one part ("Math.*"). A call is offered to the handler for the entry
    /// that equals its text exactly, otherwise for each entry that matches it, in list order,
    /// until the handler sets `handled`; parts compare by their bytes (letter case counts),
    /// and an entry with more parts than the call's text matches when its first parts do.
    TStringList& Services() { return FServices; }
    /// The services, read-only.
    const TStringList& Services() const { return FServices; }
    /// Copies the entries of `value` into the component's own list.
    void SetServices(const TStringList& value);
    /// A title of the component for users and tools; the framework only stores it.
    const std::string& Caption() const { return FCaption; }
    /// Sets the caption.
    void SetCaption(const std::string& value) { FCaption = value; }
    /// Lines that describe the component for users and tools; the framework only stores them.
    TStringList& Description() { return FDescription; }
    /// The description, read-only.
    const TStringList& Description() const { return FDescription; }
    /// Copies the entries of `value` into the component's own list.
    void SetDescription(const TStringList& value);
    /// Whether a call this component makes may run its own handler. False after construction:
    /// CallService passes over the caller itself, so a client calling a service that only its
    /// own Services answer reaches nobody and gets 0, with no error. Set it True to have the
    /// caller offered its own call in its place in the walk, like any other client. The server
    /// never runs its own handler for its own calls, whatever this says: it is offered calls
    /// only from clients.
    bool SelfService() const { return FSelfService; }
    /// Sets SelfService.
    void SetSelfService(bool value) { FSelfService = value; }
    /// The component's own collection, created with it and freed with it.
    TAppObjects* AppObjects() const { return FAppObjects; }
    /// The handler of the service calls offered to the component (see Services); none: the
    /// component is passed over.
    TServiceCallEvent OnServiceCall;
    /// The handler of the app-object notifications of the registry (see TAppObject); none:
    /// the component is passed over.
    TOnAppObjectNotifyEvent OnAppObjectNotification;

    /// Whether the component was in design state when it was created; never changes.
    bool Designing() const { return FDesigning; }
    /// True while the TDynBPLClient part of the component exists (from the start of its
    /// constructor's body to the end of its destructor's): the component takes part in the
    /// registry as a client.
    bool IsClient() const { return FIsClient; }
    /// App-group number of the client's package; 0 until registered. The registry sets it
    /// (RegisterClient, AdjustClientIDs).
    std::int32_t ClientID() const { return FClientID; }

    // Registry.

    /// The process-wide server.
    TDynBPLBase* GetServer() const;
    /// Sets the process-wide server; the server's constructor and destructor do it.
    /// @throws EPackageError when called from another thread than the registry's.
    void SetServer(TDynBPLBase* value);
    /// The Packages list itself (nullptr while no registry exists).
    TList* GetPackages() const;
    /// Allocates the lowest free app-group number, makes it CurrentAppGroup and returns it.
    /// @throws EPackageError when no registry exists.
    std::int32_t NewAppGroup();
    /// Releases an app-group number; numbers below 0 or beyond the set are ignored.
    void FreeAppGroup(std::int32_t appGroup);
    /// The first record whose FileName equals `fileName` (AnsiCompareFileName), or nullptr.
    PPackageRec InternalGetPackage(const std::string& fileName) const;
    /// Registers and loads a package, then fires OnPackageLoaded; the load is LoadPackage's,
    /// which refuses a file that others can change (ptSafeFiles). A failed load leaves nothing
    /// behind: when OnPackageLoaded raises, the module is unloaded again (its finalisation runs,
    /// no unload events fire) before its record and number are released.
    /// @throws EPackageLoadError for a file name already registered, and for a file that is
    /// registered under another name (the same device and inode: a symbolic or hard link,
    /// another spelling of the path; the message names both names); nothing is allocated;
    /// EPackageError when no registry exists; whatever reading, loading or initialising the
    /// package raises; whatever OnPackageLoaded raises, also when the finalisation fails too
    /// (an error whose class lives in the package becomes an EPackageError naming it).
    PPackageRec InternalLoadCustomPackage(const std::string& fileName, const std::string& group);
    /// Unloads the package at `index` of Packages: OnPackageUnLoad, number released, module
    /// unloaded, client list freed, OnPackageUnLoaded, record removed (TRecordState tells
    /// what holds at each step).
    ///
    /// A module is never unmapped while its code runs. When code of the package is on the
    /// calling thread's stack (the package unloads itself, or a host handler that its code
    /// called does) and all of it lies inside calls of the framework into handlers (service
    /// calls, app-object notifications and replays, TAppObject::Execute, package events),
    /// nothing happens now: the unload is noted and runs, in full and with its events, as
    /// soon as the outermost of those calls has returned, unless the record has gone or is
    /// being loaded or unloaded by then; an error of that deferred unload goes to the
    /// application's error report. A package's "close this plug-in" command therefore works.
    /// The deferred unload waits for the next outermost call when the one it waited for
    /// ends by an exception (which may be an object of the package itself). A record noted
    /// once stays noted once.
    /// @throws EListError for an invalid index; EPackageError for a record whose load or unload
    /// is under way, and for one that other registered packages need (Needs), naming them
    /// (nothing changes); EPackageError "Cannot unload package <file>: its code is
    /// running ..." when code of the package is on the stack outside every such call (a
    /// callback of its own that the framework did not make: nothing would return to run a
    /// deferred unload; nothing changes); whatever OnPackageUnLoad raises (nothing changes); what
    /// the finalisation raises (the record is gone and its number released, OnPackageUnLoaded
    /// does not fire); what OnPackageUnLoaded raises (the record is gone).
    void InternalUnloadCustomPackage(int index);

    /// Fired by InternalLoadCustomPackage once the package has initialised.
    TPackageLoadedEvent OnPackageLoaded;
    /// Fired by InternalUnloadCustomPackage before anything of the package goes.
    TPackageUnloadEvent OnPackageUnLoad;
    /// Fired by InternalUnloadCustomPackage once the package is closed.
    TPackageUnloadedEvent OnPackageUnLoaded;

    // Clients.

    /// Attaches a client to the package of CurrentAppGroup; false when it cannot.
    bool RegisterClient();
    /// Detaches a client from its package.
    void UnregisterClient();
    /// The record whose AppGroup equals the ClientID of `component`, or nullptr.
    PPackageRec GetClientPackage(const TDynBPLBase* component) const;
    /// Sets every attached client's ClientID to its record's AppGroup.
    void AdjustClientIDs();

    // Service calls.

    /// Offers a service call to the server (for client callers) and then to every registered
    /// client, until one handles it or, with `All`, to all; returns how many handled it. The
    /// caller itself is passed over unless its SelfService is True.
    /// @throws whatever a handler raises (the call ends there).
    std::int16_t CallService(const std::string& ServiceText, TObject* Subject, bool All);
    /// Offers the call to one component; true when its handler reported it handled.
    bool InternalCallService(TDynBPLBase* Target, const std::string& ServiceText, TObject* Subject);

    /// Binds `handler` to the Services entry `entry` (a service text or a pattern): the first
    /// entry equal to it without regard to case, or a new one appended when there is none. A
    /// call that matches that entry runs `handler` instead of OnServiceCall, in the same place
    /// of the walk and with the same ServiceNumber; the other entries stay OnServiceCall's. A
    /// handler bound to the entry before is replaced. Returns this component, so that bindings
    /// chain.
    ///
    /// `handler` takes the call's Name=Value list (`TStringList&`) or the whole call
    /// (`TServiceCall&`), and returns nothing (it handled every call it was given: an error it
    /// raises reaches the caller) or a bool (whether it handled this one; false lets the walk go
    /// on). The binding lives in the entry, which holds it as its object: deleting the entry or
    /// replacing the list (SetServices, Clear, SetText) ends it, and an equal entry added later
    /// is not bound. The handler is freed with the component, or by the next OnService after
    /// its entry went.
    ///
    /// A call offered to a bound entry whose Subject is no TStringList (and not nullptr)
    /// raises EConvertError naming the service, the component and the Subject's class.
    TDynBPLBase& OnService(const std::string& entry, TServiceHandler handler);
    /// OnService with a handler that takes the call's Name=Value list: one returning nothing
    /// handles every call it is given, one returning a bool says whether it handled this one.
    template <class F>
    requires(!std::is_convertible_v<F, TServiceHandler> &&
             std::is_invocable_v<F&, TStringList&>) TDynBPLBase& OnService(const std::string& entry,
                                                                           F handler) {
        return OnService(entry, TServiceHandler([h = std::move(handler)](TServiceCall& call) mutable -> bool {
                             if constexpr (std::is_void_v<std::invoke_result_t<F&, TStringList&>>) {
                                 h(call.Args);
                                 return true;
                             } else {
                                 return static_cast<bool>(h(call.Args));
                             }
                         }));
    }
    /// OnService with a handler that takes the whole call (TServiceCall&) and returns nothing:
    /// it handles every call it is given.
    template <class F>
    requires(!std::is_convertible_v<F, TServiceHandler> && std::is_invocable_v<F&, TServiceCall&> &&
             !std::is_invocable_v<F&, TStringList&>) TDynBPLBase& OnService(const std::string& entry,
                                                                            F handler) {
        return OnService(entry, TServiceHandler([h = std::move(handler)](TServiceCall& call) mutable -> bool {
                             h(call);
                             return true;
                         }));
    }
    /// True when a handler is bound to one of the component's Services entries (OnService).
    bool HasServiceHandlers() const { return !FServiceBindings.empty(); }
    /// The pattern rule: does `ServiceText` match the Services entry `Pattern` part by part.
    static bool ServiceMatches(std::string_view ServiceText, std::string_view Pattern);
    /// Replaces the contents of `tokens` by the parts of `text`, up to the first empty part.
    static void GetTokens(const std::string& text, TStringList& tokens);
    /// Cuts the first part and its full stop off `text` and returns the part.
    static std::string NextToken(std::string& text);

    // App-object queries.

    /// The next app object of that type (and custom type, unless empty) after `previous` in
    /// walk order; nullptr when there is none.
    TAppObject* GetNextAppObject(TAppObject* previous, TAppObjectType objectType,
                                 const std::string& customType) const;
    /// The first matching app object of `component` after `previous`; `found` is shared over a walk.
    TAppObject* GetNextBPLAppObject(TDynBPLBase* component, bool& found, TAppObject* previous,
                                    TAppObjectType objectType, const std::string& customType) const;
    /// The first app object in walk order whose ObjectID equals `id` exactly, or nullptr.
    TAppObject* GetAppObjectByID(const std::string& id) const;
    /// The first app object of `component` whose ObjectID equals `id`, or nullptr.
    TAppObject* GetBPLAppObjectByID(TDynBPLBase* component, const std::string& id) const;
    /// Replays every registered app object of the registry to this component's handler (noIterate).
    void IterateAppObjects();
    /// Replays the registered app objects of `source` to `receiver`'s handler.
    void IterateBPLAppObjects(TDynBPLBase* receiver, TDynBPLBase* source);

    /// Clears app-object references to a component that is being removed.
    void Notification(TComponent* component, TOperation operation) override;
    /// Shows the leftover check its events (OnServiceCall, OnAppObjectNotification, the
    /// package events) and its app objects with their OnExecute handlers.
    void VisitModuleCode(TModuleCodeVisitor& visitor) override;

protected:
    // The server class's records in the registry.

    /// Counts a server whose construction begins; returns the number of servers with it.
    /// @throws EPackageError when the registry belongs to another thread (nothing counted).
    static std::int32_t CountServerIn(const char* call);
    /// Takes back what CountServerIn counted: a refused construction, a destroyed server.
    static void CountServerOut() noexcept;
    /// Adds this component to the live servers, the newest last.
    void EnterLiveServers();
    /// Removes this component from the live servers; returns the newest that stays, or nullptr.
    TDynBPLBase* LeaveLiveServers() noexcept;
    /// For destructors of subclasses: ends the process with a message when the registry
    /// exists and belongs to another thread (`call` names the destructor).
    static void CheckDestructorThread(const char* call) noexcept;
    /// For operations of subclasses that work on the registry before calling one of its
    /// operations: @throws EPackageError naming `call` when the registry exists and belongs to
    /// another thread.
    static void CheckRegistryThread(const char* call);

private:
    friend class TDynBPLClient;
    friend struct Detail::TBaseAccess;

    TStringList FServices;
    std::string FCaption;
    TStringList FDescription;
    TAppObjects* FAppObjects = nullptr;
    bool FDesigning = false;
    bool FSelfService = false;
    bool FIsClient = false;
    std::int32_t FClientID = 0;
    /// The form of FServices the service walk reads, made on the first call offered to the
    /// component and anew after the list changed; owned.
    Detail::TPreparedServices* FPreparedServices = nullptr;
    /// The handlers bound to entries; an entry names its binding by its object. Shared, so
    /// that a running handler outlives a rebinding it makes itself.
    std::vector<std::shared_ptr<Detail::TServiceBinding>> FServiceBindings;
    friend struct Detail::TServiceBindings;
};

} // namespace Tavik
