// A widget of a package's class that the package handed to the host and left alive keeps
// the package mapped: its vtable lies in the package. Once it is gone, the file loads afresh.
#include "support/OffscreenQtApplication.h"
#include "tests/support/RegistryTestUtil.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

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

} // namespace
