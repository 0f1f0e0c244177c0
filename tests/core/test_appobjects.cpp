// App objects across real packages: identifiers, properties and what each write
// announces, the notification walk with its skips, and the component references
// that the owner keeps from dangling.
#include "support/AppObjectsTestUtil.h"
#include "support/DialogRecorder.h"

#include "tests/support/CaseNames.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/forms/Forms.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

using namespace Tavik;
using TavikTest::AppObjectsHost;
using TavikTest::Lines;
using TavikTest::NotificationRecorder;

namespace {

using TavikTest::PrintTo;

/// An item class that gives its items a caption before the identifier is composed.
class TPresetItem : public TAppObject {
public:
    // The caption goes to the base constructor, so it is there when the identifier is composed:
    // the item at index 1 of client A2 becomes "appobj_a_A2_Obj1_Preset". A caption written later
    // with SetCaption leaves the identifier as it was.
    explicit TPresetItem(TCollection* collection) : TAppObject(collection, "Preset") {}
};

/// An item class without a caption of its own.
class TPlainItem : public TAppObject {
public:
    using TAppObject::TAppObject;
};

// The fixture gives each test its own host and checks afterwards that no counted instance is left.
// A test body's locals are destroyed before TearDown runs, so whatever a test makes outside the
// host must be gone by the end of its body.
class AppObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectNoRegistry());
        // Made here rather than in a member initialiser, so that the registry check comes first.
        // When that check fails, SetUp returns at once, GoogleTest skips the test body and
        // TearDown still runs, resetting a null Host without effect.
        Host = std::make_unique<AppObjectsHost>();
    }
    void TearDown() override {
        // The host goes before the count is taken; otherwise its server, clients and items would
        // still be counted.
        Host.reset();
        EXPECT_EQ(BaseInstanceCount, 0);
    }
    static TAppObject* Object(const std::string& client, int index) {
        return AppObjectsHost::Object(client, index);
    }
    static TDynBPLClient* Client(const std::string& name) { return TavikTest::FindClient(name); }

    std::unique_ptr<AppObjectsHost> Host;
    // TearDown resets Host while this member still lives, so what is announced during the host's
    // end finds a living recorder.
    NotificationRecorder Recorder;
};

// Package 'a' is listened to only through the server, package 'b' through the server and both
// clients of 'a'. The second half checks the order of receivers as well as the order of objects.
TEST_F(AppObjectsTest, PackagesAnnounceTheirObjectsToTheServerAndEarlierListeners) {
    Recorder.Listen(Host->Server);
    Host->Load('a');
    // Package 'a' has two clients, A1 and A2, with three items each, yet five lines are expected:
    // item 2 of A2 is not registered by the package. Take also empties the record, so each later
    // check sees only what came after the previous one.
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "Server: appobj_a_A1_Obj0 noRegister",
                                   "Server: appobj_a_A1_Obj1 noRegister",
                                   "Server: appobj_a_A1_Obj2 noRegister",
                                   "Server: appobj_a_A2_Obj0 noRegister",
                                   "Server: appobj_a_A2_Obj1_Preset noRegister",
                               }));

    // A2 is listened to before A1 on purpose. The lines expected below still have A1 before A2,
    // which shows that the walk follows its own order of receivers and not the order in which
    // handlers were set.
    Recorder.Listen(Client("A2"));
    Recorder.Listen(Client("A1"));
    Host->Load('b');
    Lines expected;
    // Five registered objects times three receivers give fifteen lines. The receivers are the
    // inner loop because one object is announced to all of them before the next object is
    // announced.
    for (const char* id : {"appobj_b_B1_Obj0", "appobj_b_B1_Obj1", "appobj_b_B1_Obj2", "appobj_b_B2_Obj0",
                           "appobj_b_B2_Obj1_Preset"})
        for (const char* receiver : {"Server", "A1", "A2"})
            expected.push_back(std::string(receiver) + ": " + id + " noRegister");
    EXPECT_EQ(Recorder.Take(), expected);

    // The module frees its last client first, each collection its last item first; the
    // item that never registered is silent.
    Host->Unload('b');
    expected.clear();
    for (const char* id : {"appobj_b_B2_Obj1_Preset", "appobj_b_B2_Obj0", "appobj_b_B1_Obj2",
                           "appobj_b_B1_Obj1", "appobj_b_B1_Obj0"})
        for (const char* receiver : {"Server", "A1", "A2"})
            expected.push_back(std::string(receiver) + ": " + id + " noUnregister");
    EXPECT_EQ(Recorder.Take(), expected);
}

TEST_F(AppObjectsTest, ANewItemStartsWithTheTableValues) {
    Host->Load('a');
    // The collection owns the added item and frees it with its client, so the test deletes
    // nothing. Unlike the package's own items, this one stays unregistered until RegisterObject is
    // called.
    TAppObject* o = Client("A1")->AppObjects()->Add();
    EXPECT_FALSE(o->Registered());
    EXPECT_EQ(o->ObjectType(), otCustom);
    EXPECT_EQ(o->ImageIndex(), -1);
    EXPECT_TRUE(o->Enabled());
    EXPECT_TRUE(o->Visible());
    EXPECT_FALSE(o->Checked());
    // Taking the addresses compiles only because these getters return references to the stored
    // strings; a getter changed to return by value would break this loop.
    for (const std::string* text :
         {&o->MenuPath(), &o->Text(), &o->Category(), &o->Caption(), &o->CustomType()})
        EXPECT_TRUE(text->empty());
    EXPECT_EQ(o->Component(), nullptr);
    EXPECT_EQ(o->ImageList(), nullptr);
    EXPECT_FALSE(o->OnExecute);
    EXPECT_EQ(o->GetBPLObject(), Client("A1"));
}

