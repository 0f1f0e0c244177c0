// The threading rule: the registry belongs to the thread that created it. Every operation
// from another thread is refused with an error naming the call and changes nothing; a
// destructor, which cannot raise, ends the process instead.
#include "tests/support/CaseNames.h"
#include "tests/support/RegistryTestUtil.h"
#include <tavik/core/AppObject.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// Follows the name of the refused call, hence the leading space. The tests compare the joined
// message as a whole.
const std::string OtherThread =
    " was called from another thread than the one that created the package registry";

// Runs `step` on a thread of its own and returns what it raised (nullptr when nothing).
std::exception_ptr OnOtherThread(const std::function<void()>& step) {
    // Needs no lock: the worker writes it, and the caller reads it only after join has returned.
    std::exception_ptr raised;
    std::thread([&] {
        try {
            step();
        } catch (...) {
            // An exception that leaves a thread's function ends the process, so it is carried over
            // to the caller instead.
            raised = std::current_exception();
        }
    }).join();
    return raised;
}

// What a refused call must leave as it was.
struct RegistryState {
    // -1 stands for no registry at all, which keeps it apart from an empty one with 0.
    int Records;
    // Counts the clients of the first record only, or is -1 when there is no such record or it has
    // no client list.
    int Clients;
    int Bases;
    int Servers;
    std::int32_t Current;
    TDynBPLBase* TheServer;
    // Compares member by member, so a field added here is checked without further work, provided
    // StateNow fills it in the same position.
    bool operator==(const RegistryState&) const = default;
};

// Reads the globals without a lock, so call it only while no other thread is at work. With the
// set-up of the test below it gives 1 record with 2 clients.
RegistryState StateNow() {
    const TPackageRec* record =
        Packages != nullptr && Packages->Count() > 0 ? Packages->Items<TPackageRec>(0) : nullptr;
    return {Packages != nullptr ? Packages->Count() : -1,
            record != nullptr && record->Clients != nullptr ? record->Clients->Count() : -1,
            BaseInstanceCount,
            ServerInstanceCount,
            CurrentAppGroup,
            Server};
}

// Lets a failed comparison print readable values. It has to stay in the namespace of RegistryState
// to be found by googletest.
std::ostream& operator<<(std::ostream& os, const RegistryState& s) {
    return os << "records=" << s.Records << " clients=" << s.Clients << " bases=" << s.Bases
              << " servers=" << s.Servers << " current=" << s.Current;
}

// The registry as a host on the main thread has it: a server with a registered app object
// and one loaded package with two clients.
struct Host {
    // Owns the server. The raw pointers below own nothing, and Record and Client end with the
    // unload of the package.
    std::unique_ptr<TDynBPLServer> TheServer;
    std::string FileName;
    PPackageRec Record = nullptr;
    TDynBPLBase* Client = nullptr;
    TAppObject* Object = nullptr;
};

struct ForeignCall {
    const char* Name;
    // Often differs from Name, because the public call passes through to an inner operation that
    // does the check: UnloadByName, UnloadByRecord and UnloadAll all report
    // InternalUnloadCustomPackage.
    const char* Call; // the call the error names
    // Runs on the worker while the main thread waits in join, so the two never use the host at the
    // same time.
    std::function<void(Host&)> Step;
};

