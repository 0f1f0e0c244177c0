#pragma once

// The walk of the app-object notifications and queries: the server first, then the
// registered clients as the shared registry walk visits them.

#include <tavik/core/BPLBase.h>
#include <tavik/core/RegistryWalk_p.h>

namespace Tavik::Detail {

/// Visits the server (when one exists) and then every registered client in registry order;
/// stops as soon as `visit` returns true and returns whether it stopped. `Server` is read
/// when the walk starts, the clients as ForEachRegisteredClient reads them.
template <class Visit> bool ForEachWalkedComponent(Visit&& visit) {
    if (TDynBPLBase* server = Registry.Server; server != nullptr && visit(server))
        return true;
    return ForEachRegisteredClient(visit);
}

} // namespace Tavik::Detail
