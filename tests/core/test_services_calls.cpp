// CallService across real packages: the walk order, the All flag, SelfService, the
// server's own calls, Sender, exceptions, and the calls the registry cannot serve.
#include "support/ServicesTestUtil.h"

#include "tests/support/CaseNames.h"
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tavik;
using TavikTest::ServicesHost;

namespace {

using TavikTest::PrintTo;

using Lines = std::vector<std::string>;

// Sets up services on a server and on clients of loaded packages, calls CallService, and checks
// who was offered the call and how many reported it handled. Handlers write lines of the form
// "<name>:<entry number>" to the host's log, so the log shows offers in order, while the returned
// count covers only handled ones; the two differ when a handler declines. Tests derived from this
// fixture share its host and its unattached Outsider, whereas the plain TEST cases for unloading,
// design state and the count limit check for a clean registry and build their own components.
// Services and handlers must be in place before the call, and lines logged by preparatory calls
// are cleared before the log is compared.
class CallServiceTest : public TavikTest::ServicesHostTest {
protected:
    void SetUp() override {
        // A fatal failure in the base only returns from the base, so the macro is needed to leave
        // here as well before a client is looked up.
        ASSERT_NO_FATAL_FAILURE(ServicesHostTest::SetUp());
        ASSERT_NE(Client("A1"), nullptr);
        ASSERT_NE(Client("B2"), nullptr);
    }
    static TDynBPLClient* Client(const std::string& name) { return ServicesHost::Client(name); }
    // "Server" and "Outsider" are not client names and are resolved from the fixture; any other
    // name goes to the client look-up, which is why SetUp first checks for null.
    TDynBPLBase* Caller(const std::string& name) {
        if (name == "Server")
            return Host->Server;
        if (name == "Outsider")
            return Outsider;
        return Client(name);
    }
};

// Expected and Count are separate because an offer is not a handled call: with Handles false and
// All true, four offers are logged and the count is 0.
struct OrderCase {
    const char* Name;
    const char* Caller;
    bool Handles; // every handler reports the call handled
    bool All;
    bool CallerSelfService;
    Lines Expected;
    int Count;
};

class CallServiceOrder : public CallServiceTest, public ::testing::WithParamInterface<OrderCase> {};

// Every component answers "Doc.Print"; the log shows who was offered the call, in order.
TEST_P(CallServiceOrder, WalksServerFirstThenPackagesThenTheirClients) {
    const OrderCase& c = GetParam();
    for (const char* name : {"Server", "A1", "A2", "B1", "B2", "Outsider"})
        Host->Answer(Caller(name), TStringList{"Doc.Print"}, c.Handles);
    TDynBPLBase* caller = Caller(c.Caller);
    // Set on the caller alone; the other components are offered the call whatever their own
    // setting.
    caller->SetSelfService(c.CallerSelfService);

    EXPECT_EQ(caller->CallService("Doc.Print", nullptr, c.All), c.Count);
    EXPECT_EQ(Host->Log, c.Expected);
    for (TObject* sender : Host->Senders)
        EXPECT_EQ(sender, caller) << "Sender is always the caller";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallServiceOrder,
    ::testing::Values(
        OrderCase{
            "ClientCallerAllUnhandled", "B1", false, true, false, {"Server:0", "A1:0", "A2:0", "B2:0"}, 0},
        OrderCase{"ClientCallerFirstHandles", "B1", true, false, false, {"Server:0"}, 1},
        OrderCase{"ClientCallerAllHandled", "B1", true, true, false, {"Server:0", "A1:0", "A2:0", "B2:0"}, 4},
        OrderCase{"ClientCallerSelfInItsPlace",
                  "A2",
                  true,
                  true,
                  true,
                  {"Server:0", "A1:0", "A2:0", "B1:0", "B2:0"},
                  5},
        OrderCase{"ServerCallerSkipsItself", "Server", true, true, true, {"A1:0", "A2:0", "B1:0", "B2:0"}, 4},
        OrderCase{"ServerCallerFirstClientHandles", "Server", true, false, false, {"A1:0"}, 1},
        OrderCase{"OutsiderIsNeverOffered",
                  "Outsider",
                  false,
                  true,
                  true,
                  {"Server:0", "A1:0", "A2:0", "B1:0", "B2:0"},
                  0}),
    TavikTest::CaseName());

struct TwoPackagesCase {
    const char* Caller;
    bool All;
    Lines Expected;
    int Count;
};

// These cases have no name generator, so googletest numbers them; this text is what identifies the
// failing one in the output.
void PrintTo(const TwoPackagesCase& c, std::ostream* os) {
    *os << c.Caller << (c.All ? " All" : " first");
}

class CallServiceTwoPackages : public CallServiceTest,
                               public ::testing::WithParamInterface<TwoPackagesCase> {};

TEST_P(CallServiceTwoPackages, AllDecidesWhetherTheLaterPackageIsAsked) {
    const TwoPackagesCase& c = GetParam();
    // A2 matches by pattern and B1 by exact entry, so the cases also show that a pattern in an
    // earlier package comes before an exact entry in a later one.
    Host->Answer(Client("A2"), TStringList{"Report.*"}, true);
    Host->Answer(Client("B1"), TStringList{"Report.Print"}, true);
    EXPECT_EQ(Caller(c.Caller)->CallService("Report.Print", nullptr, c.All), c.Count);
    EXPECT_EQ(Host->Log, c.Expected);
}

// Only A2 and B1 hold a matching entry, so the caller makes no difference to the log: with All
// false the walk ends at A2 with 1, with All true it goes on to B1 and returns 2.
INSTANTIATE_TEST_SUITE_P(Cases, CallServiceTwoPackages,
                         ::testing::Values(TwoPackagesCase{"Server", false, {"A2:0"}, 1},
                                           TwoPackagesCase{"Server", true, {"A2:0", "B1:0"}, 2},
                                           TwoPackagesCase{"Outsider", false, {"A2:0"}, 1},
                                           TwoPackagesCase{"Outsider", true, {"A2:0", "B1:0"}, 2},
                                           TwoPackagesCase{"B2", true, {"A2:0", "B1:0"}, 2}));

struct SelfServiceCase {
    const char* Caller;
    bool SelfService;
    int Count;
};

void PrintTo(const SelfServiceCase& c, std::ostream* os) {
    *os << c.Caller << (c.SelfService ? " SelfService" : " no SelfService");
}

class CallServiceOnlyCallerAnswers : public CallServiceTest,
                                     public ::testing::WithParamInterface<SelfServiceCase> {};

TEST_P(CallServiceOnlyCallerAnswers, RunsTheCallersHandlerOnlyForAClientWithSelfService) {
    const SelfServiceCase& c = GetParam();
    TDynBPLBase* caller = Caller(c.Caller);
    // Nobody else holds "Own.Service", so the result can only be 0 or 1 and depends on the caller
    // being offered its own call.
    Host->Answer(caller, TStringList{"Own.Service"}, true);
    caller->SetSelfService(c.SelfService);
    EXPECT_EQ(caller->CallService("Own.Service", nullptr, true), c.Count);
    // The handler accepts whenever it runs, so the number of log lines must equal the count. This
    // rules out a handler that ran without being counted.
    EXPECT_EQ(Host->Log.size(), static_cast<std::size_t>(c.Count));
}

INSTANTIATE_TEST_SUITE_P(Cases, CallServiceOnlyCallerAnswers,
                         ::testing::Values(SelfServiceCase{"A1", false, 0}, SelfServiceCase{"A1", true, 1},
                                           SelfServiceCase{"B2", true, 1},
                                           SelfServiceCase{"Server", false, 0},
                                           SelfServiceCase{"Server", true, 0},
                                           // Not attached: not offered its own call either.
                                           SelfServiceCase{"Outsider", true, 0}));

TEST_F(CallServiceTest, PassesTextAndSubjectThroughUnchanged) {
    TObject subject;
    std::vector<std::pair<std::string, TObject*>> seen;
    Client("B1")->SetServices(TStringList{"*.Open"});
    // The handler records the raw text and pointer and leaves the handled flag alone, as only what
    // it receives matters here.
    Client("B1")->OnServiceCall = [&](TObject*, const std::string& text, std::int32_t, TObject* s, bool&) {
        seen.emplace_back(text, s);
    };
    Host->Server->CallService("File.Open", &subject, false);
    // Pattern entries are compared with regard to case: "FILE.OPEN" does not match "*.Open", so
    // this call is missing from the expected list.
    Host->Server->CallService("FILE.OPEN", nullptr, false);
    Host->Server->CallService("Edit.Open", nullptr, false);
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, TObject*>>{{"File.Open", &subject},
                                                                   {"Edit.Open", nullptr}}));
}

