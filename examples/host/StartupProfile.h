#pragma once

// Where start-up time goes: for each package of the configuration, how long reading its
// description, opening it and initialising it took.

#include <iosfwd>
#include <string>
#include <vector>

namespace Tavik {
class TDynBPLServer;
}

namespace Tavik::Demo {

/// One package of the configuration, as far as its start got. Times in milliseconds;
/// below 0 for a step that did not run.
struct TPackageTiming {
    std::string FileName;
    double Read = -1;       ///< reading the package's records (its description) from the file
    double Open = -1;       ///< mapping and binding the library (the dynamic loader's work)
    double Initialise = -1; ///< the units' initialisation and the host's handling of what they announced
    bool Loaded = false;
    bool Declared = false; ///< it loads on first use: the start read its declarations only
    std::string Failure;   ///< why the package did not load, as the host was told
};

/// Loads a server's configuration with LoadFromIniFile and reports how long each package
/// took: the registry times every load step by step (TPackageRec::LoadTimes), and the profile
/// gathers those times in the order of the configuration, with the reason of each package
/// that did not load (NotLoadedPackages).
class TStartupProfile {
public:
    /// Runs server.LoadFromIniFile() and gathers the times of its packages.
    /// @throws what LoadFromIniFile raises.
    void Load(Tavik::TDynBPLServer& server);

    const std::vector<TPackageTiming>& Timings() const { return FTimings; }
    /// The time the whole LoadFromIniFile took.
    double LoadTime() const { return FLoadTime; }

    /// Writes the table of timings, one line per package of the configuration.
    void Print(std::ostream& out) const;

private:
    void Gather(const Tavik::TDynBPLServer& server);

    std::vector<TPackageTiming> FTimings;
    double FLoadTime = 0;
};

} // namespace Tavik::Demo
