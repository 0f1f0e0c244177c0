// What of a package outlives its unload: objects of its classes (and Qt meta-types it
// registered) keep it mapped and are named in the unload's error, handlers whose code lies in
// it are cleared before it is closed, and a package the dynamic loader keeps is reported with
// the reason. The host calls nothing unmapped afterwards (the sanitizer build checks it too),
// and a load of a file whose earlier load lingers is refused until it is gone. A load that
// fails after the package's code ran closes it through the same check.
#include "tests/support/CaseNames.h"
#include "tests/support/RegistryTestUtil.h"
#include <tavik/core/AppObject.h>

#include <gtest/gtest.h>

#include <QMetaType>
#include <QtGlobal>

#include <dlfcn.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

struct LeftoverCase {
    const char* Name;
    const char* Fixture;
    /// The unload's error after "Package <file> ".
    const char* Report;
    bool StaysMapped;
    /// The reason a second load is refused, after "...still in memory: "; "" when it loads.
    const char* Refusal;
};

// A host with a server and a client of its own, which a package may leave handlers on.
class LeftoverHost : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        Form = std::make_unique<TComponent>(nullptr);
        Form->SetName("HostForm");
        Host = new TDynBPLServer(Form.get());
        Host->SetName("HostServer");
        Client = new TDynBPLClient(Form.get());
        Client->SetName("HostClient");
        Client->AppObjects()->Add();
    }
    void TearDown() override {
        Form.reset();
        RegistryTest::TearDown();
    }

    std::unique_ptr<TComponent> Form;
    TDynBPLServer* Host = nullptr;
    TDynBPLClient* Client = nullptr;
};

class UnloadLeftovers : public LeftoverHost, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(UnloadLeftovers, ReportsWhatOutlivesThePackage) {
    const LeftoverCase& c = GetParam();
    const std::string file = Place(c.Fixture, std::string(c.Fixture) + ".bpl");
    const PPackageRec record = Host->LoadCustomPackage(file, "");
    const HMODULE handle = record->Handle;

    try {
        Host->UnloadCustomPackage(record);
        ADD_FAILURE() << "the unload reported nothing";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Package " + file + " " + c.Report);
    }
    EXPECT_EQ(Packages->Count(), 0) << "the record goes as after any unload";
    EXPECT_EQ(IsMapped(file), c.StaysMapped);

    // The host's own components call nothing of the package any more.
    EXPECT_FALSE(Host->OnServiceCall);
    EXPECT_FALSE(Host->OnPackageUnLoaded);
    EXPECT_FALSE(Client->OnAppObjectNotification);
    EXPECT_FALSE(Client->AppObjects()->GetObject(0)->OnExecute);
    EXPECT_EQ(Host->CallService("Any.Service", nullptr, true), 0);
    Client->AppObjects()->GetObject(0)->SetCaption("changed");

    if (*c.Refusal == '\0') {
        EXPECT_NE(Host->LoadCustomPackage(file, ""), nullptr) << "a fresh load of the file";
        EXPECT_THROW(Host->UnloadAllPackages(), EPackageError) << "it leaves its handlers again";
        return;
    }
    try {
        Host->LoadCustomPackage(file, "");
        ADD_FAILURE() << "a load while the earlier one lingers was not refused";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message,
                  "Cannot load package " + file + ": an earlier load of it is still in memory: " + c.Refusal);
    }
    EXPECT_EQ(Packages->Count(), 0);
    // Objects released, the earlier load goes and the next load maps the file afresh.
    const auto release = [](HMODULE module) {
        return reinterpret_cast<void (*)()>(::dlsym(reinterpret_cast<void*>(module), "ReleaseLeftovers"));
    };
    if (const auto releaseFirst = release(handle)) {
        releaseFirst();
        const PPackageRec again = Host->LoadCustomPackage(file, "");
        ASSERT_NE(again, nullptr);
        // The loader may give the new mapping the old one's address; a fresh mapping shows in
        // the package's own state, which starts anew.
        const auto starts =
            reinterpret_cast<int (*)()>(::dlsym(reinterpret_cast<void*>(again->Handle), "LeftoverStarts"));
        ASSERT_NE(starts, nullptr);
        EXPECT_EQ(starts(), 1) << "a fresh mapping";
        release(again->Handle)();
        Host->UnloadAllPackages();
        EXPECT_FALSE(IsMapped(file));
    }
}

