// Handlers bound to one Services entry (OnService) across real packages: they take the place
// of OnServiceCall for their entry only, so the walk keeps its order, its count and its
// ServiceNumbers; their arguments are the Subject's Name=Value lines; a binding goes with its
// entry and with its component.
#include "support/ServicesTestUtil.h"

#include "tests/support/CaseNames.h"
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;
using TavikTest::ServicesHost;

namespace {

using TavikTest::PrintTo;

using Lines = std::vector<std::string>;

class ServiceHandlersTest : public TavikTest::ServicesHostTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ServicesHostTest::SetUp());
        for (const char* name : {"A1", "A2", "B1", "B2"})
            ASSERT_NE(Client(name), nullptr) << name;
    }
    static TDynBPLClient* Client(const std::string& name) { return ServicesHost::Client(name); }
};

struct MixCase {
    const char* Name;
    const char* Service;
    Lines Services; ///< every client's entries
    Lines BoundOn;  ///< the clients that bind their entries in Bound with OnService
    std::vector<int> Bound;
    bool Handles; ///< what every handler, bound or not, reports
    bool All;
    Lines Expected; ///< "<client>:<number>", with ":bound" for a bound handler
    int Count;
};

class MixedHandlers : public ServiceHandlersTest, public ::testing::WithParamInterface<MixCase> {};

// Every client answers through OnServiceCall; some bind entries of their own. Each case is run
// twice: once with OnServiceCall alone, then with the bindings, which change nothing but who
// logs the line.
TEST_P(MixedHandlers, KeepTheWalksOrderCountAndServiceNumbers) {
    const MixCase& c = GetParam();
    const Lines clients{"A1", "A2", "B1", "B2"};
    for (const std::string& name : clients)
        Host->Answer(Client(name), TStringList(), c.Handles);
    const auto call = [&](bool bind) {
        for (const std::string& name : clients) {
            TStringList services;
            for (const std::string& entry : c.Services)
                services.Add(entry);
            Client(name)->SetServices(services); // ends the bindings of a run before
        }
        for (const std::string& name : c.BoundOn)
            for (const int entry : c.Bound)
                if (bind)
                    Client(name)->OnService(
                        c.Services[static_cast<std::size_t>(entry)],
                        [this, name, caller = Outsider, handles = c.Handles](TServiceCall& call) {
                            EXPECT_EQ(call.Sender, caller);
                            Host->Log.push_back(name + ":" + std::to_string(call.ServiceNumber) + ":bound");
                            return handles;
                        });
        Host->Log.clear();
        return static_cast<int>(Outsider->CallService(c.Service, nullptr, c.All));
    };

    Lines expectedUnbound = c.Expected;
    for (std::string& line : expectedUnbound)
        if (line.ends_with(":bound"))
            line.erase(line.size() - 6);
    EXPECT_EQ(call(false), c.Count);
    EXPECT_EQ(Host->Log, expectedUnbound);

    const int count = call(true);
    EXPECT_EQ(count, c.Count);
    EXPECT_EQ(Host->Log, c.Expected);
    for (const std::string& name : clients)
        EXPECT_EQ(Client(name)->Services().Count(), static_cast<int>(c.Services.size()))
            << "binding an entry the list holds adds none";
}

