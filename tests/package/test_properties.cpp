// Published properties: the tables of the framework's classes, and listing, reading and
// writing them by name on design-state components, as a development environment does.

#include "tests/support/CaseNames.h"
#include <tavik/core/BPLBaseProps.h>
#include <tavik/core/BPLClientProps.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/graphics/ImgList.h>
#include <tavik/platform/typeinfo/TypInfo.h>
#include <tavik/server/BPLServerProps.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using TavikTest::PrintTo;

// Flattens a table to one line per property, so that a single vector comparison covers name, type,
// kind, writability and order together. Only a property that cannot be written gets a suffix:
// AppObjects becomes "AppObjects: TAppObjects (collection, read-only)".
std::vector<std::string> Describe(const TClassInfo& info) {
    std::vector<std::string> out;
    for (const TPropInfo* p : info.Properties())
        out.push_back(p->Name + ": " + p->TypeName + " (" + TypeKindName(p->Kind) +
                      (p->Writable() ? "" : ", read-only") + ")");
    return out;
}

// Serves as the whole expected list of the base and of the client, and as the start of the
// server's. The comparison is exact, so a property added to the base table has to be entered here
// at its declared position.
const std::vector<std::string> BaseProperties = {
    "Name: string (string)",
    "Tag: Integer (integer)",
    "Services: TStringList (string list)",
    "Caption: string (string)",
    "Description: TStringList (string list)",
    "SelfService: Boolean (boolean)",
    "AppObjects: TAppObjects (collection, read-only)",
    "OnServiceCall: TServiceCallEvent (event)",
    "OnAppObjectNotification: TOnAppObjectNotifyEvent (event)",
};

// Works on a copy and appends, because inherited properties are listed first: the 9 of the base,
// then the server's own 7, 16 in all.
std::vector<std::string> ServerProperties() {
    std::vector<std::string> all = BaseProperties;
    for (const char* p :
         {"PathSaveType: TPathSaveType (enumeration)", "IniFileName: TFileName (string)",
          "PackageTrust: TPackageTrust (enumeration)", "LoadFailureReport: TLoadFailureReport (enumeration)",
          "OnPackageLoaded: TPackageLoadedEvent (event)", "OnPackageUnLoad: TPackageUnloadEvent (event)",
          "OnPackageUnLoaded: TPackageUnloadedEvent (event)"})
        all.push_back(p);
    return all;
}

struct TableCase {
    const char* Name;
    // A function rather than a table, so each case looks its table up when the test runs and gets
    // it by reference, without a copy.
    std::function<const TClassInfo&()> Table;
    std::vector<std::string> Properties;
    const char* Parent;
    // Expected answer of CanCreate: false for TDynBPLBase and TAppObject, true for the client and
    // the server, which the fixture below creates through their tables.
    bool Creatable;
};

class PropertyTable : public ::testing::TestWithParam<TableCase> {};

// Compares the complete list, so a property that is missing, added, moved or given another type
// fails the case, not just a wrong name.
TEST_P(PropertyTable, ListsThePublishedPropertiesInDeclaredOrderInheritedFirst) {
    const TClassInfo& info = GetParam().Table();
    EXPECT_EQ(info.ClassName(), GetParam().Name);
    EXPECT_EQ(Describe(info), GetParam().Properties);
    // Has to be an ASSERT: it leaves the test when there is no parent, before the next lines
    // dereference the pointer.
    ASSERT_NE(info.Parent(), nullptr);
    EXPECT_EQ(info.Parent()->ClassName(), GetParam().Parent);
    EXPECT_TRUE(info.InheritsFrom(*info.Parent()));
    EXPECT_EQ(info.CanCreate(), GetParam().Creatable);
    // Each property knows the class that declares it.
    for (const TPropInfo* p : info.Properties())
        EXPECT_TRUE(info.InheritsFrom(*p->Owner)) << p->Name;
}

