#pragma once

// What the tree's tests do to a base component that no host or plug-in does: they spoil a
// client's ClientID, which only the registry writes, to see that the registry puts it right.

#include <tavik/core/BPLBase.h>

#include <cstdint>

namespace Tavik::Detail {

/// Writes of a base component's state that otherwise only the registry makes.
struct TBaseAccess {
    /// Sets the ClientID of `component`.
    static void SetClientID(TDynBPLBase& component, std::int32_t value) { component.FClientID = value; }
};

} // namespace Tavik::Detail
