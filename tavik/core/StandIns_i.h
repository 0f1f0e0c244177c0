#pragma once

// What the server needs of the registry for packages that load on first use: stand-in
// clients that walks visit where the package's clients will stand, the hook that loads such a
// package before a service call that needs it runs its walk, and the identifiers of the app
// objects that stand in for the package's own.

#include <tavik/core/Registry.h>

#include <string>
#include <vector>

namespace Tavik {

class TAppObject;
class TDynBPLBase;

} // namespace Tavik

namespace Tavik::Detail {

/// Writes of an app object that otherwise only its constructor makes.
struct TAppObjectAccess {
    /// Makes `id` the identifier of `object`, as its own constructor would have composed it.
    static void SetObjectID(TAppObject& object, std::string id);
};

/// Makes `client` a stand-in that walks visit right after the clients of `after` (first of
/// all when nullptr) and after the stand-ins that follow `after` already.
void AddStandIn(TDynBPLBase* client, const TPackageRec* after);
/// Makes `client` a stand-in right before the stand-in `next` (which follows the same record).
void AddStandInBefore(TDynBPLBase* client, const TDynBPLBase* next);
/// Takes `client` out of the stand-ins; nothing when it is none.
void RemoveStandIn(const TDynBPLBase* client) noexcept;
/// The record the stand-in `client` follows (nullptr: first of all, or no stand-in).
const TPackageRec* StandInAfter(const TDynBPLBase* client);
/// The stand-ins, in their order, that follow `after`.
std::vector<TDynBPLBase*> StandInsAfter(const TPackageRec* after);
/// Moves the records at [first, end of Packages) right after the record the stand-in
/// `client` follows: they take its place in walks (the stand-ins after it follow them).
void PlaceRecordsAt(const TDynBPLBase* client, int first);
/// Sets the hook a service call asks, outside every handler, while stand-ins exist.
void SetActivateForCall(void (*hook)(const std::string& serviceText));
/// Sets the hook that an app object's registration asks whom it takes over from (nullptr:
/// none); returns the hook set before.
using TTakeOverHook = TAppObject* (*)(const TAppObject& object);
TTakeOverHook SetTakeOverFor(TTakeOverHook hook);
/// The number of calls into handlers under way (0: none, the caller is no handler).
int DispatchDepth();

} // namespace Tavik::Detail