TEST_F(CallServiceTest, ComponentsWithoutHandlerOrMatchingEntryArePassedOver) {
    Client("A1")->SetServices(TStringList{"Doc.Print"}); // no handler
    // Neither entry fits "Doc.Print": "Doc.Save" is another name, and the pattern "doc.*" fails on
    // the case of its first letter.
    Host->Answer(Client("A2"), TStringList{"Doc.Save", "doc.*"}, true);
    // An exact entry, unlike a pattern, is found without regard to case, so this is the one
    // component that answers.
    Host->Answer(Client("B1"), TStringList{"DOC.PRINT"}, true);
    EXPECT_EQ(Host->Server->CallService("Doc.Print", nullptr, true), 1);
    EXPECT_EQ(Host->Log, Lines{"B1:0"});
}

TEST_F(CallServiceTest, NoServerMeansNoComponentIsOffered) {
    for (const char* name : {"Server", "A1", "B1"})
        Host->Answer(Caller(name), TStringList{"Doc.Print"}, true);
    TDynBPLBase* server = Host->Server->GetServer();
    server->SetServer(nullptr);
    // Both results are kept in locals so that the server can be set back before anything is
    // checked.
    const int fromClient = Client("A2")->CallService("Doc.Print", nullptr, true);
    const int fromServer = Host->Server->CallService("Doc.Print", nullptr, true);
    server->SetServer(server);
    EXPECT_EQ(fromClient, 0);
    EXPECT_EQ(fromServer, 0);
    EXPECT_TRUE(Host->Log.empty());
}