INSTANTIATE_TEST_SUITE_P(
    Classes, PropertyTable,
    ::testing::Values(
        TableCase{"TDynBPLBase", ClassInfoOf<TDynBPLBase>, BaseProperties, "TComponent", false},
        // The client publishes exactly what the base does, not the package events.
        TableCase{"TDynBPLClient", ClassInfoOf<TDynBPLClient>, BaseProperties, "TDynBPLBase", true},
        TableCase{"TDynBPLServer", ClassInfoOf<TDynBPLServer>, ServerProperties(), "TDynBPLBase", true},
        TableCase{"TAppObject",
                  ClassInfoOf<TAppObject>,
                  {"MenuPath: string (string)", "Text: string (string)", "Category: string (string)",
                   "Caption: string (string)", "ObjectType: TAppObjectType (enumeration)",
                   "CustomType: string (string)", "Component: TComponent (component)",
                   "Glyph: TBitmap (class)", "ImageList: TImageList (component)",
                   "ImageIndex: Integer (integer)", "Enabled: Boolean (boolean)",
                   "Visible: Boolean (boolean)", "Checked: Boolean (boolean)",
                   "OnExecute: TNotifyEvent (event)"},
                  "TCollectionItem",
                  false}),
    TavikTest::CaseName());

// The position of a name in EnumNames is its ordinal, from otCommand at 0 to otPath at 9.
// Inserting a value in the middle shifts those after it, and the range checks further down rely on
// the same numbers.
TEST(PropertyTable, EnumerationsNameTheirValuesInOrdinalOrder) {
    EXPECT_EQ(ClassInfoOf<TAppObject>().FindProperty("ObjectType")->EnumNames,
              (std::vector<std::string>{"otCommand", "otConfig", "otCustom", "otDockedForm", "otEmbeddedForm",
                                        "otMainObject", "otManager", "otMenu", "otView", "otPath"}));
    // The lower-case name is deliberate: it shows that a property is found whatever the case of
    // its letters.
    EXPECT_EQ(ClassInfoOf<TDynBPLServer>().FindProperty("pathsavetype")->EnumNames,
              (std::vector<std::string>{"stFix", "stRelativeToApp", "stRelativeToIni"}));
    // For a collection the table also leads to the table of its items. Addresses are compared, so
    // it must be the very same object that ClassInfoOf returns.
    EXPECT_EQ(ClassInfoOf<TDynBPLBase>().FindProperty("AppObjects")->ItemClass, &ClassInfoOf<TAppObject>());
}

// A form in a development environment: a design-state root with a server, a client, an
// image list and a plain component, and one app object on the server.
class DesignForm : public ::testing::Test {
public:
    // The form is put in design state before anything is created on it, since the components take
    // that state from their owner. The tests on announcements and identifiers at the end depend on
    // it.
    void SetUp() override {
        Form->SetDesigning(true);
        Form->SetName("Form1");
        // Created through the class table, knowing only the class information and the owner, as a
        // development environment would do it. The cast brings the result back to the concrete
        // class.
        ServerComp = static_cast<TDynBPLServer*>(ClassInfoOf<TDynBPLServer>().Create(Form.get()));
        ServerComp->SetName("DynBPLServer1");
        Client = static_cast<TDynBPLClient*>(ClassInfoOf<TDynBPLClient>().Create(Form.get()));
        Client->SetName("DynBPLClient1");
        Images = new TImageList(Form.get());
        Images->SetName("Images");
        Editor = new TComponent(Form.get());
        Editor->SetName("Editor");
        // The only item of the collection, so its index is 0. As it has no component name, the
        // error messages expected below call it "item 0".
        Item = ServerComp->AppObjects()->Add();
    }

    // The form owns the components created in SetUp, so the raw pointers below are never deleted
    // here. They stay valid until the fixture lets the form go.
    std::unique_ptr<TComponent> Form{new TComponent(nullptr)};
    TDynBPLServer* ServerComp = nullptr;
    TDynBPLClient* Client = nullptr;
    TImageList* Images = nullptr;
    TComponent* Editor = nullptr;
    TAppObject* Item = nullptr;

