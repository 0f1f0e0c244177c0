#pragma once

/// \file
/// The published properties and the design-time registration of unit BPLServer.

#include <tavik/core/BPLBaseProps.h>
#include <tavik/platform/palette/Palette.h>
#include <tavik/server/BPLServer.h>

namespace Tavik {

/// TDynBPLServer: the properties of TDynBPLBase, then PathSaveType, IniFileName, PackageTrust,
/// LoadFailureReport, OnPackageLoaded, OnPackageUnLoad and OnPackageUnLoaded; created by name with an owner.
template <> TAVIK_API const TClassInfo& ClassInfoOf<TDynBPLServer>();

/// The value names of TPathSaveType, by ordinal ("stFix", "stRelativeToApp", "stRelativeToIni").
TAVIK_API const std::vector<std::string>& PathSaveTypeNames();

/// The value names of TLoadFailureReport, by ordinal ("lrEachFailure", "lrSummary").
TAVIK_API const std::vector<std::string>& LoadFailureReportNames();

} // namespace Tavik

/// Register of unit BPLServer: puts TDynBPLServer on the palette page "zet". A development
/// environment calls it when it installs the package; applications never do.
/// @throws what RegisterComponents raises.
extern "C" TAVIK_API void BPLServer_Register();