TEST_F(CallServiceTest, HandlerExceptionLeavesTheCallAtOnce) {
    Host->Answer(Client("A1"), TStringList{"Doc.Print"}, false);
    Client("A2")->SetServices(TStringList{"Doc.Print"});
    Client("A2")->OnServiceCall = [](TObject*, const std::string&, std::int32_t, TObject*, bool& handled) {
        // Set before the throw to show that a handled flag does not save the call: the exception
        // still reaches the caller and B1 is not asked.
        handled = true;
        throw std::runtime_error("printer on fire");
    };
    Host->Answer(Client("B1"), TStringList{"Doc.Print"}, true);
    try {
        Host->Server->CallService("Doc.Print", nullptr, true);
        ADD_FAILURE() << "the handler's exception did not reach the caller";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "printer on fire");
    }
    EXPECT_EQ(Host->Log, Lines{"A1:0"});
    // The pattern scan of one component is left as well.
    Host->Log.clear();
    int runs = 0;
    // Both patterns match "Doc.Print" and the handler never reports it handled, so without the
    // exception the scan would go on to the second entry and runs would be 2.
    Client("A2")->SetServices(TStringList{"Doc.*", "*.Print"});
    Client("A2")->OnServiceCall = [&runs](TObject*, const std::string&, std::int32_t, TObject*, bool&) {
        ++runs;
        throw Exception("stop");
    };
    EXPECT_THROW(Host->Server->CallService("Doc.Print", nullptr, true), Exception);
    EXPECT_EQ(runs, 1);
}