// One property of an app object for the parameterised test below: how to write it, how to tell
// that the value arrived, and whether the write is announced. `spare` is a component that the
// ImageList case needs as its value; the other cases ignore it.
struct WriteCase {
    const char* Property;
    std::function<void(TAppObject*, TComponent* spare)> Write;
    std::function<bool(const TAppObject*, const TComponent* spare)> Stored;
    // True for the ten properties that send noChanged; false for ObjectType, ImageList and
    // OnExecute, whose writes are stored silently.
    bool Announces;
};

// GoogleTest finds this by argument-dependent lookup and shows the property's name in its
// messages; without it a case would be printed as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.Property;
}

class AppObjectWrites : public AppObjectsTest, public ::testing::WithParamInterface<WriteCase> {};

// Each case writes the same value twice to a registered object and once to an unregistered one.
// The second write shows that the setters do not compare with the old value first: an announcing
// property announces again.
TEST_P(AppObjectWrites, AnnounceNoChangedOnEveryWriteOfARegisteredObjectOnly) {
    const WriteCase& c = GetParam();
    Host->Load('a');
    Recorder.Listen(Host->Server);
    Recorder.Listen(Client("A2"));
    // Without an owner, the spare has to be deleted by hand at the end of the test.
    auto* spare = new TImageList(nullptr);
    spare->SetName("Spare");
    // Two writes times two receivers. A1 owns the object but does not listen here, so it adds no
    // lines.
    const Lines twice = {"Server: appobj_a_A1_Obj0 noChanged", "A2: appobj_a_A1_Obj0 noChanged",
                         "Server: appobj_a_A1_Obj0 noChanged", "A2: appobj_a_A1_Obj0 noChanged"};

    TAppObject* registered = Object("A1", 0);
    c.Write(registered, spare);
    c.Write(registered, spare); // the same value again
    EXPECT_TRUE(c.Stored(registered, spare));
    EXPECT_EQ(Recorder.Take(), c.Announces ? twice : Lines{});

    // Item 2 of A2 is the one that package 'a' leaves unregistered. Its writes must be stored like
    // any other and only the announcement is missing.
    TAppObject* unregistered = Object("A2", 2);
    c.Write(unregistered, spare);
    EXPECT_TRUE(c.Stored(unregistered, spare));
    EXPECT_EQ(Recorder.Take(), Lines{});
    // In the ImageList case both objects still refer to the spare here. Their owners are told of
    // its end and clear the references, so none is left dangling when the host goes down.
    delete spare;
}

// The last argument names each case after its property, so Property must be unique within the list
// and hold only characters that GoogleTest accepts in a test name.
INSTANTIATE_TEST_SUITE_P(
    Properties, AppObjectWrites,
    ::testing::Values(
        WriteCase{"MenuPath", [](TAppObject* o, TComponent*) { o->SetMenuPath("File/Open"); },
                  [](const TAppObject* o, const TComponent*) { return o->MenuPath() == "File/Open"; }, true},
        WriteCase{"Text", [](TAppObject* o, TComponent*) { o->SetText("Opens"); },
                  [](const TAppObject* o, const TComponent*) { return o->Text() == "Opens"; }, true},
        WriteCase{"Category", [](TAppObject* o, TComponent*) { o->SetCategory("File"); },
                  [](const TAppObject* o, const TComponent*) { return o->Category() == "File"; }, true},
        WriteCase{"Caption", [](TAppObject* o, TComponent*) { o->SetCaption("Open..."); },
                  [](const TAppObject* o, const TComponent*) { return o->Caption() == "Open..."; }, true},
        WriteCase{"CustomType", [](TAppObject* o, TComponent*) { o->SetCustomType("ribbon"); },
                  [](const TAppObject* o, const TComponent*) { return o->CustomType() == "ribbon"; }, true},
        WriteCase{"ImageIndex", [](TAppObject* o, TComponent*) { o->SetImageIndex(4); },
                  [](const TAppObject* o, const TComponent*) { return o->ImageIndex() == 4; }, true},
        WriteCase{"Enabled", [](TAppObject* o, TComponent*) { o->SetEnabled(false); },
                  [](const TAppObject* o, const TComponent*) { return !o->Enabled(); }, true},
        WriteCase{"Visible", [](TAppObject* o, TComponent*) { o->SetVisible(false); },
                  [](const TAppObject* o, const TComponent*) { return !o->Visible(); }, true},
        WriteCase{"Checked", [](TAppObject* o, TComponent*) { o->SetChecked(true); },
                  [](const TAppObject* o, const TComponent*) { return o->Checked(); }, true},
        WriteCase{"Glyph",
                  [](TAppObject* o, TComponent*) {
                      // The bitmap ends with this lambda, so the case works only because SetGlyph
                      // copies the picture instead of keeping the pointer.
                      const TBitmap image(3, 2);
                      o->SetGlyph(&image);
                  },
                  [](const TAppObject* o, const TComponent*) {
                      // GetGlyph is not const, since it makes the bitmap on the first read, hence
                      // the cast. A glyph made that way is empty, so a width of 3 can only come
                      // from the write.
                      return const_cast<TAppObject*>(o)->GetGlyph()->Width() == 3;
                  },
                  true},
        WriteCase{"ObjectType", [](TAppObject* o, TComponent*) { o->SetAppObjectType(otPath); },
                  [](const TAppObject* o, const TComponent*) { return o->ObjectType() == otPath; }, false},
        WriteCase{"ImageList",
                  [](TAppObject* o, TComponent* spare) { o->SetImageList(static_cast<TImageList*>(spare)); },
                  [](const TAppObject* o, const TComponent* spare) { return o->ImageList() == spare; },
                  false},
        WriteCase{"OnExecute", [](TAppObject* o, TComponent*) { o->OnExecute = [](TObject*) {}; },
                  [](const TAppObject* o, const TComponent*) { return static_cast<bool>(o->OnExecute); },
                  false}),
    [](const auto& info) { return std::string(info.param.Property); });

