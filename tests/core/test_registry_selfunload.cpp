// A package that unloads itself while its own code is on the stack: inside a call of the
// framework into its handlers the unload waits until the outermost call has returned;
// from a callback of its own it is refused. Either way no code returns into an unmapped
// module, which the sanitizer build checks as well.
#include "tests/support/CaseNames.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/RegistryTestUtil.h"
#include <tavik/core/AppObject.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

using Lines = std::vector<std::string>;

const std::string SelfUnloadDescription = "Registry fixture: a plug-in that unloads itself";

// The log writes a record in this form, so SelfUnloadRec(0) reads "selfunload.bpl at 0: ...
// handle=set bit=1 clients=Closer". Inside a "returns" line it proves that nothing has been undone
// yet when the handler ends: the record is listed, the handle is set and the client is attached. A
// package being unloaded shows bit=0 instead, as the twoclients fini lines do.
std::string SelfUnloadRec(int at) {
    return "selfunload.bpl at " + std::to_string(at) + ": group=Packages desc=" + SelfUnloadDescription +
           " handle=set bit=1 clients=Closer";
}

class RegistrySelfUnload : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        Server = MakeServer();
        File = Place("registry_selfunload", "selfunload.bpl");
        Record = Server->LoadCustomPackage(File, "");
        // Reading the log also empties it, so this drops whatever the load wrote and each case
        // compares only its own lines. The call finds the inherited member, which hides the vector
        // alias of the same name.
        Lines();
    }
    void TearDown() override {
        // The server goes before the base fixture takes down what it set up in its own SetUp.
        Server.reset();
        RegistryTest::TearDown();
    }

    TDynBPLClient* Closer() const { return ClientAt(Record, 0); }

    std::unique_ptr<TDynBPLServer> Server;
    std::string File;
    // Not owned here. The deferred test reads it only before the trigger runs, since the unload
    // takes the record out of the registry; afterwards it works with File.
    PPackageRec Record = nullptr;
};

// ---------------------------------------------------------------------------------------
// From inside a call of the framework: the unload runs once the outermost call returned.

struct DeferredCase {
    const char* Name;
    // Makes the package ask for its unload from code the framework called.
    std::function<void(TDynBPLServer&, TDynBPLClient& closer, const TTempFolder&)> Trigger;
    // The whole log in exact order. "selfunload fini" has to come after every "returns" line,
    // which is how a case shows that the unload waited.
    Lines Expected;
};

class RegistrySelfUnloadDeferred : public RegistrySelfUnload,
                                   public ::testing::WithParamInterface<DeferredCase> {};

TEST_P(RegistrySelfUnloadDeferred, RunsOnceTheOutermostCallHasReturned) {
    const DeferredCase& c = GetParam();

    // Nothing is pumped or flushed after this call: the unload must have run by the time the
    // trigger is back.
    c.Trigger(*Server, *Closer(), Folder);

    EXPECT_EQ(Lines(), c.Expected);
    EXPECT_FALSE(IsMapped(File));
    for (int i = 0; i < Packages->Count(); ++i)
        EXPECT_NE(ShortName(RecordAt(i)), "selfunload.bpl");
    EXPECT_FALSE(GroupInUse(0)) << "its number is released";
    // The registry goes on working: the package loads again, as a fresh image.
    Server->OnPackageLoaded = nullptr;
    // The load hook is cleared first, so this load does not run a handler that a case left behind.
    EXPECT_NE(Server->LoadCustomPackage(File, ""), nullptr);
}

// Registering comes before the caption, so that the caption is a change to an object already known
// and is notified at once. NotificationReplay uses the opposite order to avoid exactly that.
void ChangeCaption(TDynBPLServer& server, const std::string& caption) {
    TAppObject* object = server.AppObjects()->Add();
    object->RegisterObject();
    object->SetCaption(caption);
}

const std::string Asks = "selfunload service: asks";