TEST_F(CallServiceTest, HandlerMayCallAgain) {
    Host->Answer(Client("B2"), TStringList{"Inner.Call"}, true);
    Client("A1")->SetServices(TStringList{"Outer.Call"});
    // Starts at -1 so that a handler that never ran cannot be mistaken for an inner call that
    // returned 0.
    int inner = -1;
    Client("A1")->OnServiceCall = [&](TObject*, const std::string&, std::int32_t, TObject*, bool& handled) {
        // A complete walk inside the outer one. Its count goes to the inner caller only: the outer
        // call still returns 1, for A1 itself.
        inner = Client("A1")->CallService("Inner.Call", nullptr, true);
        handled = true;
    };
    EXPECT_EQ(Host->Server->CallService("Outer.Call", nullptr, false), 1);
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(Host->Log, Lines{"B2:0"});
}

// A walk started while a package is being unloaded passes over its record, whose client
// list is gone, and still reaches the packages behind it.
TEST(CallServiceDuringUnload, PassesOverTheRecordBeingUnloaded) {
    ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectCleanRegistry());
    ServicesHost host;
    host.Load('a');
    host.Load('b');
    host.Load('c');
    for (const char* name : {"A1", "A2", "B1", "B2", "C1", "C2"})
        host.Answer(ServicesHost::Client(name), TStringList{"Any.*"}, true);
    // A vector rather than a single number, so that the check for {4} also proves the event fired
    // exactly once.
    std::vector<int> counts;
    host.Server->OnPackageUnLoaded = [&](TObject*, PPackageRec record) {
        // A failed ASSERT leaves only this lambda, not the test; counts then stays empty and the
        // comparison after the unload fails too.
        ASSERT_EQ(record->Clients, nullptr);
        counts.push_back(host.Server->CallService("Any.Thing", nullptr, true));
    };
    host.Server->UnloadCustomPackage(TavikTest::ServicesFixture("services_b"));
    EXPECT_EQ(counts, std::vector<int>{4});
    EXPECT_EQ(host.Log, (Lines{"A1:0", "A2:0", "C1:0", "C2:0"}));
    // The lambda refers to counts, which is destroyed before host because it was declared later.
    // The event is cleared so that no unload during the host's destruction can reach it.
    host.Server->OnPackageUnLoaded = nullptr;
}

// The same from OnPackageUnLoad: the package is still loaded, its clients are still asked.
TEST(CallServiceDuringUnload, StillReachesThePackageBeforeItsUnload) {
    ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectCleanRegistry());
    ServicesHost host;
    host.Load('a');
    host.Load('b');
    // B1 is the only component with an entry, so a count of 1 can come only from the package about
    // to go.
    host.Answer(ServicesHost::Client("B1"), TStringList{"Any.*"}, true);
    int count = -1;
    host.Server->OnPackageUnLoad = [&](TObject*, PPackageRec) {
        count = host.Server->CallService("Any.Thing", nullptr, true);
    };
    host.Server->UnloadCustomPackage(TavikTest::ServicesFixture("services_b"));
    EXPECT_EQ(count, 1);
    host.Server->OnPackageUnLoad = nullptr;
}

