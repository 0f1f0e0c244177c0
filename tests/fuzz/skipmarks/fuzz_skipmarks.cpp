// Reads any bytes as a configuration file and takes the keys its section of skipped packages
// marks; a save that keeps those packages skipped writes a file whose marks are the same keys,
// whatever else the file held.

#include "fuzz/FuzzCheck.h"
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/ini/IniFiles.h>
#include <tavik/server/BPLServer.h>
#include <tavik/server/BPLServer_i.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

using namespace Tavik;

namespace {

using TavikFuzz::Check;

using TFolded = std::unordered_set<std::string, TFoldedHash, TFoldedEqual>;

const char* const Section = "Tavik Skipped";
const char* const Mark = "the host stopped while loading it";

TFolded Marks(const TMemIniFile& ini) {
    TFolded marks;
    for (const std::string& key : Detail::SkipMarkedKeys(ini)) {
        Check(!key.empty(), "a marked key has a name");
        Check(ini.ReadString(Section, key, "") == Mark, "a marked key holds the mark");
        marks.insert(key);
    }
    return marks;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One server for the process, as a host has.
    static const std::unique_ptr<TDynBPLServer> server = std::make_unique<TDynBPLServer>(nullptr);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TMemIniFile ini("");
    ini.SetText(text);
    const TFolded marks = Marks(ini);

    // The marked packages, none loaded, each skipped again in the one group.
    server->Groups.Clear();
    server->Groups.Add("Packages");
    server->NotLoadedPackages.clear();
    int place = 0;
    for (const std::string& key : Detail::SkipMarkedKeys(ini)) {
        TNotLoadedPackage entry;
        entry.ConfiguredName = key;
        entry.Group = "Packages";
        entry.Position = place++;
        entry.HostStopped = true;
        server->NotLoadedPackages.push_back(std::move(entry));
    }
    std::string saved;
    try {
        saved = Detail::TServerAccess::BuildIniText(*server, text);
    } catch (const std::exception&) {
        Check(false, "a key the file marks can be saved again");
    }
    TMemIniFile back("");
    back.SetText(saved);
    Check(Marks(back) == marks, "the save marks the same keys");
    return 0;
}