// Four calls give eight lines, for two receivers: the first assigns EditorA, the second is silent,
// the third announces EditorA leaving and then EditorB arriving, the fourth announces EditorB
// leaving. Unlike the noChanged properties, the component is compared with the one already held.
TEST_F(AppObjectsTest, ReplacingTheComponentAnnouncesTheOldOneLeavingAndTheNewOneArriving) {
    Host->Load('a');
    Recorder.Listen(Host->Server);
    Recorder.Listen(Client("A1"));
    auto a = std::make_unique<TComponent>(nullptr);
    a->SetName("EditorA");
    auto b = std::make_unique<TComponent>(nullptr);
    b->SetName("EditorB");
    TAppObject* o = Object("A1", 1);

    o->SetComponent(a.get());
    o->SetComponent(a.get()); // held already: nothing at all
    o->SetComponent(b.get());
    o->SetComponent(nullptr);
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "Server: appobj_a_A1_Obj1 noComponentAssigned [EditorA]",
                                   "A1: appobj_a_A1_Obj1 noComponentAssigned [EditorA]",
                                   "Server: appobj_a_A1_Obj1 noComponentUnassigning [EditorA]",
                                   "A1: appobj_a_A1_Obj1 noComponentUnassigning [EditorA]",
                                   "Server: appobj_a_A1_Obj1 noComponentAssigned [EditorB]",
                                   "A1: appobj_a_A1_Obj1 noComponentAssigned [EditorB]",
                                   "Server: appobj_a_A1_Obj1 noComponentUnassigning [EditorB]",
                                   "A1: appobj_a_A1_Obj1 noComponentUnassigning [EditorB]",
                               }));
    // Letting go of a component must also end the owner's watch on it. A watch left behind would
    // tie the client to a component that none of its items uses.
    EXPECT_FALSE(Client("A1")->HasFreeNotification(a.get()));
    EXPECT_FALSE(Client("A1")->HasFreeNotification(b.get()));
}

// Two items share one component and two share one image list, with item 2 in both groups. Deleting
// the target must clear each reference, and a component reference must be announced once per
// object that held it.
TEST_F(AppObjectsTest, DestroyingAComponentClearsEveryReferenceToItOnce) {
    Host->Load('a');
    Recorder.Listen(Host->Server);
    auto* shared = new TImageList(nullptr);
    shared->SetName("Shared");
    auto* icons = new TImageList(nullptr);
    icons->SetName("Icons");
    Object("A1", 0)->SetComponent(shared);
    Object("A1", 2)->SetComponent(shared);
    Object("A1", 1)->SetImageList(icons);
    Object("A1", 2)->SetImageList(icons);
    // Throws away the noComponentAssigned lines of the set-up, so that the next Take holds only
    // what the deletion announces.
    Recorder.Take();

    delete shared;
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "Server: appobj_a_A1_Obj0 noComponentUnassigning [Shared]",
                                   "Server: appobj_a_A1_Obj2 noComponentUnassigning [Shared]",
                               }));
    EXPECT_EQ(Object("A1", 0)->Component(), nullptr);
    EXPECT_EQ(Object("A1", 2)->Component(), nullptr);

    delete icons;
    EXPECT_EQ(Recorder.Take(), Lines{}) << "an image list leaves silently";
    EXPECT_EQ(Object("A1", 1)->ImageList(), nullptr);
    EXPECT_EQ(Object("A1", 2)->ImageList(), nullptr);
}

// A way to arrive at exactly one remaining reference from one owner to a target that was
// referenced twice. The owner has one watch for both references, so the cases differ in which kind
// is let go of, how, and which kind stays.
struct WatchCase {
    const char* Name;
    // Makes two references of one owner to `target`, then lets go of one of them.
    std::function<void(TAppObjects*, TImageList* target)> Arrange;
    // Counted after Arrange has run. In ReferencingItemDeleted, item 0 is deleted and the former
    // item 1, which holds the image list, moves up to index 0; hence 0 and not 1 there.
    int Index;        ///< the item whose remaining reference is checked
    bool AsImageList; ///< the remaining reference is ImageList (else Component)
};

class AppObjectWatch : public AppObjectsTest, public ::testing::WithParamInterface<WatchCase> {};