INSTANTIATE_TEST_SUITE_P(
    Calls, RegistrySelfUnloadDeferred,
    ::testing::Values(
        DeferredCase{"ServiceHandler",
                     [](TDynBPLServer& server, TDynBPLClient&, const TTempFolder&) {
                         EXPECT_EQ(server.CallService("SelfUnload.Unload", nullptr, false), 1);
                     },
                     {Asks, "selfunload service: returns, " + SelfUnloadRec(0), "selfunload fini"}},
        DeferredCase{"ServiceHandlerOfferedDirectly",
                     [](TDynBPLServer& server, TDynBPLClient& closer, const TTempFolder&) {
                         // Offers the service to the one client without going through CallService,
                         // so this entry point too has to run the waiting unload when it returns.
                         EXPECT_TRUE(server.InternalCallService(&closer, "SelfUnload.Unload", nullptr));
                     },
                     {Asks, "selfunload service: returns, " + SelfUnloadRec(0), "selfunload fini"}},
        DeferredCase{"ServiceHandlerInsideAnotherHandler",
                     [](TDynBPLServer& server, TDynBPLClient&, const TTempFolder&) {
                         // The host's handler calls the package: the outermost call is the host's.
                         server.Services().Add("Host.Close");
                         server.SetSelfService(true);
                         server.OnServiceCall = [&server](TObject*, const std::string& s, int, TObject*,
                                                          bool& handled) {
                             // Other services stay unhandled here, so the nested SelfUnload.Unload
                             // is left to the package even if it is offered to the host as well.
                             if (s != "Host.Close")
                                 return;
                             handled = true;
                             // This inner call returns while Host.Close is still running. The
                             // unload must not run at that point, hence "host handler returns"
                             // comes before "selfunload fini" in the expected lines.
                             server.CallService("SelfUnload.Unload", nullptr, false);
                             RegistryProbe::Log("host handler returns");
                         };
                         EXPECT_TRUE(server.InternalCallService(&server, "Host.Close", nullptr));
                         server.OnServiceCall = nullptr;
                     },
                     {Asks, "selfunload service: returns, " + SelfUnloadRec(0), "host handler returns",
                      "selfunload fini"}},
        DeferredCase{"UnloadAllPackagesFromAHandler",
                     [](TDynBPLServer& server, TDynBPLClient&, const TTempFolder& folder) {
                         server.LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "other.bpl"),
                                                  "");
                         // Drops the lines written by loading the second package.
                         RegistryProbe::Take();
                         // Only the package on the stack has to wait. The other one is finalized
                         // between "asks" and "returns", while selfunload.bpl follows after the
                         // handler, so the list is empty once the call is back.
                         server.CallService("SelfUnload.UnloadAll", nullptr, false);
                         EXPECT_EQ(Packages->Count(), 0);
                     },
                     {"selfunload service: asks",
                      "twoclients fini: other.bpl at 1: group=Packages desc=" + TwoClientsDescription +
                          " handle=set bit=0 clients=First,Second",
                      "twoclients fini done: other.bpl at 1: group=Packages desc=" + TwoClientsDescription +
                          " handle=set bit=0 clients=",
                      "selfunload service: returns, " + SelfUnloadRec(0), "selfunload fini"}},
        DeferredCase{"Command",
                     [](TDynBPLServer&, TDynBPLClient& closer, const TTempFolder&) {
                         TAppObject* command = closer.AppObjects()->GetObject(0);
                         // A failed ASSERT leaves only this lambda; the test body still goes on to
                         // its own checks.
                         ASSERT_EQ(command->Caption(), "Close this plug-in");
                         command->Execute();
                     },
                     {"selfunload command: asks", "selfunload command: returns, " + SelfUnloadRec(0),
                      "selfunload fini"}},
        DeferredCase{"NotificationHandler",
                     [](TDynBPLServer& server, TDynBPLClient&, const TTempFolder&) {
                         ChangeCaption(server, "Close SelfUnload");
                     },
                     {"selfunload notification: asks",
                      "selfunload notification: returns, " + SelfUnloadRec(0), "selfunload fini"}},
        DeferredCase{"NotificationReplay",
                     [](TDynBPLServer& server, TDynBPLClient& closer, const TTempFolder&) {
                         // Captioned before it is registered: only the replay shows it.
                         TAppObject* object = server.AppObjects()->Add();
                         object->SetCaption("Close SelfUnload");
                         object->RegisterObject();
                         // The outermost framework call here is the replay itself, not the
                         // delivery of a live change.
                         server.IterateBPLAppObjects(&closer, &server);
                     },
                     {"selfunload notification: asks",
                      "selfunload notification: returns, " + SelfUnloadRec(0), "selfunload fini"}},
        DeferredCase{
            "PackageEventHandler",
            [](TDynBPLServer& server, TDynBPLClient&, const TTempFolder& folder) {
                server.CallService("SelfUnload.WatchLoads", nullptr, false);
                const PPackageRec loaded =
                    server.LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "other.bpl"), "");
                // other.bpl was added at index 1, as its init line shows. The deferred unload of
                // selfunload.bpl runs before the load returns, so the new record has moved to
                // index 0 and must still be the one returned.
                ASSERT_EQ(Packages->Count(), 1);
                EXPECT_EQ(RecordAt(0), loaded) << "the load that the event reported stands";
                EXPECT_EQ(loaded->State, rsLoaded);
            },
            {"twoclients init #1: other.bpl at 1: group=Packages desc=" + TwoClientsDescription +
                 " handle=0 bit=1 clients=First,Second",
             "selfunload event: asks", "selfunload event: returns, " + SelfUnloadRec(0), "selfunload fini"}}),
    CaseName());

