#pragma once

// Where start-up time goes: for each package of the configuration, how long reading its
// description, opening it and initialising it took.

#include <chrono>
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
    double Initialise = -1; ///< the registry's load: the units' initialisation and what it set off
    bool Loaded = false;
    std::string Failure; ///< why the package did not load, as the host was told
};

/// Loads a server's configuration as LoadFromIniFile does and times each package.
///
/// The registry reads a package's records, opens it and initialises it in one call. To
/// tell the steps apart, the profile first reads every package of the configuration
/// itself, timing that read, and opens it with the dynamic loader, timing the opening;
/// then LoadFromIniFile loads them, finding each library open already, so that what it
/// spends per package (up to OnPackageLoaded, or to the message about its failure) is
/// the initialisation: the units' start-up, the clients' registration and the host's
/// handling of the app objects they announce. The profile's own handles are closed
/// afterwards. A file that is no package of this library's version is never opened early.
class TStartupProfile {
public:
    /// Runs server.LoadFromIniFile(), timing each package.
    /// @throws what LoadFromIniFile raises.
    void Load(Tavik::TDynBPLServer& server);

    const std::vector<TPackageTiming>& Timings() const { return FTimings; }
    /// The time the whole LoadFromIniFile took, the early reads and openings not included.
    double LoadTime() const { return FLoadTime; }

    /// Writes the table of timings, one line per package of the configuration.
    void Print(std::ostream& out) const;

private:
    void Prepare(Tavik::TDynBPLServer& server);
    void Mark(const std::string& fileName, bool loaded, const std::string& failure);

    std::vector<TPackageTiming> FTimings;
    std::vector<void*> FHandles;
    std::size_t FNext = 0;
    std::chrono::steady_clock::time_point FLast;
    double FLoadTime = 0;
};

} // namespace Tavik::Demo