    // Turns the object name of a case into the live object of the current fixture, which does not
    // exist yet when the case tables are built. Whatever is neither "server" nor "client" gives
    // the item.
    TObject* Target(const std::string& which) {
        if (which == "server")
            return ServerComp;
        if (which == "client")
            return Client;
        return Item;
    }
};

// Tables are compared by address, not by content: the client's lists the same properties as the
// base's, so equal content would not show which of the two was returned.
TEST_F(DesignForm, EveryObjectShowsTheTableOfItsClass) {
    EXPECT_TRUE(ServerComp->IsDesigning());
    EXPECT_EQ(GetClassInfo(ServerComp), &ClassInfoOf<TDynBPLServer>());
    EXPECT_EQ(GetClassInfo(Client), &ClassInfoOf<TDynBPLClient>());
    EXPECT_EQ(GetClassInfo(Item), &ClassInfoOf<TAppObject>());
    // The list handed out is the one inside the class table, not a copy made for the object.
    EXPECT_EQ(&GetPropList(Client), &ClassInfoOf<TDynBPLClient>().Properties());
    EXPECT_TRUE(IsPublishedProp(ServerComp, "IniFileName"));
    EXPECT_FALSE(IsPublishedProp(Client, "IniFileName"));
    EXPECT_FALSE(IsPublishedProp(Client, "ClientID")); // a field, not published
    // A class without a table of its own shows the one of its nearest base that has one.
    EXPECT_EQ(GetClassInfo(Images), &ClassInfoOf<TComponent>());
    EXPECT_EQ(GetPropValue(Images, "Name"), "Images");
}

// One successful write: the text given, the text expected back, and a look at the object itself
// that does not go through the property table.
struct TextCase {
    const char* Object; // "server", "client" or "item"
    const char* Property;
    std::string Text;
    // Differs from Text where writing normalises the value: "true" comes back as "True", and
    // "form1" as "Form1", the component's real name.
    std::string ReadBack;
    std::function<bool(DesignForm&)> Stored; // what the object's own accessor shows
};

// GoogleTest finds this by the argument's type and uses it to show the parameter of a failed case.
// Without it the structure would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.Object << "." << c.Property << "=" << c.Text;
}

// The fixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class TextValue : public DesignForm, public ::testing::WithParamInterface<TextCase> {};

// Reading back alone would also pass if reading and writing shared the same mistake, so the value
// is checked through the object's own accessor as well.
TEST_P(TextValue, IsWrittenAndReadBackThroughTheTable) {
    const TextCase& c = GetParam();
    SetPropValue(Target(c.Object), c.Property, c.Text);
    EXPECT_EQ(GetPropValue(Target(c.Object), c.Property), c.ReadBack);
    EXPECT_TRUE(c.Stored(*this));
}

