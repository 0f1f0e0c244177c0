#include "core/BPLClient.h"

namespace Tavik {

TDynBPLClient::TDynBPLClient(TComponent* owner) : TDynBPLBase(owner) {
    if (!Designing())
        RegisterClient();
}

TDynBPLClient::~TDynBPLClient() {
    if (!Designing())
        UnregisterClient();
}

} // namespace Tavik
