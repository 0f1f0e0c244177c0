#include <tavik/server/BPLServerProps.h>

namespace Tavik {

const std::vector<std::string>& PathSaveTypeNames() {
    static const std::vector<std::string> names{"stFix", "stRelativeToApp", "stRelativeToIni"};
    return names;
}

const std::vector<std::string>& LoadFailureReportNames() {
    static const std::vector<std::string> names{"lrEachFailure", "lrSummary"};
    return names;
}

template <> const TClassInfo& ClassInfoOf<TDynBPLServer>() {
    using S = TDynBPLServer;
    static const auto info = MakeClassInfo<S>(
        "TDynBPLServer", &ClassInfoOf<TDynBPLBase>(),
        {
            Props::Enumeration("PathSaveType", "TPathSaveType", PathSaveTypeNames(), &S::PathSaveType,
                               &S::SetPathSaveType),
            Props::String("IniFileName", &S::IniFileName, &S::SetIniFileName, "TFileName"),
            Props::Enumeration("PackageTrust", "TPackageTrust", PackageTrustNames(), &S::PackageTrust,
                               &S::SetPackageTrust),
            Props::Enumeration("LoadFailureReport", "TLoadFailureReport", LoadFailureReportNames(),
                               &S::LoadFailureReport, &S::SetLoadFailureReport),
            Props::Event("OnPackageLoaded", "TPackageLoadedEvent", &S::OnPackageLoaded),
            Props::Event("OnPackageUnLoad", "TPackageUnloadEvent", &S::OnPackageUnLoad),
            Props::Event("OnPackageUnLoaded", "TPackageUnloadedEvent", &S::OnPackageUnLoaded),
        });
    return *info;
}

} // namespace Tavik

TAVIK_REGISTER_PROCEDURE(BPLServer) {
    Tavik::RegisterComponents("zet", {&Tavik::ClassInfoOf<Tavik::TDynBPLServer>()});
}