// Each entry must fail on the thread check and on nothing earlier. LoadCustomPackage, for one,
// names a file that was never placed, so a check made too late would give another error. The last
// two entries try to construct a component, and there the constructor has to raise.
const ForeignCall ForeignCalls[] = {
    {"LoadCustomPackage", "InternalLoadCustomPackage",
     [](Host& h) { h.TheServer->LoadCustomPackage(h.FileName + ".other", ""); }},
    {"UnloadByName", "InternalUnloadCustomPackage",
     [](Host& h) { h.TheServer->UnloadCustomPackage(h.FileName); }},
    {"UnloadByRecord", "InternalUnloadCustomPackage",
     [](Host& h) { h.TheServer->UnloadCustomPackage(h.Record); }},
    {"UnloadAll", "InternalUnloadCustomPackage", [](Host& h) { h.TheServer->UnloadAllPackages(); }},
    {"GetPackage", "InternalGetPackage", [](Host& h) { h.TheServer->GetPackage(h.FileName); }},
    {"NewAppGroup", "NewAppGroup", [](Host& h) { h.TheServer->NewAppGroup(); }},
    {"FreeAppGroup", "FreeAppGroup", [](Host& h) { h.TheServer->FreeAppGroup(0); }},
    {"SetServer", "SetServer", [](Host& h) { h.TheServer->SetServer(nullptr); }},
    {"RegisterClient", "RegisterClient", [](Host& h) { h.Client->RegisterClient(); }},
    {"UnregisterClient", "UnregisterClient", [](Host& h) { h.Client->UnregisterClient(); }},
    {"GetClientPackage", "GetClientPackage", [](Host& h) { h.TheServer->GetClientPackage(h.Client); }},
    {"AdjustClientIDs", "AdjustClientIDs", [](Host& h) { h.TheServer->AdjustClientIDs(); }},
    {"CallService", "CallService", [](Host& h) { h.Client->CallService("Any.Service", nullptr, true); }},
    {"InternalCallService", "InternalCallService",
     [](Host& h) { h.Client->InternalCallService(h.TheServer.get(), "Any.Service", nullptr); }},
    {"Notification", "An app-object notification", [](Host& h) { h.Object->SetText("from a worker"); }},
    {"GetNextAppObject", "GetNextAppObject",
     [](Host& h) { h.Client->GetNextAppObject(nullptr, otCommand, ""); }},
    {"GetAppObjectByID", "GetAppObjectByID", [](Host& h) { h.Client->GetAppObjectByID("Server_Obj0"); }},
    {"IterateAppObjects", "IterateAppObjects", [](Host& h) { h.Client->IterateAppObjects(); }},
    {"CreateClient", "The constructor of TDynBPLBase", [](Host&) { TDynBPLClient client(nullptr); }},
    {"CreateServer", "The constructor of TDynBPLServer", [](Host&) { TDynBPLServer second(nullptr); }},
};

class RegistryForeignThread : public RegistryTest, public ::testing::WithParamInterface<ForeignCall> {};