// A server that exists only in design state has brought up no registry: nobody is
// offered a call, and nothing reads the missing lists.
TEST(CallServiceDesignState, ServerWithoutRegistryAnswersNothing) {
    ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectCleanRegistry());
    auto* designer = new TComponent(nullptr);
    // Must come before the server is created with this owner; the assertion on Packages then
    // confirms that no registry was brought up.
    designer->SetDesigning(true);
    auto* server = new TDynBPLServer(designer);
    auto* client = new TDynBPLClient(designer);
    ASSERT_EQ(Packages, nullptr);
    // The global Server is set although Packages is null, so a call finds a server but no package
    // list to walk.
    ASSERT_EQ(Server, server);
    int runs = 0;
    for (TDynBPLBase* component : {static_cast<TDynBPLBase*>(server), static_cast<TDynBPLBase*>(client)}) {
        component->SetServices(TStringList{"Design.*"});
        // Switched on so that the zeros below cannot be put down to a caller merely being left out
        // of its own call.
        component->SetSelfService(true);
        component->OnServiceCall = [&runs](TObject*, const std::string&, std::int32_t, TObject*,
                                           bool& handled) {
            ++runs;
            handled = true;
        };
    }
    EXPECT_EQ(client->CallService("Design.Time", nullptr, true), 0);
    EXPECT_EQ(server->CallService("Design.Time", nullptr, true), 0);
    EXPECT_EQ(runs, 0);
    // Frees the server and the client too, since it owns both.
    delete designer;
}

// The count is 16 bits wide: past its largest value it stays there instead of turning
// negative, so it never claims fewer handlers than ran.
TEST(CallServiceCount, StopsAtItsLargestValue) {
    ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectCleanRegistry());
    ServicesHost host;
    host.Load('a');
    // 32767 + 2 = 32769 handlers. A 16-bit count that wrapped would end at 32769 - 65536 = -32767.
    constexpr int many = std::numeric_limits<std::int16_t>::max() + 2;
    auto* owner = new TComponent(nullptr);
    int runs = 0;
    for (int i = 0; i < many; ++i) {
        auto* client = new TDynBPLClient(owner);
        client->Services().Add("Count.Me");
        client->OnServiceCall = [&runs](TObject*, const std::string&, std::int32_t, TObject*, bool& handled) {
            ++runs;
            handled = true;
        };
    }
    EXPECT_EQ(host.Server->CallService("Count.Me", nullptr, true), std::numeric_limits<std::int16_t>::max());
    // The full 32769 runs show that reaching the limit stops only the count, not the walk.
    EXPECT_EQ(runs, many);
    // Unloading first drops them from the record at once instead of one removal each.
    host.Server->UnloadAllPackages();
    delete owner;
}

// Each component keeps its Services in a prepared form between calls: every edit of the
// list, before a call or from a handler during one, must reach the next offer.
struct EditCase {
    const char* Name;
    std::vector<std::string> Before;
    // A plain function pointer is enough because the edits capture nothing; each works on the
    // component's own list.
    void (*Edit)(TStringList& services);
    Lines Expected;
};

