// Reads any bytes as a configuration file and takes the marks of the entries of one group (the
// group's mark sections and the group-less skip marks of earlier releases); a save of those
// entries with those marks writes a file that marks the same keys the same way, in the
// group's own sections only, whatever else the file held.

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
#include <unordered_map>
#include <vector>

using namespace Tavik;

namespace {

using TavikFuzz::Check;

using TMarks = std::unordered_map<std::string, Detail::TEntryMarks, TFoldedHash, TFoldedEqual>;

const char* const Group = "Packages";

// The marked keys of the group; keys without a mark are left out.
TMarks Marks(const TMemIniFile& ini) {
    TMarks marks;
    for (const Detail::TMarkedEntry& entry : Detail::MarkedEntries(ini, Group)) {
        Check(!entry.Key.empty() || entry.Marks == Detail::TEntryMarks(), "a marked key has a name");
        if (entry.Marks != Detail::TEntryMarks())
            marks.emplace(entry.Key, entry.Marks);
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
    const TMarks marks = Marks(ini);

    // The group's entries, none loaded, each with its marks again.
    server->Groups.Clear();
    server->Groups.Add(Group);
    server->NotLoadedPackages.clear();
    int place = 0;
    for (const Detail::TMarkedEntry& listed : Detail::MarkedEntries(ini, Group)) {
        if (listed.Key.empty())
            continue;
        TNotLoadedPackage entry;
        entry.ConfiguredName = listed.Key;
        entry.Group = Group;
        entry.Position = place++;
        entry.HostStopped = listed.Marks.HostStopped;
        entry.SwitchedOff = listed.Marks.SwitchedOff;
        server->NotLoadedPackages.push_back(std::move(entry));
        server->SetEntryActivation(Group, listed.Key, listed.Marks.Activation);
    }
    // Without a file name the key is written as the file held it; the activation marks are
    // looked up by the file name, so they ride on an entry whose file name is its key.
    for (TNotLoadedPackage& entry : server->NotLoadedPackages)
        entry.FileName = entry.ConfiguredName;
    std::string saved;
    try {
        saved = Detail::TServerAccess::BuildIniText(*server, text);
    } catch (const std::exception&) {
        Check(false, "a key the file lists can be saved again");
    }
    TMemIniFile back("");
    back.SetText(saved);
    Check(Marks(back) == marks, "the save marks the same keys the same way");
    Check(!back.SectionExists("Tavik Skipped"), "the group-less section is gone");
    for (const Detail::TMarkedEntry& listed : Detail::MarkedEntries(ini, Group))
        server->SetEntryActivation(Group, listed.Key, std::nullopt);
    return 0;
}