// Several cases use another letter case on purpose, in the property name ("caption"), an
// enumeration value, a Boolean or a reference. The read-back then has the declared spelling. Empty
// text is a valid value for an event and leaves it without a handler.
INSTANTIATE_TEST_SUITE_P(
    Values, TextValue,
    ::testing::Values(
        TextCase{"client", "Name", "Sales", "Sales",
                 [](DesignForm& f) { return f.Client->Name() == "Sales"; }},
        TextCase{"client", "Tag", "-42", "-42", [](DesignForm& f) { return f.Client->Tag() == -42; }},
        TextCase{"client", "caption", "Sales & co", "Sales & co",
                 [](DesignForm& f) { return f.Client->Caption() == "Sales & co"; }},
        TextCase{
            "client", "Services", "File.Open\r\nMath.*", "File.Open\nMath.*\n",
            [](DesignForm& f) {
                // The carriage return and line feed count as one break, giving two entries without
                // stray characters. Reading puts a single line feed after each entry, the last one
                // included.
                return f.Client->Services().ToVector() == std::vector<std::string>{"File.Open", "Math.*"};
            }},
        TextCase{"client", "Description", "one line\n", "one line\n",
                 [](DesignForm& f) { return f.Client->Description().Count() == 1; }},
        TextCase{"client", "SelfService", "true", "True",
                 [](DesignForm& f) { return f.Client->SelfService(); }},
        TextCase{"server", "PathSaveType", "stRelativeToIni", "stRelativeToIni",
                 [](DesignForm& f) { return f.ServerComp->PathSaveType() == stRelativeToIni; }},
        TextCase{"server", "PathSaveType", "STRELATIVETOAPP", "stRelativeToApp",
                 [](DesignForm& f) { return f.ServerComp->PathSaveType() == stRelativeToApp; }},
        TextCase{"server", "IniFileName", "/etc/host.ini", "/etc/host.ini",
                 [](DesignForm& f) { return f.ServerComp->IniFileName() == "/etc/host.ini"; }},
        TextCase{"item", "MenuPath", "File|Export", "File|Export",
                 [](DesignForm& f) { return f.Item->MenuPath() == "File|Export"; }},
        TextCase{"item", "Text", "Exports", "Exports",
                 [](DesignForm& f) { return f.Item->Text() == "Exports"; }},
        TextCase{"item", "Category", "Files", "Files",
                 [](DesignForm& f) { return f.Item->Category() == "Files"; }},
        TextCase{"item", "Caption", "Export", "Export",
                 [](DesignForm& f) { return f.Item->Caption() == "Export"; }},
        TextCase{"item", "ObjectType", "otView", "otView",
                 [](DesignForm& f) { return f.Item->ObjectType() == otView; }},
        TextCase{"item", "CustomType", "Chart", "Chart",
                 [](DesignForm& f) { return f.Item->CustomType() == "Chart"; }},
        TextCase{"item", "ImageIndex", "7", "7", [](DesignForm& f) { return f.Item->ImageIndex() == 7; }},
        TextCase{"item", "Enabled", "False", "False", [](DesignForm& f) { return !f.Item->Enabled(); }},
        TextCase{"item", "Visible", "FALSE", "False", [](DesignForm& f) { return !f.Item->Visible(); }},
        TextCase{"item", "Checked", "True", "True", [](DesignForm& f) { return f.Item->Checked(); }},
        // References name components of the form, or the form itself.
        TextCase{"item", "Component", "Editor", "Editor",
                 [](DesignForm& f) { return f.Item->Component() == f.Editor; }},
        TextCase{"item", "Component", "form1", "Form1",
                 [](DesignForm& f) { return f.Item->Component() == f.Form.get(); }},
        TextCase{"item", "ImageList", "Images", "Images",
                 [](DesignForm& f) { return f.Item->ImageList() == f.Images; }},
        TextCase{"item", "OnExecute", "", "", [](DesignForm& f) { return !f.Item->OnExecute; }}),
    [](const auto& info) {
        // The index keeps names unique, as GoogleTest requires: the two PathSaveType cases end in
        // _6 and _7. The text is left out because a test name may hold only letters, digits and
        // underscores, which "Sales & co" does not satisfy.
        return std::string(info.param.Object) + "_" + info.param.Property + "_" + std::to_string(info.index);
    });

// A reference is set first, so that the null found afterwards comes from the empty text and not
// from the item's initial state.
TEST_F(DesignForm, AnEmptyReferenceClearsIt) {
    SetPropValue(Item, "Component", "Editor");
    SetPropValue(Item, "Component", "");
    EXPECT_EQ(Item->Component(), nullptr);
    EXPECT_EQ(GetPropValue(Item, "Component"), "");
}

// One refused write with the complete message expected. The wording is compared exactly, so
// changing a message in the framework means changing it here too.
struct BadTextCase {
    const char* Object;
    const char* Property;
    std::string Text;
    std::string Message;
};

