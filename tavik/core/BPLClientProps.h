#pragma once

/// \file
/// The published properties and the design-time registration of unit BPLClient.

#include <tavik/core/BPLBaseProps.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/palette/Palette.h>

namespace Tavik {

/// TDynBPLClient: exactly the properties of TDynBPLBase; created by name with an owner.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TDynBPLClient>();

} // namespace Tavik

/// Register of unit BPLClient: puts TDynBPLClient on the palette page "zet". A development
/// environment calls it when it installs the package; applications never do.
/// @throws what RegisterComponents raises.
extern "C" TAVIK_API void BPLClient_Register();