// Releasing one reference must not end the watch while another needs it. If it did, deleting the
// target would not be reported to the owner and the holder would keep a pointer to freed memory.
TEST_P(AppObjectWatch, TheOwnerKeepsWatchingWhileAnyReferenceRemains) {
    const WatchCase& c = GetParam();
    Host->Load('a');
    TDynBPLClient* owner = Client("A1");
    auto* target = new TImageList(nullptr);
    target->SetName("Target");
    c.Arrange(owner->AppObjects(), target);
    TAppObject* holder = owner->AppObjects()->GetObject(c.Index);
    ASSERT_EQ(c.AsImageList ? static_cast<TComponent*>(holder->ImageList()) : holder->Component(), target);
    EXPECT_TRUE(owner->HasFreeNotification(target));

    delete target;
    // Both properties are expected null whichever the case keeps: one was never set on the holder
    // or was released by Arrange, and the other is cleared by the owner when the target goes.
    EXPECT_EQ(holder->Component(), nullptr);
    EXPECT_EQ(holder->ImageList(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, AppObjectWatch,
                         ::testing::Values(WatchCase{"ComponentReleasedComponentKept",
                                                     [](TAppObjects* objects, TImageList* t) {
                                                         objects->GetObject(0)->SetComponent(t);
                                                         objects->GetObject(1)->SetComponent(t);
                                                         objects->GetObject(0)->SetComponent(nullptr);
                                                     },
                                                     1, false},
                                           WatchCase{"ComponentReplacedImageListKept",
                                                     [](TAppObjects* objects, TImageList* t) {
                                                         objects->GetObject(0)->SetComponent(t);
                                                         objects->GetObject(1)->SetImageList(t);
                                                         auto* other = new TComponent(
                                                             objects->GetObject(0)->GetBPLObject());
                                                         objects->GetObject(0)->SetComponent(other);
                                                     },
                                                     1, true},
                                           WatchCase{"ImageListReleasedComponentKept",
                                                     [](TAppObjects* objects, TImageList* t) {
                                                         objects->GetObject(2)->SetComponent(t);
                                                         objects->GetObject(0)->SetImageList(t);
                                                         objects->GetObject(0)->SetImageList(nullptr);
                                                     },
                                                     2, false},
                                           WatchCase{"OneItemBothWaysReleasesOne",
                                                     [](TAppObjects* objects, TImageList* t) {
                                                         objects->GetObject(1)->SetComponent(t);
                                                         objects->GetObject(1)->SetImageList(t);
                                                         objects->GetObject(1)->SetComponent(nullptr);
                                                     },
                                                     1, true},
                                           WatchCase{"ReferencingItemDeleted",
                                                     [](TAppObjects* objects, TImageList* t) {
                                                         objects->GetObject(0)->SetComponent(t);
                                                         objects->GetObject(1)->SetImageList(t);
                                                         delete objects->GetObject(0);
                                                     },
                                                     0, true}),
                         TavikTest::CaseName());

// The counterpart of the cases above: once neither a component nor an image list refers to the
// target, the owner must stop watching it, whether the last reference was cleared by a setter or
// went with its item.
TEST_F(AppObjectsTest, TheWatchEndsWithTheLastReference) {
    Host->Load('a');
    TDynBPLClient* owner = Client("A1");
    auto target = std::make_unique<TImageList>(nullptr);
    Object("A1", 0)->SetComponent(target.get());
    Object("A1", 1)->SetImageList(target.get());
    Object("A1", 0)->SetComponent(nullptr);
    EXPECT_TRUE(owner->HasFreeNotification(target.get()));
    Object("A1", 1)->SetImageList(nullptr);
    EXPECT_FALSE(owner->HasFreeNotification(target.get()));

    Object("A1", 2)->SetImageList(target.get());
    // Item 2 holds the only reference at this point, so its destructor has to end the watch
    // itself.
    delete Object("A1", 2);
    EXPECT_FALSE(owner->HasFreeNotification(target.get())) << "a destroyed item leaves no watch behind";
}

// A receiver first learns that the object is withdrawn and only then that its component is let go
// of. The components are assigned before anyone listens, so the record holds nothing but the two
// deletions.
TEST_F(AppObjectsTest, DestroyingARegisteredObjectWithdrawsItThenLetsGoOfItsComponent) {
    Host->Load('a');
    auto editor = std::make_unique<TComponent>(nullptr);
    editor->SetName("Editor");
    Object("A2", 0)->SetComponent(editor.get());
    Object("A2", 2)->SetComponent(editor.get()); // unregistered: silent throughout
    Recorder.Listen(Host->Server);
    Recorder.Listen(Client("A1"));

    delete Object("A2", 0);
    delete Object("A2", 1); // the unregistered one moved up to index 1
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "Server: appobj_a_A2_Obj0 noUnregister",
                                   "A1: appobj_a_A2_Obj0 noUnregister",
                                   "Server: appobj_a_A2_Obj0 noComponentUnassigning [Editor]",
                                   "A1: appobj_a_A2_Obj0 noComponentUnassigning [Editor]",
                               }));
    // The unregistered item held the editor too. It released it without an announcement, but the
    // watch must have ended all the same.
    EXPECT_FALSE(Client("A2")->HasFreeNotification(editor.get()));
}

// Compares a withdrawal by a live owner with withdrawals during the owner's destruction, using a
// listener that writes to the object it is told about. Package 'b' is loaded only to supply that
// listener, B1, which outlives package 'a'.
TEST_F(AppObjectsTest, WhileTheOwnerIsDestroyedOnlyWithdrawalsGetThrough) {
    Host->Load('b');
    Host->Load('a');
    auto editor = std::make_unique<TComponent>(nullptr);
    editor->SetName("Editor");
    Object("A1", 0)->SetComponent(editor.get());
    // On every withdrawal the listener writes the object's caption, which announces
    // noChanged, except while the object's owner is being destroyed.
    Recorder.Listen(Client("B1"), [](TAppObject* o, TAppObjectNotification n) {
        // Writing only on noUnregister keeps this from recursing: the noChanged that the write
        // causes comes back to the same handler, which then does nothing.
        if (n == noUnregister)
            o->SetCaption(o->Caption() + "!");
    });
    // The noChanged line shows that the object still counts as registered while its withdrawal is
    // being announced, since writes to an unregistered object are silent.
    Object("A2", 0)->UnregisterObject();
    EXPECT_EQ(Recorder.Take(), (Lines{"B1: appobj_a_A2_Obj0 noUnregister", "B1: appobj_a_A2_Obj0 noChanged"}))
        << "a live owner's object announces the write made during its withdrawal";
    // Registered again so that the unload below has this object to withdraw as well; the lines of
    // the registration are thrown away.
    Object("A2", 0)->RegisterObject();
    Recorder.Take();

    // The listener still writes a caption on each of the five withdrawals, but no noChanged
    // follows, because the owners are being destroyed. The release of the editor is announced
    // nevertheless, after the withdrawal of the object that held it.
    Host->Unload('a');
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "B1: appobj_a_A2_Obj1_Preset noUnregister",
                                   "B1: appobj_a_A2_Obj0 noUnregister",
                                   "B1: appobj_a_A1_Obj2 noUnregister",
                                   "B1: appobj_a_A1_Obj1 noUnregister",
                                   "B1: appobj_a_A1_Obj0 noUnregister",
                                   "B1: appobj_a_A1_Obj0 noComponentUnassigning [Editor]",
                               }));
    // Under the sanitizers, freeing the editor shows that the freed client left no watch on it.
    editor.reset();
}

