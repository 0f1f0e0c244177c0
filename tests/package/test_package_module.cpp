// The Tavik library as a package: its unit table, its entry points, loading it, and the
// Register procedures a development environment calls.

#include "tests/support/CaseNames.h"
#include <tavik/core/BPLBase.h>
#include <tavik/core/BPLClientProps.h>
#include <tavik/platform/packagefiles/PackageUnits.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/palette/Palette.h>
#include <tavik/server/BPLServerProps.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using TavikTest::PrintTo;

const std::string Library = TAVIK_LIBRARY_FILE;
const std::vector<std::string> UnitOrder = {"BPLClient", "BPLBase", "BPLServer", "BPLForm"};

// Nothing of the framework exists: no server, no registry lists, no allocated app group.
void ExpectNoFrameworkState() {
    EXPECT_EQ(Server, nullptr);
    EXPECT_EQ(Packages, nullptr);
    EXPECT_EQ(AppGroups, nullptr);
    EXPECT_EQ(CurrentAppGroup, -1);
    EXPECT_EQ(BaseInstanceCount, 0);
    EXPECT_EQ(ServerInstanceCount, 0);
}

class TavikPackage : public ::testing::Test {
protected:
    void SetUp() override { ClearPalette(); }
    void TearDown() override {
        ClearPalette();
        if (Handle != 0)
            UnloadPackage(Handle);
    }
    HMODULE Load() {
        Handle = LoadPackage(Library);
        return Handle;
    }
    template <class F> F* Symbol(const char* name) {
        return reinterpret_cast<F*>(::dlsym(reinterpret_cast<void*>(Handle), name));
    }

    HMODULE Handle = 0;
};

TEST_F(TavikPackage, ItsRecordsDescribeThePackage) {
    const TPackageInfo info = ReadPackageInfo(Library);
    EXPECT_EQ(info.Units, UnitOrder);
    EXPECT_EQ(info.Description, "Tavik plug-in framework");
    EXPECT_EQ(GetPackageDescription(Library), "Tavik plug-in framework");
    EXPECT_EQ(info.InterfaceVersion, LibraryInterfaceVersion());
    EXPECT_EQ(ReadPackageResource(Library, "VERSION"), "FileVersion=1.0.0.0\nProductVersion=1.0.0.0\n");
}

TEST_F(TavikPackage, LoadingItInitialisesNoFrameworkState) {
    ExpectNoFrameworkState();
    Load();
    ExpectNoFrameworkState();
    // A host never calls Register: loading puts nothing on the palette.
    EXPECT_TRUE(PalettePages().empty());
    EXPECT_EQ(GetClass("TDynBPLServer"), nullptr);

    UnloadPackage(Handle);
    Handle = 0;
    ExpectNoFrameworkState();
}

TEST_F(TavikPackage, ItIsTheLibraryTheHostIsBoundTo) {
    Load();
    void* bound = ::dlopen(Library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(reinterpret_cast<HMODULE>(bound), Handle);
    ::dlclose(bound);
    // So the registry it holds is the host's: a server made now is the one Server.
    std::unique_ptr<TDynBPLServer> server(new TDynBPLServer(nullptr));
    EXPECT_EQ(Server, server.get());
}

// The open descriptors of the process.
std::size_t OpenDescriptors() {
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(fds), end(fds)));
}

struct LaterLoadCase {
    const char* Name;
    std::string File;
    /// How often it is loaded, and how many of those loads stay while the other package loads.
    int Loads;
    int Kept;
};

// Asked for a file that it has mapped already, the dynamic loader gives the object the name
// that the package was opened under, for as long as the object stays. Loads after such a
// load, which get the same descriptor numbers, map their own files; loading the same file
// again and again holds no further descriptor.
class LaterLoads : public ::testing::TestWithParam<LaterLoadCase> {};

TEST_P(LaterLoads, MapTheirOwnFiles) {
    const LaterLoadCase& c = GetParam();
    const std::string other = std::string(TAVIK_FIXTURE_DIR) + "/package_greeter.bpl";
    std::size_t held = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<HMODULE> handles;
        for (int i = 0; i < c.Loads; ++i)
            handles.push_back(LoadPackage(c.File));
        for (int i = c.Kept; i < c.Loads; ++i)
            UnloadPackage(handles[static_cast<std::size_t>(i)]);
        const HMODULE handle = LoadPackage(other);
        EXPECT_NE(::dlsym(reinterpret_cast<void*>(handle), "GetPackageInfoTable"), nullptr);
        UnloadPackage(handle);
        for (int i = 0; i < c.Kept; ++i)
            UnloadPackage(handles[static_cast<std::size_t>(i)]);
        if (round == 0)
            held = OpenDescriptors();
    }
    EXPECT_EQ(OpenDescriptors(), held);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterLoads,
    ::testing::Values(LaterLoadCase{"AfterTheLibraryItself", Library, 1, 0},
                      LaterLoadCase{"WhileAPackageLoadedTwiceIsLoaded",
                                    std::string(TAVIK_FIXTURE_DIR) + "/platform_two_units.bpl", 2, 1}),
    TavikTest::CaseName());

