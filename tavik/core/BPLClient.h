#pragma once

/// \file
/// The client component through which a plug-in package takes part in the framework.

#include <tavik/core/BPLBase.h>

namespace Tavik {

/// The component through which a plug-in package takes part in the framework. Created
/// while its package loads, it attaches to that package's record; destroyed, it leaves it.
class TAVIK_API TDynBPLClient : public TDynBPLBase {
public:
    /// Creates the client and, outside design state, registers it (RegisterClient).
    explicit TDynBPLClient(TComponent* owner);
    /// Unregisters the client (outside design state) before the base destruction.
    ~TDynBPLClient() override;
};

} // namespace Tavik