// Four listeners take part: the server, A1, B1 and B2. First B1 alone is left out while it loads,
// then both clients of 'b' while their module is unloaded.
TEST_F(AppObjectsTest, ReceiversBeingLoadedOrDestroyedAreSkipped) {
    Host->Load('a');
    Host->Load('b');
    for (const char* name : {"A1", "B1", "B2"})
        Recorder.Listen(Client(name));
    Recorder.Listen(Host->Server);

    Client("B1")->BeginLoading();
    Object("A1", 0)->SetCaption("Open");
    EXPECT_EQ(Recorder.Take(), (Lines{"Server: appobj_a_A1_Obj0 noChanged", "A1: appobj_a_A1_Obj0 noChanged",
                                      "B2: appobj_a_A1_Obj0 noChanged"}));
    Client("B1")->Loaded();
    // The same caption as before is enough, since each write is announced. Four lines mean that B1
    // is told again once Loaded has ended its loading state.
    Object("A1", 0)->SetCaption("Open");
    EXPECT_EQ(Recorder.Take().size(), 4u);

    // The module marks both of its clients as being destroyed before it frees the last
    // one; B1 is still registered then, but no longer told.
    Host->Unload('b');
    EXPECT_EQ(Recorder.Take(), (Lines{
                                   "Server: appobj_b_B2_Obj1_Preset noUnregister",
                                   "A1: appobj_b_B2_Obj1_Preset noUnregister",
                                   "Server: appobj_b_B2_Obj0 noUnregister",
                                   "A1: appobj_b_B2_Obj0 noUnregister",
                                   "Server: appobj_b_B1_Obj2 noUnregister",
                                   "A1: appobj_b_B1_Obj2 noUnregister",
                                   "Server: appobj_b_B1_Obj1 noUnregister",
                                   "A1: appobj_b_B1_Obj1 noUnregister",
                                   "Server: appobj_b_B1_Obj0 noUnregister",
                                   "A1: appobj_b_B1_Obj0 noUnregister",
                               }));
}

// Registering and withdrawing are not symmetrical: RegisterObject announces even when the object
// is registered already, while UnregisterObject does nothing for an object that is not. Receivers
// therefore have to accept a repeated noRegister.
TEST_F(AppObjectsTest, RegistrationAnnouncesEveryTimeWithdrawalOnlyWhenRegistered) {
    Host->Load('a');
    Recorder.Listen(Host->Server);
    TAppObject* hidden = Object("A2", 2);
    hidden->UnregisterObject();
    EXPECT_EQ(Recorder.Take(), Lines{});
    hidden->RegisterObject();
    hidden->RegisterObject();
    EXPECT_TRUE(hidden->Registered());
    hidden->UnregisterObject();
    hidden->UnregisterObject();
    EXPECT_FALSE(hidden->Registered());
    // Four calls, three lines: two registrations and the first withdrawal. The second withdrawal
    // finds the object unregistered and is silent.
    EXPECT_EQ(Recorder.Take(),
              (Lines{"Server: appobj_a_A2_Obj2 noRegister", "Server: appobj_a_A2_Obj2 noRegister",
                     "Server: appobj_a_A2_Obj2 noUnregister"}));

    // The collection-wide calls go from the first item to the last, in both directions of
    // registration; destroying a client withdraws its items from the last to the first.
    Client("A1")->AppObjects()->UnregisterObjects();
    Client("A1")->AppObjects()->RegisterObjects();
    Lines expected;
    for (const char* n : {"noUnregister", "noRegister"})
        for (int i = 0; i < 3; ++i)
            expected.push_back("Server: appobj_a_A1_Obj" + std::to_string(i) + " " + n);
    EXPECT_EQ(Recorder.Take(), expected);
}

// Notifications are delivered at once and not queued, so a handler that writes starts a complete
// walk inside the current one. A later receiver can thus see an effect before its cause: A1 gets
// noChanged first and noRegister after it.
TEST_F(AppObjectsTest, AHandlerWriteRunsItsOwnWalkBeforeTheOuterOneGoesOn) {
    Host->Load('a');
    // The write is announced because the object already counts as registered when noRegister is
    // sent. Only noRegister triggers it, so the nested noChanged does not start another write.
    Recorder.Listen(Host->Server, [](TAppObject* o, TAppObjectNotification n) {
        if (n == noRegister)
            o->SetMenuPath("Tools");
    });
    Recorder.Listen(Client("A1"));
    Object("A2", 2)->RegisterObject();
    EXPECT_EQ(Recorder.Take(),
              (Lines{"Server: appobj_a_A2_Obj2 noRegister", "Server: appobj_a_A2_Obj2 noChanged",
                     "A1: appobj_a_A2_Obj2 noChanged", "A1: appobj_a_A2_Obj2 noRegister"}));
}

