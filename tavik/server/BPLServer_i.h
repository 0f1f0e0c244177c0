#pragma once

// What the tree's benchmarks and fuzz targets ask of the server that hosts do not: the text a
// save writes, built in memory, so that building it is measured apart from the disk, and the
// reading of the marks of skipped packages.

#include <tavik/server/BPLServer.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tavik {
class TMemIniFile;
} // namespace Tavik

namespace Tavik::Detail {

/// The keys of the section "Tavik Skipped" of `ini` that mark their package as skipped since
/// it killed a start (the value a save writes for them), in file order.
TAVIK_API std::vector<std::string> SkipMarkedKeys(const TMemIniFile& ini);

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
