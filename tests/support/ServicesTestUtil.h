#pragma once

// A host for service-call tests: a root component that owns the server, the fixture
// packages services_a, services_b and services_c (two clients each, "A1", "A2", ...),
// and a log that handlers write "<receiver>:<number>" lines to; and the tests' common
// start: that host with two packages loaded and a client outside every package.

#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TavikTest {

inline std::string ServicesFixture(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name + ".bpl";
}

class ServicesHost {
public:
    ServicesHost() : Root(new Tavik::TComponent(nullptr)), Server(new Tavik::TDynBPLServer(Root)) {
        Server->SetName("Server");
    }
    ~ServicesHost() { delete Root; }
    ServicesHost(const ServicesHost&) = delete;
    ServicesHost& operator=(const ServicesHost&) = delete;

    /// Loads services_<letter> (lower case) into the group "Services".
    Tavik::PPackageRec Load(char letter) {
        return Server->LoadCustomPackage(ServicesFixture(std::string("services_") + letter), "Services");
    }

    /// The client of that name in any record, or nullptr.
    static Tavik::TDynBPLClient* Client(const std::string& name) {
        if (Tavik::Packages == nullptr)
            return nullptr;
        for (int i = 0; i < Tavik::Packages->Count(); ++i) {
            const Tavik::TPackageRec* record = Tavik::Packages->Items<Tavik::TPackageRec>(i);
            if (record->Clients == nullptr)
                continue;
            for (int j = 0; j < record->Clients->Count(); ++j)
                if (record->Clients->Items(j)->Name() == name)
                    return static_cast<Tavik::TDynBPLClient*>(record->Clients->Items(j));
        }
        return nullptr;
    }

    /// Gives `component` the services and a handler that logs "<name>:<number>" and sets
    /// handled to `handles`.
    void Answer(Tavik::TDynBPLBase* component, const Tavik::TStringList& services, bool handles) {
        component->SetServices(services);
        const std::string name = component->Name();
        component->OnServiceCall = [this, name, handles](Tavik::TObject* sender, const std::string&,
                                                         std::int32_t number, Tavik::TObject*,
                                                         bool& handled) {
            Log.push_back(name + ":" + std::to_string(number));
            Senders.push_back(sender);
            handled = handles;
        };
    }

    Tavik::TComponent* Root;
    Tavik::TDynBPLServer* Server;
    std::vector<std::string> Log;
    std::vector<Tavik::TObject*> Senders;
};

/// Fails the test when a previous one left base components or a registry behind: the
/// cases below depend on a clean process-wide state.
inline void ExpectCleanRegistry() {
    ASSERT_EQ(Tavik::BaseInstanceCount, 0) << "base components left over from an earlier test";
    ASSERT_EQ(Tavik::Server, nullptr);
    ASSERT_EQ(Tavik::Packages, nullptr);
}

/// Starts each test from a clean registry with a host that has services_a and services_b
/// loaded (clients A1, A2, B1, B2) and "Outsider": a client the host created before any
/// load, so that it stays unattached.
class ServicesHostTest : public ::testing::Test {
public: // the cases' own functions reach the host too
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ExpectCleanRegistry());
        Host = std::make_unique<ServicesHost>();
        Outsider = new Tavik::TDynBPLClient(nullptr);
        Outsider->SetName("Outsider");
        Host->Load('a');
        Host->Load('b');
    }
    void TearDown() override {
        delete Outsider;
        Host.reset();
    }

    std::unique_ptr<ServicesHost> Host;
    /// Deleted at the tear-down; a test that frees it sets it to nullptr.
    Tavik::TDynBPLClient* Outsider = nullptr;
};

} // namespace TavikTest