// Builds a full host on the main thread, takes a snapshot, runs one step on a worker and compares.
// The same registry is then used from the main thread, to show that the refusal left it working.
TEST_P(RegistryForeignThread, IsRefusedNamingTheCallAndChangesNothing) {
    const ForeignCall& call = GetParam();
    Host host;
    host.TheServer = MakeServer();
    // The name is the first part of the object ID "Server_Obj0" that is looked up later.
    host.TheServer->SetName("Server");
    int told = 0;
    host.TheServer->OnAppObjectNotification = [&told](TObject*, TAppObject*, TAppObjectNotification) {
        ++told;
    };
    bool served = false;
    host.TheServer->OnServiceCall = [&served](TObject*, const std::string&, int, TObject*, bool& handled) {
        served = true;
        handled = true;
    };
    // The pattern covers "Any.Service", the name that the steps and the final check call.
    host.TheServer->Services().Add("Any.*");
    host.Object = host.TheServer->AppObjects()->Add();
    host.Object->SetAppObjectType(otCommand);
    // Registered so that the SetText of the Notification step has something to announce.
    host.Object->RegisterObject();
    host.FileName = Place("registry_twoclients", "two.bpl");
    host.Record = host.TheServer->LoadCustomPackage(host.FileName, "");
    // Has to hold before client 0 is taken from the list.
    ASSERT_EQ(host.Record->Clients->Count(), 2);
    host.Client = static_cast<TDynBPLBase*>(host.Record->Clients->Items(0));
    // Registering the object and loading the package may already have raised notifications, and
    // only those of the foreign call count.
    told = 0;
    const RegistryState before = StateNow();

    const std::exception_ptr raised = OnOtherThread([&] { call.Step(host); });

    ASSERT_TRUE(raised) << "the call from another thread went through";
    try {
        std::rethrow_exception(raised);
    } catch (const EPackageError& error) {
        // The full text is compared, so an error of the right class that names another call fails
        // too.
        EXPECT_EQ(std::string(error.what()), call.Call + OtherThread);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "unexpected exception class: " << error.what();
    }
    EXPECT_EQ(StateNow(), before);
    EXPECT_EQ(host.Record->State, rsLoaded);
    EXPECT_EQ(told, 0) << "a handler ran on the other thread";
    EXPECT_FALSE(served) << "a service handler ran on the other thread";

    // The owner's thread still has the whole registry.
    EXPECT_EQ(host.Client->CallService("Any.Service", nullptr, true), 1);
    // It was still false after the refused call, so this proves that the call just made reached
    // the handler.
    EXPECT_TRUE(served);
    EXPECT_EQ(host.TheServer->GetAppObjectByID("Server_Obj0"), host.Object);
    host.TheServer->UnloadCustomPackage(host.FileName);
    EXPECT_EQ(Packages->Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Calls, RegistryForeignThread, ::testing::ValuesIn(ForeignCalls), CaseName());

// Ownership follows the creating thread and not the main one: a worker makes the registry here,
// and the main thread is the one refused.
TEST_F(RegistryTest, BelongsToTheThreadThatCreatedIt) {
    const std::string fileName = Place("registry_twoclients", "two.bpl");
    // Declared outside the worker's lambda, so the server lives on when that thread has ended.
    std::unique_ptr<TDynBPLServer> server;
    // A worker thread creates the registry and works with it as its owner.
    ASSERT_FALSE(OnOtherThread([&] {
        server = MakeServer();
        server->LoadCustomPackage(fileName, "");
        server->CallService("Any.Service", nullptr, true);
    }));
    ASSERT_EQ(Packages->Count(), 1);
    // The main thread is the other thread now.
    try {
        server->CallService("Any.Service", nullptr, true);
        ADD_FAILURE() << "the call from the main thread went through";
    } catch (const EPackageError& error) {
        // The message is the same as for a worker, with the roles of the threads exchanged.
        EXPECT_EQ(std::string(error.what()), "CallService" + OtherThread);
    }
    ASSERT_FALSE(OnOtherThread([&] { server.reset(); }));
    // The package was still loaded when the server went, so the end of the server alone has to
    // free the registry.
    EXPECT_EQ(Packages, nullptr);

    // Once freed, the next registry belongs to whoever creates it: here the main thread.
    server = MakeServer();
    server->LoadCustomPackage(fileName, "");
    server->UnloadAllPackages();
    server.reset();
}

// A destructor cannot raise: destroying a base component on another thread ends the
// process with the message, before anything of the registry is touched.
struct ForeignDestruction {
    const char* Name;
    // The start of the expected message. EXPECT_DEATH reads the whole as a regular expression
    // searched for in the error output, so special characters in it would change the match.
    const char* Call;
    // Creates the component to destroy; null means that the server itself is destroyed.
    std::function<TComponent*()> Make;
};

class RegistryForeignDestruction : public RegistryTest,
                                   public ::testing::WithParamInterface<ForeignDestruction> {};

TEST_P(RegistryForeignDestruction, EndsTheProcessWithTheMessage) {
    // In this style the child process starts the test program anew and runs only this test, rather
    // than going on from a fork, which is unreliable once threads are involved.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ForeignDestruction& c = GetParam();
    // The block runs in the child, so its server never appears in the parent's registry. The
    // server is made first, so that the registry belongs to the child's main thread and the
    // deleting thread is a foreign one. If the delete came back, the block would end normally and
    // the check would fail.
    EXPECT_DEATH(
        {
            TDynBPLServer* const server = new TDynBPLServer(nullptr);
            TComponent* const component = c.Make != nullptr ? c.Make() : server;
            std::thread([component] { delete component; }).join();
        },
        std::string(c.Call) + OtherThread);
}

INSTANTIATE_TEST_SUITE_P(
    Components, RegistryForeignDestruction,
    ::testing::Values(ForeignDestruction{"Client", "The destructor of TDynBPLClient",
                                         [] { return static_cast<TComponent*>(new TDynBPLClient(nullptr)); }},
                      ForeignDestruction{"Base", "The destructor of TDynBPLBase",
                                         [] { return static_cast<TComponent*>(new TDynBPLBase(nullptr)); }},
                      ForeignDestruction{"Server", "The destructor of TDynBPLServer", nullptr}),
    CaseName());

} // namespace