void PrintTo(const BadTextCase& c, std::ostream* os) {
    *os << c.Object << "." << c.Property << "=" << c.Text;
}

class BadText : public DesignForm, public ::testing::WithParamInterface<BadTextCase> {};

// Reads the value before the attempt and again after the refusal, so a write that stores something
// and then throws is caught as well.
TEST_P(BadText, IsRefusedNamingObjectPropertyAndValueAndChangesNothing) {
    const BadTextCase& c = GetParam();
    // Null for the "Colour" case, which names a property the server does not have. There is then
    // no value to compare, and only the message is checked.
    const TPropInfo* prop = GetPropInfo(Target(c.Object), c.Property);
    const std::string before = prop != nullptr ? GetPropValue(Target(c.Object), c.Property) : "";
    try {
        SetPropValue(Target(c.Object), c.Property, c.Text);
        // FAIL records the failure and returns from the test, so the comparison of values below is
        // reached only after a refusal.
        FAIL() << "accepted";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message, c.Message);
    }
    if (prop != nullptr) {
        EXPECT_EQ(GetPropValue(Target(c.Object), c.Property), before);
    }
}

// Each case takes a different way to fail: syntax, range, unknown name, a kind that has no text
// form, a missing component, a component of the wrong class. 99999999999 is a well-formed number,
// so it is refused for its range and not as "not a whole number". Messages name the property in
// its declared spelling and the object with its class.
INSTANTIATE_TEST_SUITE_P(
    Values, BadText,
    ::testing::Values(
        BadTextCase{"client", "Tag", "12x",
                    "Property Tag of DynBPLClient1 (TDynBPLClient): \"12x\" is not a whole number"},
        BadTextCase{"client", "Tag", "",
                    "Property Tag of DynBPLClient1 (TDynBPLClient): \"\" is not a whole number"},
        // A value from a file may hold a line break: the message stays on one line.
        BadTextCase{"client", "Tag", "1\n2",
                    "Property Tag of DynBPLClient1 (TDynBPLClient): \"1\\n2\" is not a whole number"},
        BadTextCase{
            "client", "SelfService", "maybe",
            "Property SelfService of DynBPLClient1 (TDynBPLClient): \"maybe\" is not a value of Boolean "
            "(False, True)"},
        BadTextCase{"server", "PathSaveType", "stNowhere",
                    "Property PathSaveType of DynBPLServer1 (TDynBPLServer): \"stNowhere\" is not a value of "
                    "TPathSaveType (stFix, stRelativeToApp, stRelativeToIni)"},
        BadTextCase{
            "item", "ImageIndex", "99999999999",
            "Property ImageIndex of item 0 (TAppObject): 99999999999 is out of the range of its type"},
        BadTextCase{"server", "Colour", "Red",
                    "Property \"Colour\" does not exist on DynBPLServer1 (TDynBPLServer)"},
        BadTextCase{
            "server", "AppObjects", "x",
            "Property AppObjects of DynBPLServer1 (TDynBPLServer): a collection is not written as text; "
            "write the properties of its items"},
        BadTextCase{
            "server", "OnServiceCall", "HandleCall",
            "Property OnServiceCall of DynBPLServer1 (TDynBPLServer): cannot bind handler \"HandleCall\" by "
            "name here; assign one with SetMethodProp"},
        BadTextCase{
            "item", "Glyph", "x",
            "Property Glyph of item 0 (TAppObject): a TBitmap is not written as text; assign one with "
            "SetObjectProp"},
        BadTextCase{
            "item", "Component", "Nobody",
            "Property Component of item 0 (TAppObject): there is no component named \"Nobody\" on Form1 "
            "(TComponent)"},
        BadTextCase{
            "item", "ImageList", "Editor",
            "Property ImageList of item 0 (TAppObject): it takes a TImageList, not Editor (TComponent)"}),
    [](const auto& info) {
        // Here the index separates the three Tag cases of the client, which end in _0, _1 and _2.
        return std::string(info.param.Object) + "_" + info.param.Property + "_" + std::to_string(info.index);
    });