INSTANTIATE_TEST_SUITE_P(Cases, MixedHandlers,
                         ::testing::Values(MixCase{"ExactEntryBound",
                                                   "Doc.Print",
                                                   {"Doc.*", "Doc.Print"},
                                                   {"A2", "B1"},
                                                   {1},
                                                   true,
                                                   true,
                                                   {"A1:1", "A2:1:bound", "B1:1:bound", "B2:1"},
                                                   4},
                                           MixCase{"ExactEntryFoundWithoutCase",
                                                   "doc.print",
                                                   {"Doc.*", "Doc.Print"},
                                                   {"A1"},
                                                   {1},
                                                   false,
                                                   true,
                                                   {"A1:1:bound", "A2:1", "B1:1", "B2:1"},
                                                   0},
                                           MixCase{"PatternEntryBound",
                                                   "Doc.Save",
                                                   {"Doc.*", "Doc.Print"},
                                                   {"A2"},
                                                   {0},
                                                   true,
                                                   true,
                                                   {"A1:0", "A2:0:bound", "B1:0", "B2:0"},
                                                   4},
                                           MixCase{"ScanGoesOnPastAnUnhandledBoundEntry",
                                                   "Doc.Save",
                                                   {"Doc.*", "*.Save", "Doc.Print"},
                                                   {"A1", "B2"},
                                                   {0},
                                                   false,
                                                   true,
                                                   {"A1:0:bound", "A1:1", "A2:0", "A2:1", "B1:0", "B1:1",
                                                    "B2:0:bound", "B2:1"},
                                                   0},
                                           MixCase{"BoundHandlerThatHandlesEndsTheScanAndTheCall",
                                                   "Doc.Save",
                                                   {"Doc.*", "*.Save"},
                                                   {"A1"},
                                                   {0, 1},
                                                   true,
                                                   false,
                                                   {"A1:0:bound"},
                                                   1},
                                           MixCase{"EveryEntryBound",
                                                   "Doc.Save",
                                                   {"Doc.*", "*.Save"},
                                                   {"A1", "A2", "B1", "B2"},
                                                   {0, 1},
                                                   false,
                                                   true,
                                                   {"A1:0:bound", "A1:1:bound", "A2:0:bound", "A2:1:bound",
                                                    "B1:0:bound", "B1:1:bound", "B2:0:bound", "B2:1:bound"},
                                                   0}),
                         TavikTest::CaseName());

// A client that binds entries and assigns no OnServiceCall: only its bound entries answer.
TEST_F(ServiceHandlersTest, ABoundClientNeedsNoOnServiceCall) {
    TDynBPLClient& math = *Client("B1");
    math.Services().Add("Math.Unbound");
    math.OnService(
            "Math.*",
            [](TServiceCall& call) {
                const std::string op = call.ServiceText.substr(call.ServiceText.find('.') + 1);
                const double a = std::stod(call.Args.Values("A")), b = std::stod(call.Args.Values("B"));
                call.Args.SetValue("Result", std::to_string(static_cast<int>(op == "Add" ? a + b : a * b)));
            })
        .OnService("Math.Declines", [](TStringList&) { return false; });
    EXPECT_EQ(math.Services().ToVector(), (Lines{"Math.Unbound", "Math.*", "Math.Declines"}));

    struct TCall {
        const char* Service;
        int Count;
        const char* Result;
    };
    for (const TCall& call : {TCall{"Math.Add", 1, "5"}, TCall{"Math.Multiply", 1, "6"},
                              TCall{"Math.Unbound", 0, ""}, TCall{"Math.Declines", 0, ""}}) {
        SCOPED_TRACE(call.Service);
        TStringList args{"A=2", "B=3"};
        EXPECT_EQ(Client("A1")->CallService(call.Service, &args, true), call.Count);
        EXPECT_EQ(args.Values("Result"), call.Result);
    }
}

TEST_F(ServiceHandlersTest, TheArgumentsAreTheSubjectsList) {
    TDynBPLClient& notes = *Client("B2");
    TStringList* seen = nullptr;
    int calls = 0;
    notes.OnService("Notes.Count", [&](TStringList& args) {
        seen = &args;
        ++calls;
        args.SetValue("Result", std::to_string(args.Count()));
    });

    TStringList args{"Folder=inbox"};
    EXPECT_EQ(Client("A1")->CallService("Notes.Count", &args, false), 1);
    EXPECT_EQ(seen, &args);
    EXPECT_EQ(args.Values("Result"), "1");

    // No Subject: the handler gets an empty list of its own.
    EXPECT_EQ(Client("A1")->CallService("Notes.Count", nullptr, false), 1);
    EXPECT_NE(seen, &args);

    // A Subject of another class is the caller's mistake, and it is told so.
    TComponent notAList(nullptr);
    try {
        Client("A1")->CallService("Notes.Count", &notAList, false);
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        const std::string message = e.what();
        for (const char* part : {"Notes.Count", "B2", "TStringList", "TComponent"})
            EXPECT_NE(message.find(part), std::string::npos) << part << " in " << message;
    }
    EXPECT_EQ(calls, 2);
}