TEST_F(TavikPackage, ItsEntryPointsRunTheUnitTableThatDoesNoWork) {
    Load();
    auto* getTable = Symbol<const TPackageInfoTable*()>("GetPackageInfoTable");
    auto* initialize = Symbol<void()>("Initialize");
    auto* finalize = Symbol<void()>("Finalize");
    ASSERT_NE(getTable, nullptr);
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(finalize, nullptr);

    const TPackageInfoTable* table = getTable();
    EXPECT_EQ(table->InterfaceVersion, LibraryInterfaceVersion());
    ASSERT_EQ(table->UnitCount, UnitOrder.size());
    for (std::uint32_t i = 0; i < table->UnitCount; ++i) {
        SCOPED_TRACE(UnitOrder[i]);
        EXPECT_EQ(table->Units[i]->Name, UnitOrder[i]);
        EXPECT_EQ(table->Units[i]->Initialization, nullptr);
        EXPECT_EQ(table->Units[i]->Finalization, nullptr);
    }
    // Running the entry points again, as a second loader would, changes nothing either.
    finalize();
    initialize();
    ExpectNoFrameworkState();
}

struct RegisterCase {
    const char* Procedure;
    std::vector<std::string> ZetAfter; // the classes on "zet" once it has run
};

class TavikRegister : public TavikPackage {};

TEST_F(TavikRegister, EachProcedurePutsItsOneClassOnZet) {
    Load();
    const RegisterCase cases[] = {
        {"BPLClient_Register", {"TDynBPLClient"}},
        {"BPLServer_Register", {"TDynBPLClient", "TDynBPLServer"}},
        // Installing again adds nothing.
        {"BPLClient_Register", {"TDynBPLClient", "TDynBPLServer"}},
        {"BPLServer_Register", {"TDynBPLClient", "TDynBPLServer"}},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(c.Procedure);
        auto* procedure = Symbol<void()>(c.Procedure);
        ASSERT_NE(procedure, nullptr);
        procedure();
        const std::vector<TPalettePage> pages = PalettePages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].Name, "zet");
        std::vector<std::string> names;
        for (const TPaletteEntry& e : pages[0].Entries) {
            names.push_back(e.Class->ClassName());
            // The image is looked up in the file that defines the class: this library.
            EXPECT_TRUE(std::filesystem::equivalent(e.ModuleFileName, Library)) << e.ModuleFileName;
        }
        EXPECT_EQ(names, c.ZetAfter);
    }
    EXPECT_EQ(&FindClass("TDynBPLClient"), &ClassInfoOf<TDynBPLClient>());
    EXPECT_EQ(&FindClass("TDynBPLServer"), &ClassInfoOf<TDynBPLServer>());
    // The base class and the dialog are not placed on forms.
    for (const char* name : {"TDynBPLBase", "TDynBPLForm", "TAppObject"})
        EXPECT_EQ(GetClass(name), nullptr) << name;
    EXPECT_EQ(ClassInfoOf<TDynBPLClient>().ImageResourceName(), "TDYNBPLCLIENT");
    EXPECT_EQ(ClassInfoOf<TDynBPLServer>().ImageResourceName(), "TDYNBPLSERVER");
}

TEST_F(TavikRegister, PlacedComponentsAreInDesignStateAndStayOutOfTheRegistry) {
    BPLClient_Register();
    BPLServer_Register();
    std::unique_ptr<TComponent> form(new TComponent(nullptr));
    form->SetDesigning(true);
    for (const TPaletteEntry& entry : FindPalettePage("zet")->Entries) {
        SCOPED_TRACE(entry.Class->ClassName());
        TComponent* component = entry.Class->Create(form.get());
        EXPECT_EQ(component->Owner(), form.get());
        EXPECT_TRUE(component->IsDesigning());
        EXPECT_EQ(component->ClassName(), entry.Class->ClassName());
        EXPECT_EQ(GetClassInfo(component), entry.Class);
        auto* base = dynamic_cast<TDynBPLBase*>(component);
        ASSERT_NE(base, nullptr);
        EXPECT_TRUE(base->Designing());
        // A design-state component neither creates the registry nor joins it.
        EXPECT_EQ(Packages, nullptr);
        EXPECT_EQ(base->ClientID(), 0);
    }
    form.reset();
    EXPECT_EQ(BaseInstanceCount, 0);
    EXPECT_EQ(Server, nullptr);
}

} // namespace