// Ordinal access skips the text form, so it needs checks of its own: the number must lie within
// the type, and the property must be of an ordinal kind.
TEST_F(DesignForm, OrdinalAccessChecksTheRangeOfTheType) {
    SetOrdProp(Item, "ObjectType", otMenu);
    EXPECT_EQ(Item->ObjectType(), otMenu);
    EXPECT_EQ(GetOrdProp(Item, "ObjectType"), otMenu);
    EXPECT_EQ(GetEnumProp(Item, "ObjectType"), "otMenu");
    // A Boolean is also reachable as an enumeration: the name "true", in any case of letters, is
    // stored as ordinal 1.
    SetEnumProp(Item, "Checked", "true");
    EXPECT_EQ(GetOrdProp(Item, "Checked"), 1);

    EXPECT_THROW(SetOrdProp(Item, "ObjectType", 10), EPropertyError); // otPath is 9
    EXPECT_THROW(SetOrdProp(Item, "ObjectType", -1), EPropertyError);
    // A Boolean has just the ordinals 0 and 1, so 2 is refused instead of being taken as true.
    EXPECT_THROW(SetOrdProp(Item, "Checked", 2), EPropertyError);
    // Still the value from the start of the test: none of the refused writes got through.
    EXPECT_EQ(Item->ObjectType(), otMenu);
    try {
        GetOrdProp(Item, "Caption");
        FAIL() << "read a string as an ordinal";
    } catch (const EPropertyError& e) {
        EXPECT_EQ(e.Message,
                  "Property Caption of item 0 (TAppObject): it is of kind string (string), not ordinal");
    }
    // The typed accessors do not convert. GetPropValue reads ImageIndex as text such as "7", while
    // GetStrProp insists on a string property.
    EXPECT_THROW(GetStrProp(Item, "ImageIndex"), EPropertyError);
    EXPECT_THROW(SetObjectProp(ServerComp, "AppObjects", nullptr), EPropertyError); // read-only
}

// Two meanings of assigning an object: Services and Glyph take over the content and keep an object
// of their own, whereas ImageList keeps the pointer it is given. The local list and bitmap can
// therefore go out of scope without affecting the component.
TEST_F(DesignForm, ObjectPropertiesCopyWhatTheyAreGivenAndReferencesStoreIt) {
    TStringList services{"A.b", "C.*"};
    SetObjectProp(Client, "Services", &services);
    EXPECT_EQ(Client->Services(), services);
    EXPECT_NE(GetObjectProp(Client, "Services"), &services); // the component keeps its own list
    // Reading returns the component's live list, so changes made through that pointer are changes
    // to the component.
    EXPECT_EQ(GetObjectProp(Client, "Services"), &Client->Services());
    EXPECT_EQ(GetObjectProp(Client, "AppObjects"), Client->AppObjects());

    TBitmap glyph(2, 3);
    // One coloured pixel gives the bitmap content to compare, so a copy that took over only the
    // size would not pass as equal.
    glyph.SetPixels(1, 2, clRed);
    SetObjectProp(Item, "Glyph", &glyph);
    EXPECT_TRUE(Item->GetGlyph()->Equals(glyph));
    EXPECT_NE(Item->GetGlyph(), &glyph);
    // A bitmap has no text form. Reading gives its class in parentheses as a placeholder, and the
    // BadText cases show that text is not accepted in return.
    EXPECT_EQ(GetPropValue(Item, "Glyph"), "(TBitmap)");

    SetObjectProp(Item, "ImageList", Images);
    EXPECT_EQ(Item->ImageList(), Images);
    // Null is a valid value for a reference and clears it, unlike an object of the wrong class.
    SetObjectProp(Item, "ImageList", nullptr);
    EXPECT_EQ(Item->ImageList(), nullptr);

    // A value of the wrong class is refused, whatever kind the property is.
    EXPECT_THROW(SetObjectProp(Client, "Services", &glyph), EPropertyError);
    EXPECT_THROW(SetObjectProp(Item, "Glyph", &services), EPropertyError);
    EXPECT_THROW(SetObjectProp(Item, "ImageList", Editor), EPropertyError);
    EXPECT_EQ(Item->ImageList(), nullptr);
}

