// Handlers that break the rule of the walk: they load or unload packages, create or free
// clients (the target itself, the caller, the server) or edit their Services while a call
// runs. The call may then skip components, but it never reads freed memory or a position
// past a list's end; the AddressSanitizer build of this test is what proves the latter.
#include "support/ServicesTestUtil.h"
#include "tests/support/CaseNames.h"

#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using TavikTest::ServicesHost;

namespace {

using TavikTest::PrintTo;

using Lines = std::vector<std::string>;

class RuleBreak;

struct MischiefCase {
    const char* Name;
    const char* Caller;
    const char* Culprit;
    // The culprit answers through its exact entry, else through three matching patterns.
    bool Exact;
    // Runs once, from the culprit's first run, after that run has been logged.
    std::function<void(RuleBreak&)> Act;
    // Who was offered the call, in order ("<name>:<entry>"); every component but the
    // culprit reports the call handled, so the count is the number of the others.
    Lines Expected;
    int Count;
};

class RuleBreak : public TavikTest::ServicesHostTest, public ::testing::WithParamInterface<MischiefCase> {
public:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ServicesHostTest::SetUp());
        Extra = new TComponent(nullptr);
    }
    void TearDown() override {
        delete Extra;
        ServicesHostTest::TearDown();
    }

    TDynBPLBase* Component(const std::string& name) {
        if (name == "Server")
            return Server;
        if (name == "Outsider")
            return Outsider;
        return ServicesHost::Client(name);
    }
    void Unload(char letter) {
        Host->Server->UnloadCustomPackage(TavikTest::ServicesFixture(std::string("services_") + letter));
    }
    void Free(const std::string& name) {
        TDynBPLBase* component = Component(name);
        if (component == Outsider)
            Outsider = nullptr;
        delete component;
    }
    // The server goes with its packages; the root that owned it stays for the tear-down.
    void FreeServer() { delete Host->Server; }

    TComponent* Extra = nullptr;
};

TEST_P(RuleBreak, NeverReadsFreedMemoryOrPastAListsEnd) {
    const MischiefCase& c = GetParam();
    for (const char* name : {"Server", "A1", "A2", "B1", "B2"})
        if (std::string(name) != c.Culprit)
            Host->Answer(Component(name), TStringList{"Mess.Up"}, true);

    TDynBPLBase* culprit = Component(c.Culprit);
    culprit->SetServices(c.Exact ? TStringList{"Mess.Up"} : TStringList{"Mess.*", "*.Up", "Mess.Up.Later"});
    bool acted = false;
    // The handler may free its own component, and with it this very function object: it
    // copies what it needs first and touches nothing of its own after the act.
    culprit->OnServiceCall = [this, &c, &acted, name = std::string(c.Culprit)](
                                 TObject*, const std::string&, std::int32_t number, TObject*, bool& handled) {
        RuleBreak* test = this;
        bool* done = &acted;
        const std::function<void(RuleBreak&)> act = c.Act;
        test->Host->Log.push_back(name + ":" + std::to_string(number));
        handled = false;
        if (!*done) {
            *done = true;
            act(*test);
        }
    };

    const int count = Component(c.Caller)->CallService("Mess.Up", nullptr, true);
    EXPECT_TRUE(acted);
    EXPECT_EQ(Host->Log, c.Expected);
    EXPECT_EQ(count, c.Count);
}

