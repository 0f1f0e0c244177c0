/*
 * Checks the life cycle of TComponent: who destroys whom, in which order, who is told, and when
 * the destroying mark is set. Probe components write what they see into a Log, and the tests
 * compare its lines exactly, so the order of events is part of each expectation. The Log has to
 * outlive its probes, because their destructors still write to it. Some tests clear it after
 * building their components, to leave out the lines that insertion produced.
 */
#include "tests/support/CaseNames.h"
#include <tavik/platform/containers/Classes.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using TavikTest::PrintTo;

// Records what a component saw of itself and of others while it went.
struct Log {
    std::vector<std::string> Lines;
};

class Probe : public TComponent {
public:
    // The base constructor joins the owner before SetName runs, so the owner is told of a
    // component that has no name yet.
    Probe(TComponent* owner, const std::string& name, Log* log) : TComponent(owner), FLog(log) {
        SetName(name);
    }
    // Runs before the destructor of TComponent, so it sees the mark only if that was set before
    // destruction reached any destructor.
    ~Probe() override {
        FLog->Lines.push_back(Name() + (IsDestroying() ? " destroying" : " NOT destroying"));
    }
    // Logs receiver, sign and subject, such as "root -a", after the base class has done its own
    // work.
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        FLog->Lines.push_back(Name() + (operation == opInsert ? " +" : " -") + component->Name());
    }

private:
    Log* FLog;
};

struct DestroyWay {
    const char* Name;
    // Takes the concrete type, so that each way can choose the static type through which it
    // deletes.
    std::function<void(Probe* root)> Destroy;
};

class DestroyingState : public ::testing::TestWithParam<DestroyWay> {};

TEST_P(DestroyingState, IsSetBeforeAnyDerivedDestructorRuns) {
    Log log;
    auto* root = new Probe(nullptr, "root", &log);
    new Probe(root, "child", &log);
    log.Lines.clear();
    GetParam().Destroy(root);
    // The child goes inside the root's destruction: both already marked, the root first.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"root destroying", "child destroying"}));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DestroyingState,
    ::testing::Values(DestroyWay{"Delete", [](Probe* p) { delete p; }},
                      DestroyWay{"DeleteThroughBase", [](Probe* p) { delete static_cast<TComponent*>(p); }},
                      DestroyWay{"DeleteThroughObject", [](Probe* p) { delete static_cast<TObject*>(p); }},
                      DestroyWay{"UniquePtr", [](Probe* p) { std::unique_ptr<TComponent> owned(p); }},
                      DestroyWay{"ByOwner",
                                 [](Probe* p) {
                                     // The holder is a plain TComponent and logs nothing.
                                     // Inserting the probe hands over ownership, so deleting the
                                     // holder destroys it.
                                     auto* holder = new TComponent(nullptr);
                                     holder->InsertComponent(p);
                                     delete holder;
                                 }}),
    TavikTest::CaseName());

TEST(Component, DeletingThroughTObjectMarksTheComponent) {
    // A component deleted through a pointer to a class above TComponent is still
    // marked before its destructors run.
    Log log;
    TObject* object = new Probe(nullptr, "p", &log);
    delete object;
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"p destroying"}));
}

TEST(Component, OwnerIsToldOfComponentsComingAndGoing) {
    Log log;
    auto root = std::make_unique<Probe>(nullptr, "root", &log);
    auto* a = new Probe(root.get(), "a", &log);
    new Probe(root.get(), "b", &log);
    delete a;
    // Both insertions read "root +" with an empty name, as the names are set later. On removal the
    // name is still there, and the owner hears of it after the component's own destructor has run.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"root +", "root +", "a destroying", "root -a"}));
    ASSERT_EQ(root->ComponentCount(), 1);
    EXPECT_EQ(root->Components(0)->Name(), "b");
}

TEST(Component, OwnerDestroysItsComponentsLastFirst) {
    Log log;
    auto* root = new Probe(nullptr, "root", &log);
    new Probe(root, "a", &log);
    new Probe(root, "b", &log);
    log.Lines.clear();
    delete root;
    // The owner lets go of each before destroying it, so it is not told.
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"root destroying", "b destroying", "a destroying"}));
}

// The link is symmetric: asking twice, or from the other side, adds nothing to it.
TEST(Component, FreeNotificationIsOneLinkPerPairAndTellsBothSides) {
    Log log;
    auto* watcher = new Probe(nullptr, "watcher", &log);
    auto* watched = new Probe(nullptr, "watched", &log);
    watched->FreeNotification(watcher);
    watched->FreeNotification(watcher);
    watcher->FreeNotification(watched);
    EXPECT_TRUE(watcher->HasFreeNotification(watched));
    // One removal undoes all three calls: links are not counted.
    watched->RemoveFreeNotification(watcher);
    EXPECT_FALSE(watcher->HasFreeNotification(watched));
    delete watched;
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"watched destroying"}));

    log.Lines.clear();
    auto* other = new Probe(nullptr, "other", &log);
    // Only one side asks here, and the other one is deleted, so the notice has to travel against
    // the direction of the call.
    other->FreeNotification(watcher);
    delete watcher; // either side's destruction tells the other
    EXPECT_EQ(log.Lines, (std::vector<std::string>{"watcher destroying", "other -watcher"}));
    EXPECT_FALSE(other->HasFreeNotification(watcher));
    delete other;
}

TEST(Component, DesignStateComesFromTheOwner) {
    TComponent root(nullptr);
    root.SetDesigning(true);
    auto* child = new TComponent(&root);
    auto* grandchild = new TComponent(child);
    EXPECT_TRUE(child->IsDesigning());
    EXPECT_TRUE(grandchild->IsDesigning());
    TComponent plain(nullptr);
    EXPECT_FALSE(plain.IsDesigning());
    // The child has no name either, yet an empty name does not find it.
    EXPECT_EQ(root.FindComponent(""), nullptr);
}

class Throwing : public TComponent {
public:
    // The base part is complete and already inserted when this throws. C++ then runs the base
    // destructor, which has to take the component out of its owner again.
    explicit Throwing(TComponent* owner) : TComponent(owner) { throw Exception("refused"); }
};

TEST(Component, ConstructorThatThrowsLeavesTheOwnerClean) {
    TComponent root(nullptr);
    EXPECT_THROW(new Throwing(&root), Exception);
    // An entry left behind would be destroyed a second time together with the root.
    EXPECT_EQ(root.ComponentCount(), 0);
}

TEST(Component, ClassNameHasNoNamespace) {
    TComponent c(nullptr);
    EXPECT_EQ(c.ClassName(), "TComponent");
    TStringList list;
    EXPECT_EQ(list.ClassName(), "TStringList");
}

} // namespace
