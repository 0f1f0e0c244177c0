#pragma once

// What the tree's benchmarks and fuzz targets ask of the server that hosts do not: the text a
// save writes, built in memory, so that building it is measured apart from the disk, and the
// reading of the marks of the configuration's entries.

#include <tavik/server/BPLServer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavik {
class TMemIniFile;
} // namespace Tavik

namespace Tavik::Detail {

/// What one mark of an entry of the configuration says of it.
enum TMarkMeaning : std::uint8_t {
    mmHostStopped, ///< skipped since the host stopped while loading it
    mmSwitchedOff, ///< switched off by the user
    mmOnDemand,    ///< to be loaded when first used
    mmAtStart,     ///< to be loaded at the host's start
};

/// The marks the configuration holds for one entry of a group.
struct TAVIK_API TEntryMarks {
    bool HostStopped = false;
    bool SwitchedOff = false;
    std::optional<TPackageActivation> Activation;
    /// Adds what `meaning` says.
    void Mark(TMarkMeaning meaning);
    bool operator==(const TEntryMarks&) const = default;
};

/// One key of a group section with the marks the file holds for it.
struct TMarkedEntry {
    std::string Key;
    TEntryMarks Marks;
};

/// The keys of the section of `group` in `ini`, in file order, each with its marks: those of
/// the group's mark sections under exactly that key (letter case ignored, as keys are), and
/// the skip marks of the group-less section of earlier releases.
TAVIK_API std::vector<TMarkedEntry> MarkedEntries(const TMemIniFile& ini, const std::string& group);

/// The server's steps that only the tree calls.
struct TServerAccess {
    /// The content SaveToIniFile writes for `server` when its configuration file holds
    /// `current`, built in memory. @throws as SaveToIniFile does before it writes.
    static std::string BuildIniText(const TDynBPLServer& server, std::string_view current) {
        return server.BuildIniText(current);
    }
    /// Declares `entry` as LoadFromIniFile declares an on-demand package once it has read
    /// its records. @throws what a notification handler raises.
    static void DeclarePackage(TDynBPLServer& server, TDeclaredPackage entry) {
        server.DeclarePackage(std::move(entry));
    }
};

} // namespace Tavik::Detail