const auto Noop = [](RuleBreak&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, RuleBreak,
    ::testing::Values(
        // Nothing broken: the reference walk.
        MischiefCase{"Nothing", "Outsider", "A1", false, Noop,
                     Lines{"Server:0", "A1:0", "A1:1", "A1:2", "A2:0", "B1:0", "B2:0"}, 4},
        // Freeing the target ends its pattern scan; its list now ends before the next position.
        MischiefCase{"FreeSelf", "Server", "A1", false, [](RuleBreak& t) { t.Free("A1"); },
                     Lines{"A1:0", "B1:0", "B2:0"}, 2},
        MischiefCase{"FreeSelfOnExactEntry", "Server", "A2", true, [](RuleBreak& t) { t.Free("A2"); },
                     Lines{"A1:0", "A2:0", "B1:0", "B2:0"}, 3},
        MischiefCase{"FreeNextClient", "Server", "A1", false, [](RuleBreak& t) { t.Free("A2"); },
                     Lines{"A1:0", "A1:1", "A1:2", "B1:0", "B2:0"}, 2},
        MischiefCase{"FreePreviousClient", "Server", "A2", false, [](RuleBreak& t) { t.Free("A1"); },
                     Lines{"A1:0", "A2:0", "A2:1", "A2:2", "B1:0", "B2:0"}, 3},
        MischiefCase{"FreeClientCaller", "B2", "A1", false, [](RuleBreak& t) { t.Free("B2"); },
                     Lines{"Server:0", "A1:0", "A1:1", "A1:2", "A2:0", "B1:0"}, 3},
        MischiefCase{"FreeOutsiderCaller", "Outsider", "B1", false, [](RuleBreak& t) { t.Free("Outsider"); },
                     Lines{"Server:0", "A1:0", "A2:0", "B1:0", "B1:1", "B1:2", "B2:0"}, 4},
        MischiefCase{"CreateClient", "Server", "A1", false,
                     [](RuleBreak& t) {
                         // Outside any load it attaches to the package loaded last, which the
                         // walk has not reached yet.
                         auto* client = new TDynBPLClient(t.Extra);
                         client->SetName("New");
                         t.Host->Answer(client, TStringList{"Mess.Up"}, true);
                     },
                     Lines{"A1:0", "A1:1", "A1:2", "A2:0", "B1:0", "B2:0", "New:0"}, 4},
        // Its own package goes with the target; the next record moves into the position walked.
        MischiefCase{"UnloadOwnPackage", "Server", "A1", false, [](RuleBreak& t) { t.Unload('a'); },
                     Lines{"A1:0", "B2:0"}, 1},
        MischiefCase{"UnloadLaterPackage", "Server", "A1", false, [](RuleBreak& t) { t.Unload('b'); },
                     Lines{"A1:0", "A1:1", "A1:2", "A2:0"}, 1},
        MischiefCase{"UnloadEarlierPackage", "Server", "B1", false, [](RuleBreak& t) { t.Unload('a'); },
                     Lines{"A1:0", "A2:0", "B1:0", "B1:1", "B1:2"}, 2},
        MischiefCase{"UnloadAllFromClient", "Outsider", "A2", false,
                     [](RuleBreak& t) { t.Host->Server->UnloadAllPackages(); },
                     Lines{"Server:0", "A1:0", "A2:0"}, 2},
        MischiefCase{"UnloadAllFromServer", "B1", "Server", false,
                     [](RuleBreak& t) { t.Host->Server->UnloadAllPackages(); },
                     Lines{"Server:0", "Server:1", "Server:2"}, 0},
        // The number of records was taken before: a package loaded meanwhile is not asked.
        MischiefCase{"LoadPackage", "Server", "A1", false,
                     [](RuleBreak& t) {
                         t.Host->Load('c');
                         t.Host->Answer(ServicesHost::Client("C1"), TStringList{"Mess.Up"}, true);
                     },
                     Lines{"A1:0", "A1:1", "A1:2", "A2:0", "B1:0", "B2:0"}, 3},
        MischiefCase{"ClearOwnServices", "Server", "A1", false,
                     [](RuleBreak& t) { t.Component("A1")->Services().Clear(); },
                     Lines{"A1:0", "A2:0", "B1:0", "B2:0"}, 3},
        MischiefCase{"RemoveOwnFirstEntry", "Server", "A1", false,
                     [](RuleBreak& t) { t.Component("A1")->Services().Delete(0); },
                     Lines{"A1:0", "A1:1", "A2:0", "B1:0", "B2:0"}, 3},
        MischiefCase{"FreeServerFromClient", "Outsider", "A1", false, [](RuleBreak& t) { t.FreeServer(); },
                     Lines{"Server:0", "A1:0"}, 1},
        MischiefCase{"ServerFreesItself", "Outsider", "Server", false, [](RuleBreak& t) { t.FreeServer(); },
                     Lines{"Server:0"}, 0},
        // The last base component goes, and the registry lists with it, in the middle of the walk.
        MischiefCase{"FreeEverything", "A2", "A1", false,
                     [](RuleBreak& t) {
                         t.Free("Outsider");
                         t.FreeServer();
                     },
                     Lines{"Server:0", "A1:0"}, 1}),
    TavikTest::CaseName());

} // namespace