// An exception from a handler is not caught by the walk: it passes through the setter to whoever
// wrote. What is left behind depends on whether the setter stores before it announces (SetCaption)
// or announces before it lets go (SetComponent).
TEST_F(AppObjectsTest, AHandlerErrorEndsTheWalkAndReachesTheWriter) {
    Host->Load('a');
    Recorder.Listen(Client("A2"));
    // Makes a handler that throws on one kind of notification and lets the others pass. The
    // recorder notes a notification before it runs the handler, so a refused one still appears in
    // the record.
    const auto refuse = [](TAppObjectNotification refused) {
        return [refused](TAppObject*, TAppObjectNotification n) {
            if (n == refused)
                throw std::runtime_error("refused");
        };
    };
    Recorder.Listen(Client("A1"), refuse(noChanged));
    TAppObject* o = Object("A2", 0);
    EXPECT_THROW(o->SetCaption("Refused"), std::runtime_error);
    EXPECT_EQ(o->Caption(), "Refused") << "the value stays stored";
    EXPECT_EQ(Recorder.Take(), (Lines{"A1: appobj_a_A2_Obj0 noChanged"})) << "A2 comes later and is not told";

    auto editor = std::make_unique<TComponent>(nullptr);
    editor->SetName("Editor");
    o->SetComponent(editor.get());
    // Replaces the handler that A1 had; the earlier one would have refused only noChanged.
    Recorder.Listen(Client("A1"), refuse(noComponentUnassigning));
    Recorder.Take();
    EXPECT_THROW(o->SetComponent(nullptr), std::runtime_error);
    // The leaving is announced before anything is changed, so after the refusal the reference and
    // the watch are both still there and agree with each other. Clearing either one alone would
    // leave a dangling reference or a stale watch.
    EXPECT_EQ(o->Component(), editor.get()) << "a refused release changes nothing";
    EXPECT_TRUE(Client("A2")->HasFreeNotification(editor.get()));
    Recorder.Listen(Client("A1"));
    o->SetComponent(nullptr);
    EXPECT_FALSE(Client("A2")->HasFreeNotification(editor.get()));
}

// Here the notifications come from destructors, out of which no exception may pass. The errors go
// to ShowException instead, which the dialog recorder captures, and the clean-up must still be
// completed.
TEST_F(AppObjectsTest, ErrorsWhereNoCallerCanTakeThemGoToTheErrorReport) {
    Host->Load('a');
    TavikTest::DialogRecorder dialogs;
    auto* editor = new TComponent(nullptr);
    editor->SetName("Editor");
    Object("A2", 0)->SetComponent(editor);
    Object("A2", 1)->SetComponent(editor);
    // Only the object at index 0 is refused, so the second line recorded below shows that the
    // error did not stop the clearing of the remaining references.
    Recorder.Listen(Host->Server, [](TAppObject* o, TAppObjectNotification n) {
        if (n == noComponentUnassigning && o->Index() == 0)
            throw std::runtime_error("host refuses to let go");
    });

    delete editor; // both references clear, whatever the handler says
    EXPECT_EQ(Object("A2", 0)->Component(), nullptr);
    EXPECT_EQ(Object("A2", 1)->Component(), nullptr);
    EXPECT_EQ(dialogs.Texts("ShowException"), (Lines{"host refuses to let go"}));
    EXPECT_EQ(Recorder.Take(), (Lines{"Server: appobj_a_A2_Obj0 noComponentUnassigning [Editor]",
                                      "Server: appobj_a_A2_Obj1_Preset noComponentUnassigning [Editor]"}));

    auto* other = new TComponent(nullptr);
    Object("A2", 0)->SetComponent(other);
    Recorder.Listen(Host->Server, [](TAppObject*, TAppObjectNotification n) {
        if (n == noUnregister)
            throw std::runtime_error("host refuses the withdrawal");
    });
    delete Object("A2", 0);
    // The recorder still holds the text of the first half, so only the last one is compared.
    EXPECT_EQ(dialogs.Texts("ShowException").back(), "host refuses the withdrawal");
    EXPECT_FALSE(Client("A2")->HasFreeNotification(other)) << "the item went all the same";
    delete other;
    // The handler would go on refusing withdrawals while TearDown ends the host, when `dialogs` no
    // longer exists.
    Host->Server->OnAppObjectNotification = nullptr;
}

// The design state is set on the owning component before the client is made under it. Registering,
// writing, assigning a component and finally destroying the client must all stay silent, although
// the server is listening throughout.
TEST_F(AppObjectsTest, AnOwnerInDesignStateAnnouncesNothingAndGivesNoIdentifiers) {
    Recorder.Listen(Host->Server);
    auto designer = std::make_unique<TComponent>(nullptr);
    designer->SetDesigning(true);
    auto* client = new TDynBPLClient(designer.get());
    client->SetName("Designed");
    TAppObject* o = client->AppObjects()->Add();
    EXPECT_EQ(o->ObjectID(), "");
    o->RegisterObject();
    o->SetCaption("Open");
    auto editor = std::make_unique<TComponent>(nullptr);
    o->SetComponent(editor.get());
    o->SetComponent(nullptr);
    o->UnregisterObject();
    o->RegisterObject();
    designer.reset();
    EXPECT_EQ(Recorder.Take(), Lines{});
}