class PreparedServices : public CallServiceTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(PreparedServices, FollowEveryEditOfTheList) {
    const EditCase& c = GetParam();
    TStringList before;
    for (const std::string& entry : c.Before)
        before.Add(entry);
    // The handler declines, so a pattern scan goes on to later entries and an unexpected second
    // match would show up in the log.
    Host->Answer(Client("B1"), before, false);
    // Two calls before the edit: the form is made and then used.
    Host->Server->CallService("Doc.Print", nullptr, true);
    Host->Server->CallService("Doc.Print", nullptr, true);
    Host->Log.clear();
    // The list is changed in place through the reference, without SetServices, so the component
    // has to notice the edit by itself.
    c.Edit(Client("B1")->Services());
    Host->Server->CallService("Doc.Print", nullptr, true);
    EXPECT_EQ(Host->Log, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PreparedServices,
    ::testing::Values(
        EditCase{"Add", {"Other"}, [](TStringList& l) { l.Add("doc.PRINT"); }, {"B1:1"}},
        EditCase{"PutSameLength", {"Doc.Print"}, [](TStringList& l) { l.Put(0, "Doc.Prinx"); }, {}},
        EditCase{"PutPattern",
                 {"Doc.*", "Other"},
                 [](TStringList& l) {
                     l.Put(1, "*.Print");
                     l.Put(0, "X");
                 },
                 {"B1:1"}},
        EditCase{"Insert", {"Doc.*"}, [](TStringList& l) { l.Insert(0, "Doc.Print"); }, {"B1:0"}},
        EditCase{"Delete", {"Other", "Doc.*"}, [](TStringList& l) { l.Delete(0); }, {"B1:0"}},
        EditCase{"Move", {"Other", "*.Print"}, [](TStringList& l) { l.Move(1, 0); }, {"B1:0"}},
        EditCase{"Clear", {"Doc.*"}, [](TStringList& l) { l.Clear(); }, {}},
        EditCase{"SetText", {"Doc.*"}, [](TStringList& l) { l.SetText("A\nDoc.Print\n"); }, {"B1:1"}},
        EditCase{"Assign",
                 {"Doc.*"},
                 [](TStringList& l) {
                     l.Assign(TStringList{"X", "Y", "*.*"});
                 },
                 {"B1:2"}},
        EditCase{"MorePartsThanTheText", {"Doc"}, [](TStringList& l) { l.Put(0, "Doc.*.Deep"); }, {"B1:0"}}),
    TavikTest::CaseName());

TEST_F(CallServiceTest, AListEditedByAnEarlierHandlerIsReadAsEdited) {
    Host->Answer(Client("B1"), TStringList{"Other"}, false);
    // Makes B1 prepare its list while it holds only "Other", so that the second call would miss
    // the new entry if it used the old form.
    Host->Server->CallService("Doc.Print", nullptr, true);
    // A1 is offered the call before B1 and gives B1 the entry during the call.
    Host->Answer(Client("A1"), TStringList{"Doc.Print"}, false);
    // Replaces the handler that Answer has just assigned; only the Services entry from that line
    // stays in use. This one logs a bare "A1" without a number.
    Client("A1")->OnServiceCall = [this](TObject*, const std::string&, std::int32_t, TObject*, bool&) {
        Host->Log.push_back("A1");
        Client("B1")->Services().Add("*.Print");
    };
    Host->Server->CallService("Doc.Print", nullptr, true);
    EXPECT_EQ(Host->Log, (Lines{"A1", "B1:1"}));
}

// Goes a step further than an edit made by another component: here the list changes while its own
// entries are being scanned.
TEST_F(CallServiceTest, AHandlerThatEditsItsOwnListMidScanIsReadAsEdited) {
    struct Case {
        const char* Name;
        TStringList Services;
        int Entry;            // the entry the handler rewrites when it runs for entry 0
        const char* NewEntry; // what it writes there
        Lines Expected;
    };
    // The handler declines, so the scan moves from entry 0 to entry 1 and must read what is there
    // by then. In the first case "*.Print" has become "Other" and is skipped; in the second
    // "Other" has become "*.*" and is offered. In the third the new "Doc.Print" is reached as the
    // next entry of the scan already running, so B1:0 and B1:1 are both logged.
    const Case cases[] = {
        {"a later match withdrawn", {"Doc.*", "*.Print"}, 1, "Other", {"B1:0"}},
        {"a later miss made a match", {"Doc.*", "Other"}, 1, "*.*", {"B1:0", "B1:1"}},
        {"the exact look-up is not redone", {"*.Print", "Other"}, 1, "Doc.Print", {"B1:0", "B1:1"}},
    };
    for (const Case& c : cases) {
        TDynBPLClient* b1 = Client("B1");
        // Puts the full list back for each case, as the previous round's handler has rewritten an
        // entry.
        b1->SetServices(c.Services);
        Host->Log.clear();
        b1->OnServiceCall = [&](TObject*, const std::string&, std::int32_t number, TObject*, bool&) {
            Host->Log.push_back("B1:" + std::to_string(number));
            // Only the offer for entry 0 edits the list; an offer for entry 1 is just logged.
            if (number == 0)
                b1->Services().Put(c.Entry, c.NewEntry);
        };
        Host->Server->CallService("Doc.Print", nullptr, true);
        EXPECT_EQ(Host->Log, c.Expected) << c.Name;
    }
}

} // namespace
