// The app-object queries over real packages: stepping through one kind, lookups by
// identifier and the replay, each across the server and several packages.
#include "support/AppObjectsTestUtil.h"

#include "tests/support/CaseNames.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

using namespace Tavik;
using TavikTest::AppObjectsHost;
using TavikTest::Lines;
using TavikTest::NotificationRecorder;

namespace {

using TavikTest::PrintTo;

/// The server owns "Server_Obj0" (otCommand, registered) and "Server_Obj1" (otCustom of
/// custom type "Toolbar", never registered); packages a and b are loaded; "Outsider" is a
/// client outside the registry with one registered command of its own.
class AppObjectQueries : public ::testing::Test {
protected:
    // The order matters to the expected lists: the server's items come first and package a is
    // loaded before b, so the walk runs server, A1, A2, B1, B2. Outsider is named before its item
    // is added, because the identifier "Outsider_Obj0" is composed with the owner's name. If the
    // registry check fails fatally, the method returns with Host and Outsider still null.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectNoRegistry());
        Host = std::make_unique<AppObjectsHost>();
        TAppObject* open = Host->Server->AppObjects()->Add();
        open->SetAppObjectType(otCommand);
        open->RegisterObject();
        Host->Server->AppObjects()->Add()->SetCustomType("Toolbar");
        Outsider = new TDynBPLClient(nullptr);
        Outsider->SetName("Outsider");
        TAppObject* own = Outsider->AppObjects()->Add();
        own->SetAppObjectType(otCommand);
        own->RegisterObject();
        Host->Load('a');
        Host->Load('b');
    }
    // gtest runs this even after a fatal failure in SetUp, when both pointers are null and the two
    // releases do nothing. Outsider was created without an owner, so it has to be deleted by hand,
    // and both it and the host must be gone before the instance count is compared with zero.
    void TearDown() override {
        delete Outsider;
        Host.reset();
        EXPECT_EQ(BaseInstanceCount, 0);
    }
    // The index is looked up at each call, so after a deletion the same arguments name the item
    // that moved into that place. Tests that need one particular item across a change must keep
    // the pointer instead.
    static TAppObject* Object(const std::string& client, int index) {
        return AppObjectsHost::Object(client, index);
    }
    static TDynBPLClient* Client(const std::string& name) { return TavikTest::FindClient(name); }

    /// The identifiers GetNextAppObject yields when each result is fed back, from none on.
    static Lines Walk(const TDynBPLBase* caller, TAppObjectType type, const std::string& customType) {
        Lines ids;
        TAppObject* previous = nullptr;
        // The bound turns a query that keeps returning the same object into a failure instead of a
        // hang. The longest list expected here has seven entries, so 100 steps leave ample room.
        for (int guard = 0; guard < 100; ++guard) {
            previous = caller->GetNextAppObject(previous, type, customType);
            if (previous == nullptr)
                return ids;
            ids.push_back(previous->ObjectID());
        }
        ADD_FAILURE() << "the walk does not end";
        return ids;
    }

    std::unique_ptr<AppObjectsHost> Host;
    TDynBPLClient* Outsider = nullptr;
    NotificationRecorder Recorder;
};

// One kind of object to step through, and the identifiers that must come back in exactly this
// order. An empty CustomType sets no filter: with otCustom it yields the "Toolbar" items of the
// server, A1 and B1 alike.
struct StepCase {
    const char* Name;
    TAppObjectType Type;
    const char* CustomType;
    Lines Expected;
};

class AppObjectSteps : public AppObjectQueries, public ::testing::WithParamInterface<StepCase> {};