// Covers the forms of an identifier: "Server_Obj0" for a server, "Loose_Obj0" for a client without
// a package, and the package's name in front for a client that a package created. A caption
// present at creation is appended for clients only.
TEST_F(AppObjectsTest, IdentifiersNameThePackageTheOwnerAndTheIndex) {
    auto* serverItem = Host->Server->AppObjects()->Add();
    auto* serverPreset = new TPresetItem(Host->Server->AppObjects());
    EXPECT_EQ(serverItem->ObjectID(), "Server_Obj0");
    EXPECT_EQ(serverPreset->ObjectID(), "Server_Obj1") << "servers never get a caption suffix";

    // Created by the host before any load: unattached, so without a package.
    auto loose = std::unique_ptr<TDynBPLClient>(new TDynBPLClient(nullptr));
    // Named before the first item is added, because an item takes its owner's name when its
    // identifier is composed.
    loose->SetName("Loose");
    auto* looseItem = loose->AppObjects()->Add();
    auto* loosePreset = new TPresetItem(loose->AppObjects());
    EXPECT_EQ(looseItem->ObjectID(), "Loose_Obj0");
    EXPECT_EQ(loosePreset->ObjectID(), "Loose_Obj1_Preset");

    // Composed once: renaming the owner, writing the caption or moving items changes
    // nothing, while later items take the new name and the current count.
    loose->SetName("Renamed");
    looseItem->SetCaption("Later");
    // Swaps the two items, so the preset one is now at index 0 and is the one deleted below.
    looseItem->SetIndex(1);
    EXPECT_EQ(looseItem->ObjectID(), "Loose_Obj0");
    // The collection holds two items at this point, which gives the number 2, and the owner's new
    // name is used.
    EXPECT_EQ(loose->AppObjects()->Add()->ObjectID(), "Renamed_Obj2");
    loose->AppObjects()->Delete(0);
    // Identifiers can repeat. After the deletion two items remain, the first loose one and
    // "Renamed_Obj2", so the next item again gets the count 2 and the same name.
    EXPECT_EQ(loose->AppObjects()->Add()->ObjectID(), "Renamed_Obj2")
        << "the identifier of an item still there";
    loose.reset();

    const TavikTest::TTempFolder folder;
    // The package's part of an identifier comes from the file's name. A name with two dots shows
    // that only the last extension is cut: "Sales.v2.bpl" gives "Sales.v2".
    const std::string copy = folder.Copy(TavikTest::AppObjFixture('a'), "Sales.v2.bpl");
    Host->Server->LoadCustomPackage(copy, "");
    const std::pair<int, const char*> cases[][3] = {
        {{0, "Sales.v2_A1_Obj0"}, {1, "Sales.v2_A1_Obj1"}, {2, "Sales.v2_A1_Obj2"}},
        {{0, "Sales.v2_A2_Obj0"}, {1, "Sales.v2_A2_Obj1_Preset"}, {2, "Sales.v2_A2_Obj2"}},
    };
    for (int c = 0; c < 2; ++c)
        for (const auto& [index, id] : cases[c])
            EXPECT_EQ(Object("A" + std::to_string(c + 1), index)->ObjectID(), id)
                << "folder and last extension go";
    // Unloaded while the temporary folder that holds the file still exists; the folder goes at the
    // end of the test.
    Host->Server->UnloadCustomPackage(copy);
}

// Items removed from the front, the back or the middle of one collection: each is withdrawn
// by name, the others keep their identifiers and know their new places, and a new item is
// named after the count it finds.
TEST_F(AppObjectsTest, RemovalsFromAnyPlaceKeepIdentifiersPlacesAndWithdrawals) {
    TAppObjects& own = *Host->Server->AppObjects();
    std::vector<std::pair<TAppObject*, std::string>> model;
    for (int i = 0; i < 9; ++i) {
        TAppObject* item = own.Add();
        item->RegisterObject();
        model.emplace_back(item, item->ObjectID());
    }
    Recorder.Listen(Host->Server);
    // Front, back and middle, then the front again until the front's empty slots outnumber
    // the items, and a new item between.
    const char* const steps = "fbmff+fff";
    for (const char* s = steps; *s != '\0'; ++s) {
        const std::size_t at = *s == 'f' ? 0 : *s == 'b' ? model.size() - 1 : model.size() / 2;
        if (*s == '+') {
            TAppObject* item = own.Add();
            EXPECT_EQ(item->ObjectID(), "Server_Obj" + std::to_string(model.size()));
            model.emplace_back(item, item->ObjectID());
            item->RegisterObject();
            EXPECT_EQ(Recorder.Take(), Lines{"Server: " + item->ObjectID() + " noRegister"});
        } else {
            const std::string id = model[at].second;
            delete model[at].first;
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            EXPECT_EQ(Recorder.Take(), Lines{"Server: " + id + " noUnregister"}) << *s;
        }
        ASSERT_EQ(own.Count(), static_cast<int>(model.size()));
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(own.GetObject(static_cast<int>(i)), model[i].first) << *s << " " << i;
            EXPECT_EQ(model[i].first->Index(), static_cast<int>(i));
            EXPECT_EQ(model[i].first->ObjectID(), model[i].second);
            EXPECT_EQ(Host->Server->GetAppObjectByID(model[i].second), model[i].first);
        }
    }
    own.Clear();
    EXPECT_EQ(Recorder.Take().size(), model.size());
}

// Without a caption the name is the class name followed by the index plus one, so index 0 reads
// "TAppObject1". It is worked out on each call: moving the plain item from index 1 to 0 turns 2
// into 1, whereas an identifier would stay.
TEST_F(AppObjectsTest, TheDisplayNameIsTheCaptionOrClassNameAndPosition) {
    TAppObjects* objects = Host->Server->AppObjects();
    TAppObject* first = objects->Add();
    auto* plain = new TPlainItem(objects);
    EXPECT_EQ(first->GetDisplayName(), "TAppObject1");
    EXPECT_EQ(plain->GetDisplayName(), "TPlainItem2");
    plain->SetIndex(0);
    EXPECT_EQ(plain->GetDisplayName(), "TPlainItem1");
    first->SetCaption("Open");
    EXPECT_EQ(first->GetDisplayName(), "Open");
}

// The object owns its glyph and hands out the same bitmap each time, so callers may change it in
// place but must not delete it. SetGlyph copies the picture in, and null empties the glyph.
TEST_F(AppObjectsTest, TheGlyphIsMadeOnFirstReadAndOnlyEverCopiedIn) {
    TAppObject* o = Host->Server->AppObjects()->Add();
    TBitmap* glyph = o->GetGlyph();
    ASSERT_NE(glyph, nullptr);
    EXPECT_TRUE(glyph->Empty());
    EXPECT_TRUE(glyph->Transparent());
    // Lasts only until the next GetGlyph, which turns transparency on again, even in the bitmap
    // already handed out.
    glyph->SetTransparent(false);
    EXPECT_EQ(o->GetGlyph(), glyph) << "the same bitmap every time";
    EXPECT_TRUE(glyph->Transparent()) << "set again on every read";

    TAppObject* other = Host->Server->AppObjects()->Add();
    TBitmap image(4, 2);
    image.SetPixels(1, 1, clRed);
    other->SetGlyph(&image);
    // Changing the source after the call tells a copy from a shared bitmap: the glyph must still
    // show the red pixel.
    image.SetPixels(1, 1, clBlue);
    EXPECT_EQ(other->GetGlyph()->Pixels(1, 1), clRed) << "a copy, not the given bitmap";
    other->SetGlyph(nullptr);
    EXPECT_TRUE(other->GetGlyph()->Empty());
}

