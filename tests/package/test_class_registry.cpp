// The class registry and the palette: classes by name, RegisterComponents, and the classes
// of a plug-in package, which leave both when the package is closed.

#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"
#include <tavik/core/BPLBaseProps.h>
#include <tavik/core/BPLClientProps.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/palette/Palette.h>
#include <tavik/platform/typeinfo/TypInfo.h>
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

// A class of the test's own, with a table of its own that inherits and redeclares.
class TPlain : public TComponent {
public:
    using TComponent::TComponent;
    const std::string& Note() const { return FNote; }
    void SetNote(const std::string& v) { FNote = v; }

private:
    // Tests reach this through the Note and SetNote member pointers that they put into a table, so
    // a SetPropValue by name ends up here.
    std::string FNote;
};

// A client subclass that has no table: it shows the client's.
class TOwnClient : public TDynBPLClient {
public:
    using TDynBPLClient::TDynBPLClient;
};

// Reduces a property list to its names and keeps the order, so one comparison covers both content
// and order. The pointers are followed unchecked and must not be null.
std::vector<std::string> Names(const std::vector<const TPropInfo*>& props) {
    std::vector<std::string> out;
    for (const TPropInfo* p : props)
        out.push_back(p->Name);
    return out;
}

// Flattens the palette into one string per page, the page name and a colon followed by the class
// names in entry order. A page "zet" holding two classes reads "zet: TDynBPLClient TDynBPLServer",
// so a single comparison checks page order, entry order and duplicates.
std::vector<std::string> PaletteText() {
    std::vector<std::string> out;
    for (const TPalettePage& page : PalettePages()) {
        std::string line = page.Name + ":";
        for (const TPaletteEntry& e : page.Entries)
            line += " " + e.Class->ClassName();
        out.push_back(line);
    }
    return out;
}

// The palette and the registry outlive a single test, so this fixture empties both afterwards.
// Tests that expect a name to be unknown, or the registry to be empty, rely on that.
class ClassRegistry : public ::testing::Test {
protected:
    void SetUp() override { ClearPalette(); }
    void TearDown() override {
        ClearPalette();
        // Clearing the palette leaves its classes registered, so they have to be taken out of the
        // registry separately.
        for (const TClassInfo* c : RegisteredClasses())
            UnRegisterClass(*c);
    }
};

TEST_F(ClassRegistry, FindsRegisteredClassesByNameWithoutLetterCase) {
    EXPECT_EQ(GetClass("TDynBPLClient"), nullptr);
    RegisterClasses({&ClassInfoOf<TDynBPLClient>(), &ClassInfoOf<TDynBPLServer>()});
    RegisterClass(ClassInfoOf<TDynBPLClient>()); // again: nothing changes
    EXPECT_EQ(GetClass("tdynbplclient"), &ClassInfoOf<TDynBPLClient>());
    EXPECT_EQ(&FindClass("TDynBPLServer"), &ClassInfoOf<TDynBPLServer>());
    // Exactly two entries, although the client was registered twice.
    EXPECT_EQ(RegisteredClasses(),
              (std::vector<const TClassInfo*>{&ClassInfoOf<TDynBPLClient>(), &ClassInfoOf<TDynBPLServer>()}));
    UnRegisterClass(ClassInfoOf<TDynBPLClient>());
    EXPECT_EQ(GetClass("TDynBPLClient"), nullptr);
    try {
        // GetClass answers an unknown name with null, while FindClass raises.
        FindClass("TDynBPLClient");
        FAIL() << "found";
    } catch (const EClassNotFound& e) {
        EXPECT_EQ(e.Message, "Class TDynBPLClient not found: no class of that name is registered");
    }
}

TEST_F(ClassRegistry, RefusesASecondClassOfTheSameName) {
    // A separate table under a name that the server's table already uses. It is a local that dies
    // before TearDown runs, so a registry that had accepted it would hand TearDown a dangling
    // pointer.
    const auto impostor = MakeClassInfo<TPlain>("TDynBPLServer", &ClassInfoOf<TComponent>(), {});
    RegisterClass(ClassInfoOf<TDynBPLServer>());
    try {
        RegisterClass(*impostor);
        FAIL() << "registered";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message, "A class named TDynBPLServer is registered already");
    }
    // The refused attempt must leave the first holder of the name in place.
    EXPECT_EQ(GetClass("TDynBPLServer"), &ClassInfoOf<TDynBPLServer>());
    EXPECT_THROW(RegisterClasses({nullptr}), EPropertyError);
}