// An error raised by a bound handler ends the call as one of OnServiceCall does: it reaches
// the caller and the components after it are not offered the call.
TEST_F(ServiceHandlersTest, AHandlerThatRaisesEndsTheCall) {
    for (const char* name : {"A1", "A2", "B1", "B2"})
        Host->Answer(Client(name), TStringList{"Doc.*"}, false);
    Client("A2")->OnService("Doc.*", [](TStringList&) { throw EConvertError("A2 cannot print"); });
    EXPECT_THROW(Outsider->CallService("Doc.Print", nullptr, true), EConvertError);
    EXPECT_EQ(Host->Log, (Lines{"A1:0"}));
}

TEST_F(ServiceHandlersTest, ABindingGoesWithItsEntry) {
    TDynBPLClient& client = *Client("A2");
    auto token = std::make_shared<int>(0);
    int calls = 0;
    client.OnService("Doc.Print", [&calls, token](TStringList&) { ++calls; });
    EXPECT_EQ(token.use_count(), 2);
    client.Services().Insert(0, "Doc.Save"); // the binding moves with its entry
    EXPECT_EQ(Client("A1")->CallService("Doc.Print", nullptr, false), 1);
    EXPECT_EQ(calls, 1);

    client.Services().Delete(client.Services().IndexOf("Doc.Print"));
    EXPECT_EQ(Client("A1")->CallService("Doc.Print", nullptr, false), 0);
    client.Services().Add("Doc.Print"); // an equal entry added later is not bound
    EXPECT_EQ(Client("A1")->CallService("Doc.Print", nullptr, false), 0);
    EXPECT_EQ(calls, 1);

    client.OnService("Doc.Save", [](TStringList&) {}); // frees the handler whose entry went
    EXPECT_EQ(token.use_count(), 1);

    // Replacing the list ends every binding; a copy of a bound list into another component
    // carries none.
    Client("B1")->SetServices(client.Services());
    Client("B1")->OnService("Other", [](TStringList&) {});
    EXPECT_EQ(Client("A1")->CallService("Doc.Save", nullptr, true), 1); // A2's own binding only
    client.SetServices(TStringList{"Doc.Save"});
    EXPECT_EQ(Client("A1")->CallService("Doc.Save", nullptr, false), 0);
}

TEST_F(ServiceHandlersTest, ABindingGoesWithItsComponent) {
    auto token = std::make_shared<int>(0);
    Client("A1")->OnService("Doc.Print", [token](TStringList&) {});
    Client("B1")->OnService("Doc.Print", [token](TStringList&) {});
    Outsider->OnService("Doc.Print", [token](TStringList&) {});
    EXPECT_EQ(token.use_count(), 4);
    Host->Server->UnloadCustomPackage(TavikTest::ServicesFixture("services_a"));
    EXPECT_EQ(token.use_count(), 3);
    delete Outsider;
    Outsider = nullptr;
    EXPECT_EQ(token.use_count(), 2);
    EXPECT_EQ(Client("B2")->CallService("Doc.Print", nullptr, true), 1);
}

TEST_F(ServiceHandlersTest, RebindingReplacesTheHandlerAlsoWhileItRuns) {
    TDynBPLClient& client = *Client("B1");
    Lines log;
    client.OnService("Doc.Print", [&](TStringList&) {
        log.push_back("first");
        // The running handler is replaced; it must still be able to finish.
        client.OnService("Doc.Print", [&](TStringList&) { log.push_back("second"); });
        log.push_back("first done");
    });
    EXPECT_EQ(Client("A1")->CallService("Doc.Print", nullptr, false), 1);
    EXPECT_EQ(Client("A1")->CallService("Doc.Print", nullptr, false), 1);
    EXPECT_EQ(log, (Lines{"first", "first done", "second"}));
    EXPECT_EQ(client.Services().Count(), 1);
    EXPECT_THROW(client.OnService("Doc.Print", TServiceHandler()), Exception);
}

// A client's own bound entry answers its own call only with SelfService.
TEST_F(ServiceHandlersTest, ACallersOwnBindingNeedsSelfService) {
    TDynBPLClient& client = *Client("A1");
    client.OnService("Notes.Count", [](TStringList& args) { args.SetValue("Result", "3"); });
    TStringList args;
    EXPECT_EQ(client.CallService("Notes.Count", &args, false), 0);
    EXPECT_EQ(args.Count(), 0);
    client.SetSelfService(true);
    EXPECT_EQ(client.CallService("Notes.Count", &args, false), 1);
    EXPECT_EQ(args.Values("Result"), "3");
}

} // namespace