// The same walk is started from the server, from a client in the last package and from a client
// outside the registry. All three must give equal lists, so the caller serves as an entry point
// and neither shifts the start nor adds its own items.
TEST_P(AppObjectSteps, VisitEveryMatchInWalkOrderThenNone) {
    const StepCase& c = GetParam();
    // The result does not depend on the caller, be it inside the registry or not.
    for (const TDynBPLBase* caller :
         std::initializer_list<const TDynBPLBase*>{Host->Server, Client("B2"), Outsider})
        EXPECT_EQ(Walk(caller, c.Type, c.CustomType), c.Expected) << caller->Name();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppObjectSteps,
    ::testing::Values(
        // Registered or not makes no difference; the outsider's command is never seen.
        StepCase{"Commands",
                 otCommand,
                 "",
                 {"Server_Obj0", "appobj_a_A1_Obj0", "appobj_a_A2_Obj0", "appobj_a_A2_Obj2",
                  "appobj_b_B1_Obj0", "appobj_b_B2_Obj0", "appobj_b_B2_Obj2"}},
        StepCase{"CustomAny", otCustom, "", {"Server_Obj1", "appobj_a_A1_Obj2", "appobj_b_B1_Obj2"}},
        StepCase{"CustomTypeIgnoresCase",
                 otCustom,
                 "TOOLBAR",
                 {"Server_Obj1", "appobj_a_A1_Obj2", "appobj_b_B1_Obj2"}},
        StepCase{"CustomTypeIsWhole", otCustom, "tool", {}},
        StepCase{"CustomTypeFiltersEveryType", otCommand, "toolbar", {}},
        StepCase{"Views", otView, "", {"appobj_a_A2_Obj1_Preset", "appobj_b_B2_Obj1_Preset"}},
        StepCase{"Menus", otMenu, "", {"appobj_a_A1_Obj1", "appobj_b_B1_Obj1"}},
        StepCase{"NoneOfAKind", otPath, "", {}}),
    TavikTest::CaseName());

// The query has to meet the previous object on its walk before it may return a match. Outsider's
// command is never met, so the result is null rather than a restart at the first command. For B1's
// item 0 the five commands up to and including it are passed over, and B2's item 0 is next.
TEST_F(AppObjectQueries, APreviousObjectOutsideTheWalkOrLastEndsIt) {
    const TDynBPLBase* caller = Client("A1");
    EXPECT_EQ(caller->GetNextAppObject(Outsider->AppObjects()->GetObject(0), otCommand, ""), nullptr);
    EXPECT_EQ(caller->GetNextAppObject(Object("B2", 2), otCommand, ""), nullptr) << "the last command";
    EXPECT_EQ(caller->GetNextAppObject(Object("B1", 0), otCommand, ""), Object("B2", 0))
        << "never a match from before the previous one";
    EXPECT_EQ(caller->GetNextAppObject(Object("A1", 1), otCommand, ""), Object("A2", 0))
        << "the previous one need not be of the type";
}

// GetNextBPLAppObject handles a single component, and the flag passed by reference links the
// steps: it tells whether the previous object has been met already, in this component or an
// earlier one. A walk over several components must hand the same variable on from one to the next.
TEST_F(AppObjectQueries, OneComponentsStepSharesTheFoundFlag) {
    struct Case {
        const char* Name;
        TDynBPLBase* Component;
        bool FoundBefore;
        TAppObject* Previous;
        TAppObjectType Type;
        TAppObject* Expected;
        bool FoundAfter;
    };
    TDynBPLClient* a1 = Client("A1");
    // In "previous is the last" A1's item 2 is met but nothing follows it, so the result is null
    // while the flag turns true; the next component can then begin with its first match. Once the
    // flag is true on entry, Previous is no longer compared, which is why item 0 is returned even
    // when it is itself the previous one.
    const Case cases[] = {
        {"no component", nullptr, false, Object("A1", 0), otMenu, nullptr, false},
        {"previous elsewhere", a1, false, Object("B1", 0), otMenu, nullptr, false},
        {"previous here", a1, false, Object("A1", 0), otMenu, Object("A1", 1), true},
        {"previous is the last", a1, false, Object("A1", 2), otCommand, nullptr, true},
        {"found already", a1, true, Object("B1", 0), otCommand, Object("A1", 0), true},
        {"found already, the previous one is not special", a1, true, Object("A1", 0), otCommand,
         Object("A1", 0), true},
    };
    for (const Case& c : cases) {
        bool found = c.FoundBefore;
        EXPECT_EQ(a1->GetNextBPLAppObject(c.Component, found, c.Previous, c.Type, ""), c.Expected) << c.Name;
        EXPECT_EQ(found, c.FoundAfter) << c.Name;
    }
}