TEST_F(AppObjectsTest, ExecuteRunsTheHandlerWithTheObjectAsSender) {
    TAppObject* o = Host->Server->AppObjects()->Add();
    o->Execute(); // unassigned: nothing
    std::vector<TObject*> senders;
    o->OnExecute = [&senders](TObject* sender) { senders.push_back(sender); };
    o->Execute();
    // Exactly one sender is expected, since the first Execute found no handler and did nothing.
    EXPECT_EQ(senders, (std::vector<TObject*>{o}));
}

TEST_F(AppObjectsTest, TypedAccessFailsAsTheCollectionDoes) {
    TAppObjects* objects = Host->Server->AppObjects();
    TAppObject* first = objects->Add();
    TAppObject* second = objects->Add();
    EXPECT_EQ(objects->GetObject(1), second);
    EXPECT_EQ(objects->GetOwner(), Host->Server);
    // Two items were added, so the valid indexes are 0 and 1, and 2 is the first one past the end.
    EXPECT_THROW(objects->GetObject(2), EListError);
    EXPECT_THROW(objects->SetObject(-1, first), EListError);
    // The index is valid here, so the failure comes from the assignment itself: SetObject copies
    // one item's contents into another and does not exchange pointers.
    EXPECT_THROW(objects->SetObject(0, second), EConvertError) << "app objects define no copy";
}

} // namespace

namespace {

// Two clients whose app objects hand each other over as Component share the one
// free-notification link of their pair.
enum class TMadeBy { Code, Form };
// Which of the two clients is deleted on its own. Owner means neither: both go together when the
// root is destroyed. The enumerators index the name tables in MutualCaseName, so their order must
// match there.
enum class TGoesFirst { Left, Right, Owner };

struct TMutualCase {
    TMadeBy MadeBy;
    TGoesFirst GoesFirst;
};

// Joins both parts into names such as "CodeLeftFirst" or "FormOwnerFirst". A new enumerator needs
// its entry in the table here, or the lookup would read past the end.
std::string MutualCaseName(const ::testing::TestParamInfo<TMutualCase>& info) {
    static const char* const made[] = {"Code", "Form"};
    static const char* const first[] = {"LeftFirst", "RightFirst", "OwnerFirst"};
    return std::string(made[static_cast<int>(info.param.MadeBy)]) +
           first[static_cast<int>(info.param.GoesFirst)];
}

// Returns a root that owns two clients, "Left" and "Right", whose first items refer to each
// other's client. One variant is built by calls, the other read from a form file, and the test
// expects the same structure from both.
std::unique_ptr<TComponent> MutualPair(TMadeBy madeBy) {
    if (madeBy == TMadeBy::Form) {
        RegisterFormClasses();
        std::ifstream in(std::string(TAVIK_SOURCE_DIR) + "/tests/fixtures/core/forms_crossref/CrossRef.tfm");
        std::ostringstream text;
        text << in.rdbuf();
        return std::unique_ptr<TComponent>(ReadForm(text.str()));
    }
    auto root = std::make_unique<TComponent>(nullptr);
    auto* left = new TDynBPLClient(root.get());
    left->SetName("Left");
    auto* right = new TDynBPLClient(root.get());
    right->SetName("Right");
    // Both clients must exist before either reference can be set, which is why the items are added
    // only now.
    left->AppObjects()->Add()->SetComponent(right);
    right->AppObjects()->Add()->SetComponent(left);
    return root;
}

class MutualComponents : public ::testing::TestWithParam<TMutualCase> {};

// Uses no package host: the clients belong to a plain component. The asserts on both references
// come first because a form read without its cross references would otherwise pass the later null
// checks for the wrong reason.
TEST_P(MutualComponents, WhicheverGoesFirstTheOtherOnesReferenceToItIsCleared) {
    ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectNoRegistry());
    std::unique_ptr<TComponent> root = MutualPair(GetParam().MadeBy);
    auto* left = dynamic_cast<TDynBPLClient*>(root->FindComponent("Left"));
    auto* right = dynamic_cast<TDynBPLClient*>(root->FindComponent("Right"));
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    ASSERT_EQ(left->AppObjects()->GetObject(0)->Component(), right);
    ASSERT_EQ(right->AppObjects()->GetObject(0)->Component(), left);

    switch (GetParam().GoesFirst) {
    case TGoesFirst::Left:
        // While Left is destroyed, its own item lets go of Right. That release must not drop the
        // link the pair shares before Right has been told, or Right's item would keep a pointer to
        // the deleted client.
        delete left;
        EXPECT_EQ(right->AppObjects()->GetObject(0)->Component(), nullptr);
        break;
    case TGoesFirst::Right:
        delete right;
        EXPECT_EQ(left->AppObjects()->GetObject(0)->Component(), nullptr);
        break;
    case TGoesFirst::Owner:
        break;
    }
    // Frees whatever the switch left: one client in the first two cases, both in the Owner case,
    // where each client's end has to cope with the other's reference during the same destruction.
    root.reset();
    EXPECT_EQ(BaseInstanceCount, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MutualComponents,
                         ::testing::Values(TMutualCase{TMadeBy::Code, TGoesFirst::Left},
                                           TMutualCase{TMadeBy::Code, TGoesFirst::Right},
                                           TMutualCase{TMadeBy::Code, TGoesFirst::Owner},
                                           TMutualCase{TMadeBy::Form, TGoesFirst::Left},
                                           TMutualCase{TMadeBy::Form, TGoesFirst::Right},
                                           TMutualCase{TMadeBy::Form, TGoesFirst::Owner}),
                         MutualCaseName);

} // namespace
