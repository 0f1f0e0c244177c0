#pragma once

// Shared by the configuration tests: a host's folder tree in a temporary folder,
// real packages copied into it, a server, and the message boxes it shows.

#include "tests/support/DialogRecorder.h"
#include "tests/support/RegistryTestUtil.h"
#include "tests/support/TempFolder.h"
#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace TavikTest {

/// `text` with every "@" replaced by `root`: expected files name the temporary folder so.
inline std::string At(std::string text, const std::string& root) {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + root.size()))
        text.replace(at, 1, root);
    return text;
}

/// A registered package as the configuration sees it.
struct LoadedPackage {
    std::string FileName;
    std::string Group;
    bool operator==(const LoadedPackage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const LoadedPackage& p) {
    return out << p.FileName << " in " << p.Group;
}

/// The registry's packages, in the order of Packages.
inline std::vector<LoadedPackage> LoadedPackages() {
    std::vector<LoadedPackage> all;
    for (int i = 0; Tavik::Packages != nullptr && i < Tavik::Packages->Count(); ++i)
        all.push_back({RecordAt(i)->FileName, RecordAt(i)->Group});
    return all;
}

/// A host whose executable is <root>/prog/Host, with a fresh server and a recorder
/// for the boxes; the current directory is put back after each test.
class ConfigTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        Root = Folder.Path();
        SavedDir = Tavik::GetCurrentDir();
        Tavik::Application.SetExeName(Root + "/prog/Host");
        Host = MakeServer();
    }
    void TearDown() override {
        Host.reset();
        Tavik::Application.SetExeName("");
        Tavik::SetCurrentDir(SavedDir);
        RegistryTest::TearDown();
    }

    /// The full name of `relative` in the temporary folder.
    std::string Path(const std::string& relative) const { return Folder.File(relative); }

    /// The packages the configuration tests list: p/a.bpl, p/b.bpl and p/c.bpl load,
    /// p/fails.bpl raises in its start-up and p/text.bpl is no package.
    void PlaceListedPackages() {
        Place("config_reports", "p/a.bpl");
        Place("config_charts", "p/b.bpl");
        Place("config_export", "p/c.bpl");
        Place("config_initfails", "p/fails.bpl");
        WriteFile(Path("p/text.bpl"), "This is no package.\n");
    }

    /// A new start of the host: the server goes (unloading everything) and a new one
    /// with the same file settings comes.
    void Restart() {
        const Tavik::TPathSaveType type = Host->PathSaveType();
        const std::string ini = Host->IniFileName();
        Host.reset();
        Host = MakeServer();
        Host->SetPathSaveType(type);
        Host->SetIniFileName(ini);
    }

    std::string Root;
    std::string SavedDir;
    DialogRecorder Boxes;
    std::unique_ptr<Tavik::TDynBPLServer> Host;
};

} // namespace TavikTest
