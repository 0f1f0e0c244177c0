// The window of a host that shows a package that loads on first use: its declared command is
// a menu entry before the package is mapped, and the package's own command takes the entry
// over in place when a trigger loads it.
#include "support/OffscreenQtApplication.h"
#include "tests/support/RegistryTestUtil.h"
#include <tavik/core/AppObject.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/qtui/AppObjectUi.h>
#include <tavik/server/BPLServer_i.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

[[maybe_unused]] ::testing::Environment* const Environment =
    ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("qtui-ondemand"));

using OnDemand = RegistryTest;

TDeclaredClient DeclaredClient(const std::string& letter) {
    TDeclaredClient client;
    client.Name = "Demand" + letter;
    client.Services = {"Demand" + letter + ".Count"};
    for (int i = 0; i < 2; ++i)
        client.AppObjects.push_back({"TAppObject",
                                     i,
                                     {{"ObjectType", "otCommand"},
                                      {"Caption", letter + (i == 0 ? " Count" : " Reset")},
                                      {"MenuPath", "Tools"}}});
    return client;
}

// The actions of the menu "Tools", in order.
std::vector<QAction*> ToolsActions(QMainWindow& window) {
    std::vector<QAction*> actions;
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() != nullptr && top->text() == "Tools")
            for (QAction* action : top->menu()->actions())
                actions.push_back(action);
    return actions;
}

TEST_F(OnDemand, TheRealCommandTakesOverTheDeclaredMenuEntryInPlace) {
    auto server = MakeServer();
    std::vector<std::string> executed;
    server->OnService("Host.Executed", [&](TStringList& args) { executed.push_back(args.Values("Object")); });
    const std::string plain = Place("ondemand_b", "b.bpl");
    const std::string file = Place("ondemand_a", "a.bpl");
    QMainWindow window;
    TAppObjectUi ui(&window, server.get());
    Detail::TServerAccess::DeclarePackage(
        *server, {"a.bpl", file, "Packages", 0, "On demand A", {{DeclaredClient("A")}}});
    server->LoadCustomPackage(plain, "Packages");
    const std::vector<QAction*> before = ToolsActions(window);
    ASSERT_EQ(before.size(), 4U);
    ASSERT_EQ(before[0]->objectName().toStdString(), "a_DemandA_Obj0");
    EXPECT_EQ(before[0]->text().toStdString(), "A Count");
    EXPECT_FALSE(IsMapped(file));

    before[0]->trigger();
    EXPECT_TRUE(IsMapped(file));
    EXPECT_EQ(executed, std::vector<std::string>{"A Count"});
    // The same actions in the same places: nothing was removed and added.
    EXPECT_EQ(ToolsActions(window), before);
    // The entry runs the real object now.
    before[0]->trigger();
    EXPECT_EQ(executed, (std::vector<std::string>{"A Count", "A Count"}));
    ASSERT_EQ(Packages->Count(), 2);
    EXPECT_EQ(RecordAt(0)->FileName, file);
    server->UnloadAllPackages();
}

} // namespace
