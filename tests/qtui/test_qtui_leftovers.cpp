// A widget of a package's class that the package handed to the host and left alive keeps
// the package mapped: its vtable lies in the package. Once it is gone, the file loads afresh.
// A running timer the package left on a host component keeps ticking in the host's event
// loop: its handler is cleared and the timer stopped before the package is closed.
#include "support/OffscreenQtApplication.h"
#include "tests/support/RegistryTestUtil.h"
#include <tavik/qtui/Timer.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

using namespace Tavik;
using namespace TavikTest;

namespace {

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("qtui-leftovers"));

using QtUiLeftovers = RegistryTest;

TEST_F(QtUiLeftovers, AWidgetOfItsClassKeepsThePackageMapped) {
    auto server = MakeServer();
    const std::string file = Place("leftover_widget", "leftover_widget.bpl");
    const HMODULE handle = server->LoadCustomPackage(file, "")->Handle;

    try {
        server->UnloadAllPackages();
        ADD_FAILURE() << "the unload reported nothing";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message,
                  "Package " + file +
                      " stays loaded: 1 object of class (anonymous namespace)::LeftoverPanel still alive");
    }
    EXPECT_TRUE(IsMapped(file));
    EXPECT_THROW(server->LoadCustomPackage(file, ""), EPackageError);

    reinterpret_cast<void (*)()>(::dlsym(reinterpret_cast<void*>(handle), "ReleaseLeftovers"))();
    const HMODULE again = server->LoadCustomPackage(file, "")->Handle;
    reinterpret_cast<void (*)()>(::dlsym(reinterpret_cast<void*>(again), "ReleaseLeftovers"))();
    server->UnloadAllPackages();
    EXPECT_FALSE(IsMapped(file));
}

TEST_F(QtUiLeftovers, ARunningTimerOnAHostComponentIsStoppedAtTheUnload) {
    auto form = std::make_unique<TComponent>(nullptr);
    form->SetName("HostForm");
    auto* server = new TDynBPLServer(form.get());
    const std::string file = Place("leftover_timer", "leftover_timer.bpl");
    server->LoadCustomPackage(file, "");
    auto* timer = dynamic_cast<TTimer*>(form->FindComponent("PackageTimer"));
    ASSERT_NE(timer, nullptr) << "the package leaves its timer on the server's owner";
    ASSERT_TRUE(timer->Active());

    // The package's handler counts its ticks in the timer's Tag.
    const QDeadlineTimer deadline(10000);
    while (timer->Tag() == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GT(timer->Tag(), 0) << "the timer never fired while the package was loaded";

    try {
        server->UnloadAllPackages();
        ADD_FAILURE() << "the unload reported nothing";
    } catch (const EPackageError& e) {
        // The package's own timer went with its owner in the finalisation: it is not named.
        EXPECT_EQ(e.Message,
                  "Package " + file +
                      " left code behind: its handlers were cleared on components that outlive it: "
                      "OnTimer of PackageTimer (TTimer)");
    }
    EXPECT_FALSE(IsMapped(file));
    EXPECT_FALSE(timer->OnTimer);
    EXPECT_FALSE(timer->Enabled());
    EXPECT_FALSE(timer->Active());

    // Several intervals of the event loop: no tick reaches the unmapped package.
    const std::intptr_t ticks = timer->Tag();
    QEventLoop loop;
    QTimer::singleShot(10 * timer->Interval(), &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(timer->Tag(), ticks);
    EXPECT_FALSE(timer->Active());
    form.reset();
}

} // namespace