const LeftoverCase LeftoverCases[] = {
    {"ObjectsOfItsClass", "leftover_component",
     "stays loaded: 2 objects of class (anonymous namespace)::TLeftoverPanel still alive", true,
     "2 objects of class (anonymous namespace)::TLeftoverPanel still alive"},
    {"HandlersOnHostComponents", "leftover_handler",
     "left code behind: its handlers were cleared on components that outlive it: OnAppObjectNotification "
     "of HostClient (TDynBPLClient), AppObjects[0].OnExecute of HostClient (TDynBPLClient), OnServiceCall "
     "of HostServer (TDynBPLServer), OnPackageUnLoaded of HostServer (TDynBPLServer)",
     false, ""},
    {"UniqueSymbols", "leftover_unique",
     "stays in memory after it was closed: unique symbols (built without -fno-gnu-unique): "
     "UniqueCounter()::count",
     true,
     "the dynamic loader kept it: unique symbols (built without -fno-gnu-unique): UniqueCounter()::count"},
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    {"QtMetaTypes", "leftover_metatype", "stays loaded: meta-type TLeftoverMetaType registered by it", true,
     "meta-type TLeftoverMetaType registered by it"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Cases, UnloadLeftovers, ::testing::ValuesIn(LeftoverCases), CaseName());

// An unload-all unloads package after package, each checked right after its own
// finalisation: the one that left code behind ends it there, without its OnPackageUnLoaded,
// and the packages before it stay loaded, as after the single unloads it is made of.
TEST_F(LeftoverHost, AnUnloadAllStopsAtThePackageThatLeftCodeBehind) {
    const std::string first = Place("registry_twoclients", "a.bpl");
    const std::string middle = Place("leftover_handler", "b.bpl");
    const std::string last = Place("registry_twoclients", "c.bpl");
    Host->LoadCustomPackage(first, "");
    Host->LoadCustomPackage(middle, "");
    std::vector<std::string> events;
    Host->OnPackageUnLoad = [&events](TObject*, PPackageRec record) {
        events.push_back("unload " + ShortName(record));
    };
    Host->OnPackageUnLoaded = [&events](TObject*, PPackageRec record) {
        events.push_back("unloaded " + ShortName(record) +
                         (IsMapped(record->FileName) ? " mapped" : " unmapped"));
    };
    Host->LoadCustomPackage(last, "");

    try {
        Host->UnloadAllPackages();
        ADD_FAILURE() << "the unload-all reported nothing";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message,
                  "Package " + middle +
                      " left code behind: its handlers were cleared on components that outlive it: "
                      "OnAppObjectNotification of HostClient (TDynBPLClient), AppObjects[0].OnExecute "
                      "of HostClient (TDynBPLClient), OnServiceCall of HostServer (TDynBPLServer)");
    }
    EXPECT_EQ(events, (std::vector<std::string>{"unload c.bpl", "unloaded c.bpl unmapped", "unload b.bpl"}));
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(ShortName(RecordAt(0)), "a.bpl");
    EXPECT_TRUE(IsMapped(first));
    EXPECT_FALSE(IsMapped(middle)) << "its handlers cleared, it is closed";
    EXPECT_FALSE(IsMapped(last));
    EXPECT_FALSE(Host->OnServiceCall);

    Host->OnPackageUnLoad = nullptr;
    Host->OnPackageUnLoaded = nullptr;
    Host->UnloadAllPackages();
    EXPECT_FALSE(IsMapped(first));
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
TEST_F(LeftoverHost, QtFindsAMetaTypeOfAPackageKeptForIt) {
    const std::string file = Place("leftover_metatype", "metatype.bpl");
    Host->LoadCustomPackage(file, "");
    EXPECT_THROW(Host->UnloadAllPackages(), EPackageError);
    // Qt's registry reads the type's interface, which would be unmapped had the package gone.
    const QMetaType type = QMetaType::fromName("TLeftoverMetaType");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type.sizeOf(), static_cast<qsizetype>(sizeof(int)));
}
#endif

struct FailedLoadCase {
    const char* Name;
    const char* Fixture;
    /// The load's error after "Cannot load package <file>: unit <unit>: ".
    const char* Error;
    /// What the check found, after "; Package <file> ".
    const char* Report;
    bool StaysMapped;
};

class FailedLoadLeftovers : public LeftoverHost, public ::testing::WithParamInterface<FailedLoadCase> {};

// A start-up that fails after it left something behind: the failed load closes the package
// through the check an unload makes, so that nothing calls its unmapped code and nothing of
// its classes outlives its mapping.
TEST_P(FailedLoadLeftovers, CloseThroughTheUnloadCheck) {
    const FailedLoadCase& c = GetParam();
    const std::string file = Place(c.Fixture, std::string(c.Fixture) + ".bpl");
    try {
        Host->LoadCustomPackage(file, "");
        ADD_FAILURE() << "the load did not fail";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message,
                  "Cannot load package " + file + ": " + c.Error + "; Package " + file + " " + c.Report);
    }
    EXPECT_EQ(Packages->Count(), 0);
    EXPECT_EQ(IsMapped(file), c.StaysMapped);
    EXPECT_FALSE(Host->OnServiceCall);
    EXPECT_EQ(Host->CallService("Any.Service", nullptr, true), 0);

    // The next unload's check walks the same components again.
    const PPackageRec other = Host->LoadCustomPackage(Place("leftover_handler", "other.bpl"), "");
    EXPECT_THROW(Host->UnloadCustomPackage(other), EPackageError) << "it leaves its own handlers";

    if (!c.StaysMapped)
        return;
    // Its object released, the kept mapping goes and the next load runs the package afresh.
    const auto release = [&file] {
        void* kept = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(kept, nullptr);
        const auto releaseLeftovers = reinterpret_cast<void (*)()>(::dlsym(kept, "ReleaseLeftovers"));
        ASSERT_NE(releaseLeftovers, nullptr);
        releaseLeftovers();
        ::dlclose(kept);
    };
    release();
    try {
        Host->LoadCustomPackage(file, "");
        ADD_FAILURE() << "the load did not fail";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message.find("Cannot load package " + file + ": " + c.Error), 0u) << e.Message;
    }
    release();
}

const FailedLoadCase FailedLoadCases[] = {
    {"HandlerOnAHostComponent", "leftover_failedhandler",
     "unit LeftoverFailedHandler: leftover_failedhandler refuses to start",
     "left code behind: its handlers were cleared on components that outlive it: OnServiceCall of HostServer "
     "(TDynBPLServer)",
     false},
    {"ObjectOfItsClass", "leftover_failedobject",
     "unit LeftoverFailedObject: leftover_failedobject refuses to start",
     "stays loaded: 1 object of class (anonymous namespace)::TFailedPanel still alive", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FailedLoadLeftovers, ::testing::ValuesIn(FailedLoadCases), CaseName());

} // namespace