TEST_F(AppObjectQueries, LookupsMatchWholeIdentifiersWithCase) {
    struct Case {
        const char* Id;
        TAppObject* Expected;
    };
    // "appobj_b_B2_Obj1" fails because that item's identifier goes on with "_Preset", and a
    // leading part is not enough. "Outsider_Obj0" does exist, but its owner is not among the
    // components visited, even when Outsider itself asks.
    const Case cases[] = {
        {"Server_Obj0", Host->Server->AppObjects()->GetObject(0)},
        {"Server_Obj1", Host->Server->AppObjects()->GetObject(1)}, // never registered, found all the same
        {"appobj_a_A2_Obj2", Object("A2", 2)},
        {"appobj_b_B1_Obj0", Object("B1", 0)},
        {"appobj_b_B2_Obj1_Preset", Object("B2", 1)},
        {"APPOBJ_A_A1_OBJ0", nullptr},
        {"appobj_a_A1_Obj", nullptr},
        {"appobj_b_B2_Obj1", nullptr},
        {"Outsider_Obj0", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        for (const TDynBPLBase* caller : std::initializer_list<const TDynBPLBase*>{Host->Server, Outsider})
            EXPECT_EQ(caller->GetAppObjectByID(c.Id), c.Expected) << c.Id;

    // The single-component lookup does not go on to neighbours: B2's identifier is not found
    // through B1, although both belong to the same package.
    EXPECT_EQ(Host->Server->GetBPLAppObjectByID(Client("B1"), "appobj_b_B1_Obj2"), Object("B1", 2));
    EXPECT_EQ(Host->Server->GetBPLAppObjectByID(Client("B1"), "appobj_b_B2_Obj0"), nullptr);
    EXPECT_EQ(Host->Server->GetBPLAppObjectByID(Outsider, "Outsider_Obj0"),
              Outsider->AppObjects()->GetObject(0))
        << "asked directly, any component is searched";
    EXPECT_EQ(Host->Server->GetBPLAppObjectByID(nullptr, "Server_Obj0"), nullptr);
}

TEST_F(AppObjectQueries, ARepeatedIdentifierFindsTheFirstInWalkOrder) {
    // A copy of package a from another folder publishes the very same identifiers.
    const TavikTest::TTempFolder folder;
    // The copy keeps the file name and differs in its folder alone. It is loaded after a and b, so
    // its clients come last in the walk and a's own items win until a is unloaded.
    const std::string copy = folder.Copy(TavikTest::AppObjFixture('a'), "appobj_a.bpl");
    PPackageRec second = Host->Server->LoadCustomPackage(copy, "");
    TDynBPLBase* copyA1 = static_cast<TDynBPLBase*>(second->Clients->Items(0));
    ASSERT_EQ(copyA1->AppObjects()->GetObject(0)->ObjectID(), "appobj_a_A1_Obj0");
    EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_a_A1_Obj0"), Object("A1", 0));
    Host->Unload('a');
    EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_a_A1_Obj0"), copyA1->AppObjects()->GetObject(0));

    // Within one component the lowest index wins.
    TAppObjects* own = Host->Server->AppObjects();
    // The number in a new identifier follows the count of items at that moment. The server holds
    // Obj0 and Obj1; Add gives Obj2, Delete(0) leaves Obj1 and Obj2, and with two items left the
    // next Add gives Obj2 again. The two equal ones stand at indexes 1 and 2, so index 1 must be
    // found.
    own->Add();
    own->Delete(0);
    TAppObject* repeated = own->Add();
    ASSERT_EQ(repeated->ObjectID(), "Server_Obj2");
    EXPECT_EQ(Host->Server->GetAppObjectByID("Server_Obj2"), own->GetObject(1));
    Host->Server->UnloadCustomPackage(copy);
}

// Repeated look-ups under an unchanged registry are served from an index: every change
// that moves what the first match is must reach the next look-up, also the second one
// (the one that uses the index).
TEST_F(AppObjectQueries, RepeatedLookupsFollowEveryChange) {
    const auto lookTwice = [this](const std::string& id) {
        TAppObject* first = Host->Server->GetAppObjectByID(id);
        TAppObject* second = Outsider->GetAppObjectByID(id);
        EXPECT_EQ(first, second) << id << ": the scan and the index disagree";
        return second;
    };
    TAppObjects* own = Host->Server->AppObjects();

    // An item joins.
    EXPECT_EQ(lookTwice("Server_Obj2"), nullptr);
    TAppObject* added = own->Add();
    EXPECT_EQ(lookTwice("Server_Obj2"), added);

    // An item leaves.
    EXPECT_EQ(lookTwice("appobj_b_B1_Obj0"), Object("B1", 0));
    delete Object("B1", 0);
    EXPECT_EQ(lookTwice("appobj_b_B1_Obj0"), nullptr);
    EXPECT_EQ(lookTwice("appobj_b_B1_Obj1"), Object("B1", 0)) << "the survivors keep their identifiers";

    // An item moves ahead of another of the same identifier.
    own->Delete(0);
    TAppObject* repeated = own->Add();
    ASSERT_EQ(repeated->ObjectID(), added->ObjectID());
    EXPECT_EQ(lookTwice("Server_Obj2"), added);
    repeated->SetIndex(0);
    EXPECT_EQ(lookTwice("Server_Obj2"), repeated);

    // A caption written later leaves the identifier as it was composed.
    TAppObject* preset = Object("A2", 1);
    EXPECT_EQ(lookTwice("appobj_a_A2_Obj1_Preset"), preset);
    preset->SetCaption("Other");
    EXPECT_EQ(lookTwice("appobj_a_A2_Obj1_Preset"), preset);
    EXPECT_EQ(lookTwice("appobj_a_A2_Obj1_Other"), nullptr);

    // A package comes and goes: a copy of a publishes the same identifiers after a.
    const TavikTest::TTempFolder folder;
    const std::string copy = folder.Copy(TavikTest::AppObjFixture('a'), "appobj_a.bpl");
    PPackageRec second = Host->Server->LoadCustomPackage(copy, "");
    TAppObject* copyObject = static_cast<TDynBPLBase*>(second->Clients->Items(0))->AppObjects()->GetObject(0);
    EXPECT_EQ(lookTwice("appobj_a_A1_Obj0"), Object("A1", 0));
    // The packages change places, as the dialog's reorder does: the copy comes first in the
    // walk, and back.
    TList* packages = Host->Server->GetPackages();
    const int copyAt = packages->IndexOf(second);
    packages->Move(copyAt, 0);
    EXPECT_EQ(lookTwice("appobj_a_A1_Obj0"), copyObject);
    packages->Move(0, copyAt);
    EXPECT_EQ(lookTwice("appobj_a_A1_Obj0"), Object("A1", 0));
    Host->Unload('a');
    EXPECT_EQ(lookTwice("appobj_a_A1_Obj0"), copyObject);

    // A client leaves its package.
    EXPECT_EQ(lookTwice("appobj_b_B2_Obj0"), Object("B2", 0));
    delete Client("B2");
    EXPECT_EQ(lookTwice("appobj_b_B2_Obj0"), nullptr);
    Host->Server->UnloadCustomPackage(copy);
    EXPECT_EQ(lookTwice("appobj_a_A1_Obj0"), nullptr);
}

TEST_F(AppObjectQueries, LookupsInsideAHandlerFollowTheHandlersChanges) {
    TAppObject* told = Object("A1", 0);
    told->RegisterObject();
    bool ran = false;
    // The changes are made while the server is still delivering a notification, and each lookup is
    // done twice as above. The handler leaves at once for other objects and on later calls; ran is
    // set before the deletion and the addition, so that notifications caused by these cannot run
    // the block again.
    Host->Server->OnAppObjectNotification = [&](TObject*, TAppObject* object, TAppObjectNotification) {
        if (object != told || ran)
            return;
        ran = true;
        EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_b_B1_Obj2"), Object("B1", 2));
        EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_b_B1_Obj2"), Object("B1", 2));
        delete Object("B1", 2);
        EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_b_B1_Obj2"), nullptr);
        EXPECT_EQ(Host->Server->GetAppObjectByID("appobj_b_B1_Obj2"), nullptr);
        TAppObject* added = Client("A2")->AppObjects()->Add();
        EXPECT_EQ(Host->Server->GetAppObjectByID(added->ObjectID()), added);
        EXPECT_EQ(Host->Server->GetAppObjectByID(added->ObjectID()), added);
    };
    told->SetText("told");
    EXPECT_TRUE(ran);
    // The handler refers to local variables of this test, and TearDown runs after they are gone,
    // so it has to be removed here.
    Host->Server->OnAppObjectNotification = nullptr;
}

TEST_F(AppObjectQueries, WithoutAServerOnlyTheClientsAreVisited) {
    // The server is taken out for three calls whose results are kept in variables. It is put back
    // before anything is checked, because ASSERT_EQ below may leave the test early and would skip
    // the restoring line.
    Host->Server->SetServer(nullptr);
    Recorder.Listen(Outsider);
    const Lines commands = Walk(Outsider, otCommand, "");
    TAppObject* found = Outsider->GetAppObjectByID("Server_Obj0");
    Outsider->IterateAppObjects();
    Host->Server->SetServer(Host->Server);

    EXPECT_EQ(commands, (Lines{"appobj_a_A1_Obj0", "appobj_a_A2_Obj0", "appobj_a_A2_Obj2", "appobj_b_B1_Obj0",
                               "appobj_b_B2_Obj0", "appobj_b_B2_Obj2"}));
    EXPECT_EQ(found, nullptr);
    const Lines replayed = Recorder.Take();
    // Eleven registered objects are in the full walk; without the server's one, ten are left:
    // three from A1, two from A2, three from B1 and two from B2.
    ASSERT_EQ(replayed.size(), 10u);
    EXPECT_EQ(replayed.front(), "Outsider: appobj_a_A1_Obj0 noIterate from A1");
}

TEST_F(AppObjectQueries, AReplayBringsEveryRegisteredObjectWithItsOwnerAsSender) {
    // The replay leaves out unregistered items, unlike the step queries: Server_Obj1, item 2 of A2
    // and item 2 of B2 are missing here, though the last two are listed among the commands. The
    // receiver's own items are replayed to it as well.
    Recorder.Listen(Client("A1"));
    Client("A1")->IterateAppObjects();
    const Lines expected = {
        "A1: Server_Obj0 noIterate from Server",         "A1: appobj_a_A1_Obj0 noIterate from A1",
        "A1: appobj_a_A1_Obj1 noIterate from A1",        "A1: appobj_a_A1_Obj2 noIterate from A1",
        "A1: appobj_a_A2_Obj0 noIterate from A2",        "A1: appobj_a_A2_Obj1_Preset noIterate from A2",
        "A1: appobj_b_B1_Obj0 noIterate from B1",        "A1: appobj_b_B1_Obj1 noIterate from B1",
        "A1: appobj_b_B1_Obj2 noIterate from B1",        "A1: appobj_b_B2_Obj0 noIterate from B2",
        "A1: appobj_b_B2_Obj1_Preset noIterate from B2",
    };
    EXPECT_EQ(Recorder.Take(), expected);

    // A receiver being loaded is called all the same.
    Client("A1")->BeginLoading();
    Client("A1")->IterateAppObjects();
    Client("A1")->Loaded();
    EXPECT_EQ(Recorder.Take(), expected);
}

TEST_F(AppObjectQueries, TheServerReplaysToItselfAndOutsidersHearOnlyTheWalk) {
    Recorder.Listen(Host->Server);
    Host->Server->IterateAppObjects();
    Lines heard = Recorder.Take();
    ASSERT_EQ(heard.size(), 11u);
    EXPECT_EQ(heard.front(), "Server: Server_Obj0 noIterate from Server");

    Recorder.Listen(Outsider);
    Outsider->IterateAppObjects();
    heard = Recorder.Take();
    ASSERT_EQ(heard.size(), 11u) << "its own command is not in the walk";
    EXPECT_EQ(heard.front(), "Outsider: Server_Obj0 noIterate from Server");
    EXPECT_EQ(heard.back(), "Outsider: appobj_b_B2_Obj1_Preset noIterate from B2");
}

TEST_F(AppObjectQueries, OneSourcesReplayNeedsReceiverHandlerAndSource) {
    Client("A2")->IterateAppObjects(); // no handler: nothing to call
    Recorder.Listen(Client("A2"));
    Host->Server->IterateBPLAppObjects(nullptr, Client("B1"));
    Host->Server->IterateBPLAppObjects(Client("A2"), nullptr);
    EXPECT_EQ(Recorder.Take(), Lines{});

    // The source's design state does not matter either.
    auto designer = std::make_unique<TComponent>(nullptr);
    // With a designing owner the client's items get empty identifiers, hence the two spaces in the
    // expected line. One of the two items is registered, so one line is heard. The designer owns
    // the client and destroys it when the test body ends, before TearDown counts instances.
    designer->SetDesigning(true);
    auto* designed = new TDynBPLClient(designer.get());
    designed->SetName("Designed");
    designed->AppObjects()->Add()->RegisterObject();
    designed->AppObjects()->Add();
    Host->Server->IterateBPLAppObjects(Client("A2"), designed);
    EXPECT_EQ(Recorder.Take(), (Lines{"A2:  noIterate from Designed"}));
    EXPECT_EQ(Host->Server->GetBPLAppObjectByID(designed, ""), designed->AppObjects()->GetObject(0))
        << "asked directly, its empty identifiers are found";
    EXPECT_EQ(Host->Server->GetAppObjectByID(""), nullptr) << "but the walk never visits it";
}

TEST_F(AppObjectQueries, AHandlerErrorEndsTheReplay) {
    int calls = 0;
    // The recorder writes its line before it calls this function, so the third notification is
    // still listed although its handler throws. The exception must reach the caller of
    // IterateAppObjects, and a fourth line would mean that the replay had gone on.
    Recorder.Listen(Client("B1"), [&calls](TAppObject*, TAppObjectNotification) {
        if (++calls == 3)
            throw std::runtime_error("enough");
    });
    EXPECT_THROW(Client("B1")->IterateAppObjects(), std::runtime_error);
    Client("B1")->OnAppObjectNotification = nullptr; // it counts into this frame
    EXPECT_EQ(Recorder.Take(),
              (Lines{"B1: Server_Obj0 noIterate from Server", "B1: appobj_a_A1_Obj0 noIterate from A1",
                     "B1: appobj_a_A1_Obj1 noIterate from A1"}));
}

} // namespace

namespace {

// Lookups keep the identifiers' hashes of a collection side by side between calls; items
// added, moved and deleted after a lookup must be seen by the next one.
TEST(AppObjectLookup, FollowsItemsAddedMovedAndDeletedAfterALookup) {
    // This server stands alone, without packages or the fixture, so the changes below happen
    // within one collection. The misses are asked for on purpose: "S_Obj1" is looked up before it
    // exists and must be found right after Add.
    TDynBPLServer server(nullptr);
    server.SetName("S");
    TAppObjects& objects = *server.AppObjects();
    TAppObject* first = objects.Add();
    EXPECT_EQ(server.GetAppObjectByID("S_Obj0"), first);
    EXPECT_EQ(server.GetAppObjectByID("S_Obj1"), nullptr);

    TAppObject* second = objects.Add();
    EXPECT_EQ(server.GetAppObjectByID("S_Obj1"), second);

    delete first; // the next new item is numbered 1 again, like the one that stays
    EXPECT_EQ(server.GetAppObjectByID("S_Obj0"), nullptr);
    TAppObject* third = objects.Add();
    ASSERT_EQ(third->ObjectID(), "S_Obj1");
    EXPECT_EQ(server.GetAppObjectByID("S_Obj1"), second);

    // Both items are called "S_Obj1", with second at index 0 and third at index 1. The move swaps
    // them without changing count or identifiers, so hashes kept in the old order would still lead
    // to second.
    third->SetIndex(0); // the lowest index wins
    EXPECT_EQ(server.GetAppObjectByID("S_Obj1"), third);
    EXPECT_EQ(server.GetBPLAppObjectByID(&server, "S_Obj1"), third);
}

} // namespace