TEST_F(ClassRegistry, ATableInheritsItsParentsPropertiesAndMayRedeclareOne) {
    // The table lists Note before Tag, and gives Tag a null setter. The cast supplies the member
    // pointer type that a bare nullptr lacks.
    const auto plain = MakeClassInfo<TPlain>(
        "TPlain", &ClassInfoOf<TComponent>(),
        {Props::String("Note", &TPlain::Note, &TPlain::SetNote),
         // Redeclared: it keeps the inherited place and is now this class's property.
         Props::Integer("Tag", &TComponent::Tag, static_cast<void (TComponent::*)(std::intptr_t)>(nullptr))});
    // Tag keeps the second place it has in the parent, so Note comes third even though the table
    // names it first.
    EXPECT_EQ(Names(plain->Properties()), (std::vector<std::string>{"Name", "Tag", "Note"}));
    EXPECT_EQ(plain->FindProperty("Tag")->Owner, plain.get());
    EXPECT_FALSE(plain->FindProperty("Tag")->Writable());
    EXPECT_TRUE(plain->CanCreate());

    std::unique_ptr<TComponent> made(plain->Create(nullptr));
    EXPECT_EQ(GetClassInfo(made.get()), plain.get());
    SetPropValue(made.get(), "Note", "kept");
    EXPECT_EQ(static_cast<TPlain*>(made.get())->Note(), "kept");
    // The redeclared Tag has no setter, so writing it by name raises.
    EXPECT_THROW(SetPropValue(made.get(), "Tag", "1"), EPropertyError);

    // Redeclaring a parent's property is allowed, but one table may not name a property twice.
    // There is no parent here, so the clash is between "Note" and "note", which differ in letter
    // case alone.
    EXPECT_THROW(MakeClassInfo<TPlain>("TTwice", nullptr,
                                       {Props::String("Note", &TPlain::Note, &TPlain::SetNote),
                                        Props::String("note", &TPlain::Note, &TPlain::SetNote)}),
                 EPropertyError);
}

TEST_F(ClassRegistry, AnObjectOfAClassWithoutATableShowsItsNearestBase) {
    ClassInfoOf<TDynBPLClient>(); // built, as the class's unit builds it on first use
    std::unique_ptr<TComponent> form(new TComponent(nullptr));
    form->SetDesigning(true);
    auto* own = new TOwnClient(form.get());
    // TOwnClient has no table, so the lookup settles on that of its base, and the base's
    // properties then work on the derived object.
    EXPECT_EQ(GetClassInfo(own), &ClassInfoOf<TDynBPLClient>());
    SetPropValue(own, "Caption", "mine");
    EXPECT_EQ(own->Caption(), "mine");
    EXPECT_EQ(GetClassInfo(nullptr), nullptr);
}

TEST_F(ClassRegistry, ThePaletteKeepsPagesInFirstNamedOrderAndEachClassOnce) {
    RegisterComponents("zet", {&ClassInfoOf<TDynBPLClient>()});
    RegisterComponents("Samples", {&ClassInfoOf<TComponent>()});
    // "ZET" matches the existing page "zet", which keeps its first spelling. The server is
    // appended and the client, already there, is not repeated.
    RegisterComponents("ZET", {&ClassInfoOf<TDynBPLServer>(), &ClassInfoOf<TDynBPLClient>()});
    // The server already sits on "zet", so nothing is left to place here and no page "Other"
    // appears. An empty class list makes no page either.
    RegisterComponents("Other", std::vector<const TClassInfo*>{&ClassInfoOf<TDynBPLServer>()});
    RegisterComponents("Empty", {});
    EXPECT_EQ(PaletteText(),
              (std::vector<std::string>{"zet: TDynBPLClient TDynBPLServer", "Samples: TComponent"}));
    // Asserted rather than expected, because the next line dereferences the result.
    ASSERT_NE(FindPalettePage("Zet"), nullptr);
    EXPECT_EQ(FindPalettePage("Zet")->Name, "zet");
    EXPECT_EQ(FindPalettePage("Other"), nullptr);
    // Registering components registers their classes.
    EXPECT_EQ(GetClass("TComponent"), &ClassInfoOf<TComponent>());

    ClearPalette();
    EXPECT_TRUE(PalettePages().empty());
    // Emptying the palette does not unregister the classes that were on it.
    EXPECT_EQ(GetClass("TDynBPLServer"), &ClassInfoOf<TDynBPLServer>());
}

struct RefusedCase {
    const char* Name;
    std::string Page;
    // May contain a null pointer, which is one of the refused cases.
    std::vector<const TClassInfo*> Classes;
    std::string Message;
};