// ---------------------------------------------------------------------------------------
// From the package's own callback: nothing would return to run the unload, so it is refused.

struct RefusedCase {
    const char* Name;
    // False makes the callback ask for the unload itself; true makes it go through a host service
    // whose handler asks.
    bool ViaHost;
    std::string Asks;
};

class RegistrySelfUnloadRefused : public RegistrySelfUnload,
                                  public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RegistrySelfUnloadRefused, NamesThePackageAndChangesNothing) {
    const RefusedCase& c = GetParam();
    Server->Services().Add("Host.CloseSelfUnload");
    // Takes any service name, as the callback is the only caller in this test. With ViaHost a
    // service call is on the stack, yet the unload is still refused: that call was made from the
    // package and would return into it.
    Server->OnServiceCall = [this](TObject*, const std::string&, int, TObject*, bool& handled) {
        handled = true;
        Server->UnloadCustomPackage(File);
    };
    // The callback is fetched from the module and called directly, so no framework call lies
    // beneath it, as with a timer fired by the system.
    const auto timer =
        reinterpret_cast<void (*)(bool)>(::dlsym(reinterpret_cast<void*>(Record->Handle), "SelfUnloadTimer"));
    ASSERT_NE(timer, nullptr);

    timer(c.ViaHost);

    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           c.Asks, "selfunload timer: refused: Cannot unload package " + File +
                                       ": its code is running (the unload was called from the package's own "
                                       "code, outside any service call, notification, command or event the "
                                       "framework could return from before unloading it)"}));
    // A refusal must come before any step of the unload: record, state, client, group number and
    // mapping are all as they were.
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0), Record);
    EXPECT_EQ(Record->State, rsLoaded);
    EXPECT_EQ(ClientNames(Record), (std::vector<std::string>{"Closer"}));
    EXPECT_TRUE(GroupInUse(0));
    EXPECT_TRUE(IsMapped(File));

    // From the host, once the callback has returned, it goes.
    Server->OnServiceCall = nullptr;
    // The same request now succeeds at once, because no package code is on the stack. The log
    // holds just the fini line, since the check above emptied it.
    Server->UnloadCustomPackage(File);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"selfunload fini"}));
    EXPECT_FALSE(IsMapped(File));
}

INSTANTIATE_TEST_SUITE_P(Callbacks, RegistrySelfUnloadRefused,
                         ::testing::Values(RefusedCase{"ItsOwnCall", false, "selfunload timer: asks"},
                                           RefusedCase{"ThroughAHostHandler", true,
                                                       "selfunload timer: asks the host"}),
                         CaseName());

// A deferred unload that fails is reported: no caller is left to take its error.
TEST_F(RegistrySelfUnload, AFailedDeferredUnloadGoesToTheErrorReport) {
    DialogRecorder dialogs;
    // The throw vetoes the unload. It happens only after the service handler has returned, when
    // the package can no longer catch it.
    Server->OnPackageUnLoad = [](TObject*, PPackageRec record) {
        throw HostRefusal("the host keeps " + ShortName(record));
    };

    // The call has to return normally; an exception escaping from the deferred unload would fail
    // the test here.
    Server->CallService("SelfUnload.Unload", nullptr, false);

    EXPECT_EQ(dialogs.Texts("ShowException"), (std::vector<std::string>{"the host keeps selfunload.bpl"}));
    // The failed unload leaves the package loaded and mapped, not half removed.
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(Record->State, rsLoaded);
    EXPECT_TRUE(IsMapped(File));
    // Lifts the veto, so that a later unload during teardown does not run into it.
    Server->OnPackageUnLoad = nullptr;
}

} // namespace
