// Module objects of units (TAVIK_MODULE) in real packages: made in the order of the unit
// table and destroyed in reverse with what they own, their app objects made in one expression
// and registered once the module is built, glyphs from the package's bitmap records, and a
// module whose constructor raises failing the load as a unit's start-up error does.
#include "tests/fixtures/core/registry_probe/RegistryProbe.h"
#include "tests/support/ServicesTestUtil.h"
#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Tavik;
using TavikTest::ServicesHost;

namespace {

using Lines = std::vector<std::string>;

class ModuleUnits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(TavikTest::ExpectCleanRegistry());
        RegistryProbe::Take();
        Host = std::make_unique<ServicesHost>();
        Host->Server->OnAppObjectNotification = [this](TObject*, TAppObject* object,
                                                       TAppObjectNotification n) {
            if (n == noRegister)
                Registered.push_back(object->Caption());
        };
    }
    void TearDown() override { Host.reset(); }

    std::unique_ptr<ServicesHost> Host;
    Lines Registered;
};

TEST_F(ModuleUnits, AreMadeInUnitOrderAndGoInReverseWithWhatTheyOwn) {
    const std::string file = TavikTest::ServicesFixture("api_modules");
    Host->Server->LoadCustomPackage(file, "Modules");
    EXPECT_EQ(RegistryProbe::Take(), (Lines{"Notes made", "Sales made", "Plain made"}));
    // Every module's app objects are registered once it is built: in code, from the form, on
    // a plain owner alike.
    EXPECT_EQ(Registered, (Lines{"&Add a note", "&Notes", "&Report", "Plain view"}));
    for (const char* name : {"Notes", "Sales", "Plain"})
        EXPECT_NE(ServicesHost::Client(name), nullptr) << name;

    Host->Server->UnloadCustomPackage(file);
    EXPECT_EQ(RegistryProbe::Take(), (Lines{"Plain gone", "Sales gone", "Notes gone"}));
    EXPECT_EQ(Tavik::BaseInstanceCount, 1) << "only the server is left";
}

TEST_F(ModuleUnits, AppObjectsMadeInOneExpressionCarryWhatTheyWereGiven) {
    Host->Server->LoadCustomPackage(TavikTest::ServicesFixture("api_modules"), "Modules");
    TAppObjects& objects = *ServicesHost::Client("Notes")->AppObjects();
    ASSERT_EQ(objects.Count(), 2);
    TAppObject& add = *objects.GetObject(0);
    EXPECT_TRUE(add.Registered());
    EXPECT_EQ(add.ObjectType(), otCommand);
    EXPECT_EQ(add.MenuPath(), "Notes");
    EXPECT_TRUE(add.Enabled());
    EXPECT_EQ(add.ImageIndex(), -1);
    EXPECT_EQ(add.ObjectID(), "api_modules_Notes_Obj0");

    // The glyphs come from the package's bitmap records: a bitmap file and one without its
    // file header; each is what the file read directly gives.
    TBitmap file;
    file.LoadFromFile(TAVIK_SOURCE_DIR "/tavik/dialog/glyphs/Add.bmp");
    EXPECT_TRUE(add.GetGlyph()->Equals(file));
    TAppObject& menu = *objects.GetObject(1);
    EXPECT_EQ(menu.ObjectType(), otMenu);
    EXPECT_FALSE(menu.Enabled());
    EXPECT_EQ(menu.GetGlyph()->Width(), 24);
    EXPECT_EQ(menu.GetGlyph()->Height(), 24);
    EXPECT_EQ(menu.GetGlyph()->Pixels(0, 0), clFuchsia);

    // The command's handler and the module's service share the module's state.
    TStringList args;
    add.Execute();
    add.Execute();
    EXPECT_EQ(ServicesHost::Client("Plain")->CallService("Notes.Count", &args, false), 1);
    EXPECT_EQ(args.Values("Result"), "2");

    // The form-based module binds its form's entry and handler alike.
    TAppObject& report = *ServicesHost::Client("Sales")->AppObjects()->GetObject(0);
    report.Execute();
    EXPECT_EQ(ServicesHost::Client("Plain")->CallService("Sales.Total", &args, false), 1);
    EXPECT_EQ(args.Values("Result"), "1");
    EXPECT_EQ(ServicesHost::Client("Sales")->Services().Count(), 1);
}

TEST_F(ModuleUnits, AModuleThatRaisesFailsTheLoadCleanly) {
    const std::string file = TavikTest::ServicesFixture("api_modulethrows");
    try {
        Host->Server->LoadCustomPackage(file, "Modules");
        ADD_FAILURE() << "the load succeeded";
    } catch (const EPackageError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot load package " + file + ": unit Second: module 2 refuses to start");
    }
    // The second module's client goes with its half-made module, the first module is
    // destroyed by its unit's finalisation, the third is never made.
    EXPECT_EQ(RegistryProbe::Take(), (Lines{"module 1 made", "module 2 made", "module 1 gone"}));
    EXPECT_EQ(Tavik::Packages->Count(), 0);
    EXPECT_EQ(Tavik::BaseInstanceCount, 1);

    // Nothing of the failed load stays behind: the package loads and fails the same way again.
    EXPECT_THROW(Host->Server->LoadCustomPackage(file, "Modules"), EPackageError);
    EXPECT_EQ(RegistryProbe::Take(), (Lines{"module 1 made", "module 2 made", "module 1 gone"}));
}

} // namespace
