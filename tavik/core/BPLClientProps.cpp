#include <tavik/core/BPLClientProps.h>

namespace Tavik {

template <> const TClassInfo& ClassInfoOf<TDynBPLClient>() {
    static const auto info = MakeClassInfo<TDynBPLClient>("TDynBPLClient", &ClassInfoOf<TDynBPLBase>(), {});
    return *info;
}

} // namespace Tavik

TAVIK_REGISTER_PROCEDURE(BPLClient) {
    Tavik::RegisterComponents("zet", {&Tavik::ClassInfoOf<Tavik::TDynBPLClient>()});
}
