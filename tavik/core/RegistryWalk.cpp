/*
 * Answers membership by comparing addresses alone, so `component` is never read through, even
 * during the client walk.
 */
#include <tavik/core/RegistryWalk_p.h>

namespace Tavik::Detail {

bool IsInRegistry(const TDynBPLBase* component) {
    if (component == nullptr)
        return false;
    if (component == Registry.Server)
        return true;
    return ForEachRegisteredClient([component](TDynBPLBase* client) { return client == component; });
}

} // namespace Tavik::Detail