TEST_F(DesignForm, EventsAreListedCheckedAndAssignedHandlersOfTheirOwnType) {
    EXPECT_FALSE(IsEventAssigned(ServerComp, "OnServiceCall"));
    EXPECT_EQ(GetPropValue(ServerComp, "OnServiceCall"), "");
    bool called = false;
    // The handler is passed as std::any, which remembers the exact type put into it. The lambda is
    // therefore wrapped in TServiceCallEvent first; on its own it would arrive as its closure type
    // and not as the event's type.
    SetMethodProp(ServerComp, "OnServiceCall",
                  TServiceCallEvent(
                      [&](TObject*, const std::string&, std::int32_t, TObject*, bool&) { called = true; }));
    EXPECT_TRUE(IsEventAssigned(ServerComp, "OnServiceCall"));
    EXPECT_EQ(GetPropValue(ServerComp, "OnServiceCall"), "(assigned)");
    bool handled = false;
    // Raises the event through the field itself, which proves that the handler given is the one
    // stored and that it can be called.
    ServerComp->OnServiceCall(nullptr, "x", 0, nullptr, handled);
    EXPECT_TRUE(called);

    // A handler of another event type does not fit.
    EXPECT_THROW(SetMethodProp(ServerComp, "OnServiceCall", TNotifyEvent([](TObject*) {})), EPropertyError);
    // The refused handler has not displaced the earlier one.
    EXPECT_TRUE(IsEventAssigned(ServerComp, "OnServiceCall"));

    // Empty text is the one text an event accepts, and it removes the handler. A handler name is
    // refused, as the BadText cases show.
    SetPropValue(ServerComp, "OnServiceCall", "");
    EXPECT_FALSE(ServerComp->OnServiceCall);
    SetMethodProp(Item, "OnExecute", TNotifyEvent([](TObject*) {}));
    EXPECT_TRUE(static_cast<bool>(Item->OnExecute));
    // An empty std::any does the same through SetMethodProp, so no typed empty handler is needed.
    SetMethodProp(Item, "OnExecute", std::any());
    EXPECT_FALSE(IsEventAssigned(Item, "OnExecute"));
    // The client publishes no package events, though it has the fields.
    EXPECT_THROW(IsEventAssigned(Client, "OnPackageLoaded"), EPropertyError);
    EXPECT_NO_THROW(
        SetMethodProp(ServerComp, "OnPackageLoaded", TPackageLoadedEvent([](TObject*, PPackageRec) {})));
    EXPECT_TRUE(static_cast<bool>(ServerComp->OnPackageLoaded));
}

TEST_F(DesignForm, AWrittenAppObjectOfADesignStateComponentAnnouncesNothing) {
    int notifications = 0;
    // Attached after SetUp has added the item, so the counter covers only the writes below.
    ServerComp->OnAppObjectNotification = [&](TObject*, TAppObject*, TAppObjectNotification) {
        ++notifications;
    };
    // Goes by kind rather than by name, so a string property added later is covered too. At
    // present it writes MenuPath, Text, Category, Caption and CustomType: five changes and no
    // announcement.
    for (const TPropInfo* p : ClassInfoOf<TAppObject>().Properties())
        if (p->Kind == tkString)
            SetPropValue(Item, p->Name, "x");
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(Item->ObjectID().empty()); // design-state items get no identifier
}

} // namespace
