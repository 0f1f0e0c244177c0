#pragma once

// What the tree's benchmarks ask of the server that hosts do not: the text a save writes,
// built in memory, so that building it is measured apart from the disk.

#include <tavik/server/BPLServer.h>

#include <string>
#include <string_view>

namespace Tavik::Detail {

/// The server's steps that only the tree calls.
struct TServerAccess {
    /// The content SaveToIniFile writes for `server` when its configuration file holds
    /// `current`, built in memory. @throws as SaveToIniFile does before it writes.
    static std::string BuildIniText(const TDynBPLServer& server, std::string_view current) {
        return server.BuildIniText(current);
    }
};

} // namespace Tavik::Detail