// Deriving from ClassRegistry gives the cases its cleanup, without which the checks for an empty
// registry could see classes left by another test.
class RefusedRegistration : public ClassRegistry, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRegistration, RaisesAndRegistersNoneOfTheClasses) {
    const RefusedCase& c = GetParam();
    try {
        RegisterComponents(c.Page, c.Classes);
        FAIL() << "registered";
    } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message, c.Message);
    }
    // Refusal is all or nothing. Two of the cases put the valid TDynBPLClient ahead of the bad
    // class, so registering in list order up to the failure would leave it behind and fail here.
    EXPECT_TRUE(PalettePages().empty());
    EXPECT_TRUE(RegisteredClasses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedRegistration,
    ::testing::Values(
        RefusedCase{"NoPageName",
                    "",
                    {&ClassInfoOf<TDynBPLClient>()},
                    "Cannot register components on a palette page without a name"},
        RefusedCase{"NilClass",
                    "zet",
                    {&ClassInfoOf<TDynBPLClient>(), nullptr},
                    "Cannot register a nil class on palette page \"zet\""},
        RefusedCase{
            "BaseClass",
            "zet",
            {&ClassInfoOf<TDynBPLClient>(), &ClassInfoOf<TDynBPLBase>()},
            "Cannot register TDynBPLBase on palette page \"zet\": it is not a component class that can be "
            "created"},
        RefusedCase{
            "ItemClass",
            "zet",
            {&ClassInfoOf<TAppObject>()},
            "Cannot register TAppObject on palette page \"zet\": it is not a component class that can be "
            "created"}),
    TavikTest::CaseName());

TEST_F(ClassRegistry, AClassThatCannotBeCreatedByNameSaysSo) {
    try {
        ClassInfoOf<TDynBPLBase>().Create(nullptr);
        FAIL() << "created";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message, "Cannot create a TDynBPLBase by its class name: it is not a component class "
                             "that can be placed on "
                             "a form");
    }
}

// A plug-in package's classes live in the package: installed, they are on the palette and
// in the registry and work by name; once the package is closed, they are gone from both.
TEST_F(ClassRegistry, APackagesClassesLeaveWithThePackage) {
    const std::string file = TavikTest::FixturePath("package_greeter.bpl");
    const HMODULE handle = LoadPackage(file);
    auto* registerGreeter =
        reinterpret_cast<void (*)()>(::dlsym(reinterpret_cast<void*>(handle), "Greeter_Register"));
    // dlsym returns null for a missing symbol, and the pointer is called next.
    ASSERT_NE(registerGreeter, nullptr);
    registerGreeter();
    // The package also places TDynBPLClient, a class from outside it, which is what lets the end
    // of the test tell the two kinds apart.
    EXPECT_EQ(PaletteText(), (std::vector<std::string>{"Samples: TGreeter", "zet: TDynBPLClient"}));
    // This refers to class information inside the package, so it must not be used after
    // UnloadPackage.
    const TClassInfo& greeter = FindClass("TGreeter");
    // Compares the files themselves, so a different spelling of the same path still passes.
    EXPECT_TRUE(std::filesystem::equivalent(FindPalettePage("Samples")->Entries[0].ModuleFileName, file));

    {
        // The inner scope destroys the form and its greeter before the package is unloaded,
        // because the greeter's destructor is code in that package.
        std::unique_ptr<TComponent> form(new TComponent(nullptr));
        form->SetDesigning(true);
        TComponent* friendly = greeter.Create(form.get());
        friendly->SetName("Greeter1");
        auto* other = new TComponent(form.get());
        other->SetName("Other");
        // The inherited Name and Tag come first, then the greeter's own properties.
        EXPECT_EQ(Names(GetPropList(friendly)),
                  (std::vector<std::string>{"Name", "Tag", "Greeting", "Count", "Loud", "Mood", "Partner",
                                            "Lines", "OnGreet"}));
        EXPECT_EQ(GetPropValue(friendly, "Greeting"), "Hi");
        EXPECT_EQ(GetPropValue(friendly, "Mood"), "gmCheerful");
        EXPECT_EQ(GetPropValue(friendly, "Lines"), "Hello\n");
        // Partner is written as a component's name, so "Other" must already exist on the same
        // form.
        const std::pair<const char*, const char*> writes[] = {{"Greeting", "Good day"},
                                                              {"Count", "3"},
                                                              {"Loud", "True"},
                                                              {"Mood", "gmGrumpy"},
                                                              {"Partner", "Other"}};
        for (const auto& [name, text] : writes) {
            SetPropValue(friendly, name, text);
            EXPECT_EQ(GetPropValue(friendly, name), text) << name;
        }
        delete other; // the greeter lets go of its partner
        EXPECT_EQ(GetPropValue(friendly, "Partner"), "");
    }

    UnloadPackage(handle);
    // Checks that the library has really left the process, not just that the handle was given up.
    EXPECT_FALSE(TavikTest::IsMapped(file));
    EXPECT_EQ(GetClass("TGreeter"), nullptr);
    // "Samples" goes with its one class, while "zet" stays because TDynBPLClient does not belong
    // to the package, even though the package's call put it there.
    EXPECT_EQ(PaletteText(), (std::vector<std::string>{"zet: TDynBPLClient"}));
    EXPECT_EQ(GetClass("TDynBPLClient"), &ClassInfoOf<TDynBPLClient>());
}

} // namespace
