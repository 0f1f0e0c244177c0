// The timer component in the offscreen event loop: it ticks while it runs, with itself as
// the sender, and stays silent while it is disabled, has no interval or is designed; a
// handler's error goes to the error report and the timer goes on.
#include "support/DialogRecorder.h"
#include "support/OffscreenQtApplication.h"
#include "tests/support/CaseNames.h"
#include <tavik/platform/base/SysUtils.h>
#include <tavik/qtui/Timer.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using TavikTest::PrintTo;

// GoogleTest takes ownership of the registered environment and deletes it, so nothing here may.
// Being a namespace-scope initialiser, the registration happens before the tests run.
[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("qtui-timer"));

constexpr int IntervalMs = 5;

// Runs the event loop for `ms` milliseconds.
void RunFor(int ms) {
    // A local loop whose only exit is the single shot, so the wait lasts the full time whatever
    // else happens in it. The shot is armed before `exec`, which does not return until `quit`.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until `done` holds, for at most ten seconds; returns whether it held.
bool RunUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    // `done` is checked only between passes, and one pass may deliver several events, so a count
    // that keeps growing can step over an exact value.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition met in the last pass before the deadline still counts as
    // held.
    return done();
}

TEST(QtUiTimer, TicksWithItselfAsSenderUntilItIsDisabled) {
    TTimer timer(nullptr);
    EXPECT_EQ(timer.Interval(), 1000);
    EXPECT_TRUE(timer.Enabled());
    timer.SetInterval(IntervalMs);
    std::vector<TObject*> senders;
    timer.OnTimer = [&](TObject* sender) {
        senders.push_back(sender);
        // Disabling from inside the handler freezes the count at 2, which lets the wait below test
        // for equality.
        if (senders.size() == 2)
            timer.SetEnabled(false);
    };
    ASSERT_TRUE(RunUntil([&] { return senders.size() == 2; }));
    EXPECT_EQ(senders, (std::vector<TObject*>{&timer, &timer}));
    EXPECT_FALSE(timer.Active());

    // Ten intervals, 50 ms, give a tick that is still pending time to show up.
    RunFor(10 * IntervalMs);
    EXPECT_EQ(senders.size(), 2u) << "a disabled timer ticked";
    // The handler is still attached, but the next tick makes the count 3, not 2, so it does not
    // disable the timer again.
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Active());
    ASSERT_TRUE(RunUntil([&] { return senders.size() == 3; })) << "enabled again, it ticks again";
}

struct SilentCase {
    const char* Name;
    /// Makes the timer, owned by `owner`.
    TTimer* (*Make)(TComponent& owner);
};

class QtUiSilentTimer : public ::testing::TestWithParam<SilentCase> {};

TEST_P(QtUiSilentTimer, NeverTicks) {
    TComponent owner(nullptr);
    TTimer* timer = GetParam().Make(owner);
    int ticks = 0;
    timer->OnTimer = [&ticks](TObject*) { ++ticks; };
    // Checked before the loop runs, so a timer that started shows up here even if its ticks were
    // to get lost.
    EXPECT_FALSE(timer->Active());
    RunFor(10 * IntervalMs);
    EXPECT_EQ(ticks, 0);
}

const SilentCase SilentCases[] = {
    {"Disabled",
     [](TComponent& owner) {
         auto* timer = new TTimer(&owner);
         timer->SetInterval(IntervalMs);
         timer->SetEnabled(false);
         return timer;
     }},
    {"NoInterval",
     [](TComponent& owner) {
         auto* timer = new TTimer(&owner);
         // Zero is accepted, unlike a negative value, and leaves the timer without ticks although
         // nothing disabled it.
         timer->SetInterval(0);
         return timer;
     }},
    {"InADesigner",
     [](TComponent& owner) {
         // The owner is put in design mode first, so the timer is created under an owner that is
         // already designing.
         owner.SetDesigning(true);
         auto* timer = new TTimer(&owner);
         timer->SetInterval(IntervalMs);
         return timer;
     }},
    {"WhileItIsRead",
     [](TComponent& owner) {
         auto* timer = new TTimer(&owner);
         // No `Loaded` follows, so the timer stays in the loading state for the whole test.
         timer->BeginLoading();
         timer->SetInterval(IntervalMs);
         return timer;
     }},
};

INSTANTIATE_TEST_SUITE_P(Cases, QtUiSilentTimer, ::testing::ValuesIn(SilentCases), TavikTest::CaseName());

TEST(QtUiTimer, StartsOnceItsFormIsRead) {
    TTimer timer(nullptr);
    timer.BeginLoading();
    // Set between `BeginLoading` and `Loaded`, the interval starts nothing yet; `Loaded` does.
    timer.SetInterval(IntervalMs);
    EXPECT_FALSE(timer.Active());
    timer.Loaded();
    EXPECT_TRUE(timer.Active());
}

TEST(QtUiTimer, RefusesANegativeInterval) {
    TTimer timer(nullptr);
    timer.SetName("Clock");
    timer.SetInterval(IntervalMs);
    try {
        timer.SetInterval(-1);
        ADD_FAILURE() << "a negative interval was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message,
                  "Cannot set the interval of timer Clock to -1 ms: an interval is 0 or more milliseconds");
    }
    // The refusal leaves the earlier state whole: still 5 ms and still running.
    EXPECT_EQ(timer.Interval(), IntervalMs);
    EXPECT_TRUE(timer.Active());
}

TEST(QtUiTimer, AHandlersErrorIsReportedAndTheTimerGoesOn) {
    TavikTest::DialogRecorder dialogs;
    TTimer timer(nullptr);
    timer.SetInterval(IntervalMs);
    int ticks = 0;
    timer.OnTimer = [&ticks](TObject*) {
        // The count goes up before the throw, so call 1 raises and call 2 returns normally;
        // reaching 2 proves the timer outlived the error.
        if (++ticks == 1)
            throw std::runtime_error("the clock broke");
    };
    // At least 2, because the timer keeps running and may tick again before the count is checked.
    ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }));
    EXPECT_EQ(dialogs.Texts("ShowException"), std::vector<std::string>{"the clock broke"});
}

} // namespace
