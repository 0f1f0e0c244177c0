#include <tavik/core/BPLClient.h>

namespace Tavik {

TDynBPLClient::TDynBPLClient(TComponent* owner) : TDynBPLBase(owner) {
    FIsClient = true;
    if (!Designing())
        RegisterClient();
}

TDynBPLClient::~TDynBPLClient() {
    CheckDestructorThread("The destructor of TDynBPLClient");
    if (!Designing())
        UnregisterClient();
    FIsClient = false;
}

} // namespace Tavik
