// The demo host's explanation of a call that reached nobody because the only matching entry
// is the caller's own: for the server, for a client with and without SelfService, and when
// another component of the walk holds an entry too.

#include "examples/host/DemoHost.h"
#include "tests/support/CaseNames.h"
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using TavikTest::PrintTo;

struct OwnEntryCase {
    const char* Name;
    bool ClientCalls;        ///< the caller is a client outside any package, else the server
    bool SelfService;        ///< the calling client's
    const char* ClientEntry; ///< the calling client's Services entry; empty for none
    const char* ServerEntry; ///< the server's Services entry; empty for none
    bool LoadMath;           ///< the Math plug-in (Services Math.Sqrt, Math.*) is loaded
    const char* Service;
    const char* Said; ///< in the reason; nullptr: no reason
};

class OwnEntryOnly : public ::testing::TestWithParam<OwnEntryCase> {};

TEST_P(OwnEntryOnly, IsSaidOnlyWhenTheCallersEntryIsTheOnlyOne) {
    const OwnEntryCase& c = GetParam();
    const std::unique_ptr<Tavik::TDynBPLServer> server(new Tavik::TDynBPLServer(nullptr));
    server->SetName("Host");
    if (*c.ServerEntry != '\0')
        server->Services().Add(c.ServerEntry);
    if (c.LoadMath)
        server->LoadCustomPackage(std::string(TAVIK_BINARY_DIR) + "/bin/plugins/Math.bpl", "Packages");
    const std::unique_ptr<Tavik::TDynBPLClient> client(new Tavik::TDynBPLClient(nullptr));
    client->SetName("Caller");
    client->SetSelfService(c.SelfService);
    if (*c.ClientEntry != '\0')
        client->Services().Add(c.ClientEntry);
    const Tavik::TDynBPLBase& caller =
        c.ClientCalls ? static_cast<const Tavik::TDynBPLBase&>(*client) : *server;

    const std::string reason = Tavik::Demo::OwnEntryOnly(caller, c.Service);
    if (c.Said == nullptr)
        EXPECT_EQ(reason, "");
    else
        EXPECT_NE(reason.find(c.Said), std::string::npos) << reason;
    server->UnloadAllPackages();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnEntryOnly,
    ::testing::Values(
        OwnEntryCase{
            "ClientWithoutSelfService", true, false, "Probe.*", "", false, "Probe.Run",
            "no other component answers Probe.Run: the only matching entry, Probe.*, is Caller's own, "
            "and Caller's SelfService is False"},
        OwnEntryCase{"ClientWithSelfServiceRunsItsOwnHandler", true, true, "Probe.*", "", false, "Probe.Run",
                     nullptr},
        OwnEntryCase{"TheServerHoldsOneToo", true, false, "Probe.Run", "Probe.*", false, "Probe.Run",
                     nullptr},
        OwnEntryCase{"AnotherPackagesClientHoldsOne", true, false, "Math.Add", "", true, "Math.Add", nullptr},
        OwnEntryCase{"TheExactEntryIsNamed", true, false, "probe.run", "", true, "Probe.Run",
                     "the only matching entry, probe.run, is Caller's own"},
        OwnEntryCase{"NoEntryAtAll", true, false, "", "", true, "Probe.Run", nullptr},
        OwnEntryCase{"TheServersOwnCall", false, false, "", "Host.*", true, "Host.Version",
                     "the only matching entry, Host.*, is Host's own, and the server's own calls never run"},
        OwnEntryCase{"TheServerAndAClientHoldOne", false, false, "", "Math.*", true, "Math.Cube", nullptr}),
    TavikTest::CaseName());

} // namespace
