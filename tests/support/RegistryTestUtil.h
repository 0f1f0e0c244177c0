#pragma once

// Shared by the registry and server tests: fixture packages copied into a temporary
// folder, the state of the process-wide registry, and a server whose package events
// write into the fixtures' probe log.

#include "tests/fixtures/core/registry_probe/RegistryProbe.h"
#include "tests/support/TempFolder.h"
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TavikTest {

/// The built fixture package `name` (without ".bpl").
inline std::string RegistryFixture(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name + ".bpl";
}

/// Copies fixture package `fixture` to `fileName` (a name or a relative path) in `folder`;
/// returns the full name. A copy is a module of its own for the dynamic loader, with its
/// own static state.
/// @throws std::filesystem::filesystem_error when the fixture cannot be copied.
inline std::string PlaceFixture(const TTempFolder& folder, const std::string& fixture,
                                const std::string& fileName) {
    return folder.Copy(RegistryFixture(fixture), fileName);
}

inline const std::string TwoClientsDescription = "Registry fixture: a data module with two clients";

/// An error of the host's own, raised by test handlers.
class HostRefusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// True when the dynamic loader has `fileName` (a resolved path) mapped right now.
inline bool IsMapped(const std::string& fileName) {
    std::ifstream maps("/proc/self/maps");
    const std::string tail = " " + fileName;
    for (std::string line; std::getline(maps, line);)
        if (line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

/// The record at `index` of Packages.
inline Tavik::PPackageRec RecordAt(int index) {
    return Tavik::Packages->Items<Tavik::TPackageRec>(index);
}

/// The names of a record's clients, in list order.
inline std::vector<std::string> ClientNames(const Tavik::TPackageRec* record) {
    std::vector<std::string> names;
    for (int i = 0; i < record->Clients->Count(); ++i)
        names.push_back(record->Clients->Items(i)->Name());
    return names;
}

/// The client at `index` of a record's list.
inline Tavik::TDynBPLClient* ClientAt(const Tavik::TPackageRec* record, int index) {
    return static_cast<Tavik::TDynBPLClient*>(record->Clients->Items(index));
}

/// Whether app-group number `n` is in use.
inline bool GroupInUse(int n) {
    return n < Tavik::AppGroups->Size() && Tavik::AppGroups->Get(n);
}

/// The record's file without its folder, as the probe shows it.
inline std::string ShortName(const Tavik::TPackageRec* record) {
    return std::filesystem::path(record->FileName).filename().string();
}

/// Lets `server`'s three package events write "loaded ...", "unload ..." and
/// "unloaded ..." lines (the record as the probe describes it) into the probe log;
/// "unloaded" lines also tell whether the module is still mapped.
inline void LogPackageEvents(Tavik::TDynBPLServer& server) {
    Tavik::TDynBPLServer* const self = &server;
    server.OnPackageLoaded = [self](Tavik::TObject* sender, Tavik::PPackageRec record) {
        EXPECT_EQ(sender, self);
        RegistryProbe::Log("loaded " + RegistryProbe::DescribeRecord(record->AppGroup));
    };
    server.OnPackageUnLoad = [self](Tavik::TObject* sender, Tavik::PPackageRec record) {
        EXPECT_EQ(sender, self);
        RegistryProbe::Log("unload " + RegistryProbe::DescribeRecord(record->AppGroup));
    };
    server.OnPackageUnLoaded = [self](Tavik::TObject* sender, Tavik::PPackageRec record) {
        EXPECT_EQ(sender, self);
        RegistryProbe::Log("unloaded " + RegistryProbe::DescribeRecord(record->AppGroup) +
                           (IsMapped(record->FileName) ? " mapped" : " unmapped"));
    };
}

/// Every registry test starts from a process without components and leaves one.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Tavik::Packages, nullptr) << "a registry was left behind";
        ASSERT_EQ(Tavik::AppGroups, nullptr);
        ASSERT_EQ(Tavik::Server, nullptr);
        ASSERT_EQ(Tavik::BaseInstanceCount, 0);
        ASSERT_EQ(Tavik::ServerInstanceCount, 0);
        // As in a fresh process: no number has been allocated yet.
        Tavik::CurrentAppGroup = -1;
        RegistryProbe::Take();
    }
    void TearDown() override {
        EXPECT_EQ(Tavik::Packages, nullptr) << "the registry outlived the last component";
        EXPECT_EQ(Tavik::AppGroups, nullptr);
        EXPECT_EQ(Tavik::Server, nullptr);
        EXPECT_EQ(Tavik::BaseInstanceCount, 0);
        EXPECT_EQ(Tavik::ServerInstanceCount, 0);
    }

    /// The probe's lines since the last call.
    static std::vector<std::string> Lines() { return RegistryProbe::Take(); }

    /// A fresh server outside design state.
    static std::unique_ptr<Tavik::TDynBPLServer> MakeServer() {
        return std::make_unique<Tavik::TDynBPLServer>(nullptr);
    }

    /// Copies fixture package `fixture` to `fileName` in Folder; returns the full name.
    std::string Place(const std::string& fixture, const std::string& fileName) const {
        return PlaceFixture(Folder, fixture, fileName);
    }

    TTempFolder Folder;
};

} // namespace TavikTest
