// What a package declares, read without running its code: its activation, the clients its
// form records stream and those its DECLARATIONS record gives for clients built in code.

#include <tavik/core/DataModule.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/packagefiles/PackageDeclarations_i.h>
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packagefiles/PackageRecords.h>

#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace Tavik;
using TavikTest::FixturePath;
using TavikTest::TTempFolder;
using TavikTest::WriteFile;

namespace {

using TavikTest::PrintTo;
using TProperties = std::vector<std::pair<std::string, std::string>>;

// Builds one expected app object in the shape the reader returns it. The class name is fixed, and
// index is the object's zero-based place among the app objects of its client, the same number that
// error messages show as AppObjects[0].
TDeclaredAppObject Object(int index, TProperties properties) {
    return {"TAppObject", index, std::move(properties)};
}

// What decl_form's form streams: two clients, the first with two services and a command.
const TPackageDeclarations FormDeclarations{{
    {"Orders",
     {"Orders.*", "Orders.Count"},
     {Object(0, {{"MenuPath", "Tools/Orders"},
                 {"Text", "Takes an order"},
                 {"Caption", "&New order"},
                 {"ObjectType", "otCommand"},
                 {"Checked", "False"}})}},
    {"Archive", {}, {}},
}};

// What decl_code's DECLARATIONS file declares.
const TPackageDeclarations CodeDeclarations{{
    {"Notes",
     {"Notes.Count"},
     {Object(0, {{"MenuPath", "Notes"},
                 {"Text", "Adds a note"},
                 {"Caption", "&Add a note"},
                 {"ObjectType", "otCommand"},
                 {"Glyph", "NOTE"}})}},
    {"Tags",
     {"Tags.*"},
     {Object(0, {{"MenuPath", "Notes/Tags"}, {"Caption", "&Tags"}, {"ObjectType", "otMenu"}})}},
}};

// Reads the activation and the declarations in one call, since a caller takes both from the same
// TPackageInfo. The second client, Archive, has neither services nor app objects and still has to
// be listed.
TEST(PackageDeclarations, AFormsClientsServicesAndAppObjectsAreDeclaredWithTheActivation) {
    const TPackageInfo info = ReadPackageInfo(FixturePath("decl_form.bpl"));
    EXPECT_EQ(info.Metadata.Activation, paOnDemand);
    // Declared() tells a package that has metadata of its own from one that falls back to
    // defaults: it is true here and false for forms_sales.bpl below, which has no METADATA record.
    EXPECT_TRUE(info.Metadata.Declared());
    EXPECT_EQ(info.Declarations, FormDeclarations);
}

TEST(PackageDeclarations, ClientsBuiltInCodeAreDeclaredByTheirRecordAndItsGlyphNamesABitmap) {
    // The Glyph expected in CodeDeclarations is the bare name NOTE. A declaration refers to a
    // bitmap resource by name and is not expanded into the bitmap's bytes, whereas a form carries
    // the bytes themselves as Glyph.Data.
    const TPackageInfo info = ReadPackageInfo(FixturePath("decl_code.bpl"));
    EXPECT_EQ(info.Metadata.Activation, paOnDemand);
    EXPECT_EQ(info.Declarations, CodeDeclarations);
    // The record is searched for by name and kind rather than by index, so the test does not
    // depend on where it stands in the resource table. Both have to match in the same entry.
    bool listed = false;
    for (const TPackageResource& r : info.Resources)
        listed = listed || (r.Name == "DECLARATIONS" && r.Kind == TResourceKind::rkDeclarations);
    EXPECT_TRUE(listed);
    EXPECT_EQ(ResourceKindName(TResourceKind::rkDeclarations), "declarations");
}

// A package that loads at start declares its form's clients too; references, numbers and
// flags come as the form gives them, events not at all. Its records have no METADATA.
TEST(PackageDeclarations, AnAtStartPackageDeclaresWhatItsFormStreams) {
    const TPackageInfo info = ReadPackageInfo(FixturePath("forms_sales.bpl"));
    EXPECT_EQ(info.Metadata.Activation, paAtStart);
    EXPECT_FALSE(info.Metadata.Declared());
    // Values are text exactly as the form spells them: the reference stays the name ReportClient,
    // the number stays "-1" and the flags stay True or False. Nothing is resolved, so ReportClient
    // can be named here before its own entry comes. The second object has index 1 and lists no
    // MenuPath or Component, because properties that the form leaves out are not filled in with
    // defaults.
    const TPackageDeclarations expected{{
        {"SalesClient",
         {"Sales.*", "Sales.Report"},
         {Object(0, {{"MenuPath", "Tools"},
                     {"Caption", "Report"},
                     {"ObjectType", "otCommand"},
                     {"Component", "ReportClient"},
                     {"ImageIndex", "-1"},
                     {"Enabled", "True"},
                     {"Visible", "True"},
                     {"Checked", "False"}}),
          Object(1, {{"Caption", "Sales view"},
                     {"ObjectType", "otView"},
                     {"ImageIndex", "3"},
                     {"Enabled", "True"},
                     {"Visible", "True"},
                     {"Checked", "False"}})}},
        {"ReportClient", {}, {}},
    }};
    EXPECT_EQ(info.Declarations, expected);
}

// A form record of another format (the Qt Designer file of platform_resources) declares nothing.
TEST(PackageDeclarations, AFormRecordOfAnotherFormatDeclaresNothing) {
    const TPackageInfo info = ReadPackageInfo(FixturePath("platform_resources.bpl"));
    // The foreign form record is passed over without an error: ReadPackageInfo returns normally
    // and the client list is merely empty.
    EXPECT_TRUE(info.Declarations.Clients.empty());
    EXPECT_EQ(info.Metadata.Activation, paAtStart);
}

// One bad record makes ReadPackageInfo throw for the whole package, so no half-read declarations
// reach the caller. GetPackageDescription still answers for the same file.
TEST(PackageDeclarations, ADamagedDeclarationsFileRefusesThePackageNamingTheFault) {
    const std::string file = FixturePath("decl_damaged.bpl");
    try {
        ReadPackageInfo(file);
        FAIL() << "read";
    } catch (const EPackageError& e) {
        // The whole message is compared. It leads from the file to the record, then to the line
        // counted within the record's text, then to the item by client, collection index and
        // property, so that an author can find the fault without a debugger.
        EXPECT_EQ(e.Message, "Cannot read package " + file +
                                 ": its declarations (the record DECLARATIONS) are damaged: line 4: "
                                 "Damaged.AppObjects[0].Caption: a string is not closed by ' before the end "
                                 "of its line");
    }
    // The description alone does not read declarations.
    EXPECT_EQ(GetPackageDescription(file), "Declarations: a damaged declarations file");
}

// Every published property of an app object that the form writer writes is declared as the
// form holds it: the reader's table of properties keeps up with the class.
TEST(PackageDeclarations, EveryPropertyTheFormWriterWritesIsDeclared) {
    RegisterFormClasses();
    TDataModule module(nullptr);
    module.SetName("Module");
    TDynBPLClient& client = module.AddClient("Client");
    client.Services().Add("A.*");
    // Every property set below needs a value that the form writer writes out. One that it left out
    // would be missing from the names read back, and the comparison with the published properties
    // at the end would fail.
    TAppObject* object = client.AppObjects()->Add();
    object->SetMenuPath("Menu");
    object->SetText("Text");
    object->SetCategory("Left");
    // The apostrophe is also the quote of strings in form text, so this caption checks that the
    // writer's escaping and the reader's unescaping agree.
    object->SetCaption("It's");
    object->SetAppObjectType(otDockedForm);
    object->SetCustomType("Custom");
    object->SetComponent(&client);
    TBitmap glyph;
    glyph.SetSize(2, 2);
    object->SetGlyph(&glyph);
    object->SetImageIndex(7);
    object->SetEnabled(false);
    object->SetVisible(false);
    object->SetChecked(true);
    TPackageDeclarations read;
    // AddFormDeclarations reports a fault as returned text, and an empty string means success. The
    // checks that guard an index are ASSERTs, because going on after a failure would read past the
    // end of an empty vector.
    ASSERT_EQ(PackageFile::AddFormDeclarations(module.WriteForm(), read), "");
    ASSERT_EQ(read.Clients.size(), 1u);
    EXPECT_EQ(read.Clients[0].Name, "Client");
    EXPECT_EQ(read.Clients[0].Services, std::vector<std::string>{"A.*"});
    ASSERT_EQ(read.Clients[0].AppObjects.size(), 1u);
    const TProperties& properties = read.Clients[0].AppObjects[0].Properties;
    std::vector<std::string> names;
    // The order of the names is kept along with the values, as the comparison at the end is
    // between two vectors and depends on order.
    for (const auto& [name, value] : properties) {
        names.push_back(name);
        // The glyph comes back as hexadecimal text, two digits for each byte, so its length is
        // twice that of the saved stream: 70 bytes would give 140 characters. Only the length is
        // compared; the other properties are compared by value.
        if (name == "Glyph.Data")
            EXPECT_EQ(value.size(), 2 * object->GetGlyph()->SaveToStream().size());
        else
            EXPECT_EQ(value, GetPropValue(object, name)) << name;
    }
    // All but the event and the image list, which the object has none of.
    std::vector<std::string> published;
    // The expected names come from the class's own property information, not from a list kept
    // here. A property newly published by TAppObject therefore fails this test until both the form
    // writer and the declarations reader handle it. Properties of class kind are streamed under
    // their name with .Data added.
    for (const TPropInfo* p : GetClassInfo(object)->Properties())
        if (p->Kind != tkMethod && p->Name != "ImageList")
            published.push_back(p->Kind == tkClass ? p->Name + ".Data" : p->Name);
    EXPECT_EQ(names, published);
}

// One faulty DECLARATIONS text and the complete message it has to give. The name labels the case
// in the test's output.
struct TDamaged {
    const char* Name;
    const char* Text;
    const char* Message;
};

const TDamaged DamagedDeclarations[] = {
    {"OtherClass", "object Module: TDataModule\nend\n",
     "line 1: Module: the declarations hold objects of class TDynBPLClient only, not TDataModule"},
    {"NoName", "object TDynBPLClient\nend\n",
     "line 1: (TDynBPLClient): a declared client has a name: object Name: TDynBPLClient"},
    {"NameTwice", "object A: TDynBPLClient\nend\nobject a: TDynBPLClient\nend\n",
     "line 3: a: the package declares a client named \"A\" already"},
    {"NameOfAFormsClient", "object Orders: TDynBPLClient\nend\n",
     "line 1: Orders: the package declares a client named \"Orders\" already"},
    {"NestedObject", "object A: TDynBPLClient\n  object B: TDynBPLClient\n  end\nend\n",
     "line 2: A: a declared client holds no objects"},
    {"OtherClientProperty", "object A: TDynBPLClient\n  Caption = 'A'\nend\n",
     "line 2: A.Caption: a declared client gives its Services and AppObjects only"},
    {"UnknownItemProperty", "object A: TDynBPLClient\n  AppObjects = <item Hint = 'x' end>\nend\n",
     "line 2: A.AppObjects[0].Hint: an app object has no property Hint"},
    {"StringForAType", "object A: TDynBPLClient\n  AppObjects = <item ObjectType = 'otMenu' end>\nend\n",
     "line 2: A.AppObjects[0].ObjectType: ObjectType takes an identifier, not a string"},
    {"UnknownType", "object A: TDynBPLClient\n  AppObjects = <item ObjectType = otButton end>\nend\n",
     "line 2: A.AppObjects[0].ObjectType: otButton is no TAppObjectType (otCommand, otMenu, ...)"},
    {"GlyphOfNoBitmap", "object A: TDynBPLClient\n  AppObjects = <item Glyph = 'ICON' end>\nend\n",
     "line 2: A.AppObjects[0].Glyph: the package has no bitmap resource \"ICON\""},
    {"IndexBeyond32Bits", "object A: TDynBPLClient\n  AppObjects = <item ImageIndex = 4294967296 end>\nend\n",
     "line 2: A.AppObjects[0].ImageIndex: 4294967296 does not fit in 32 bits"},
    {"NotABoolean", "object A: TDynBPLClient\n  AppObjects = <item Enabled = Yes end>\nend\n",
     "line 2: A.AppObjects[0].Enabled: Enabled takes True or False, not Yes"},
    {"ServicesNotAList", "object A: TDynBPLClient\n  Services = 'A.*'\nend\n",
     "line 2: A.Services: Services takes a list ( ), not a string"},
    {"PropertyTwice",
     "object A: TDynBPLClient\n  AppObjects = <item Glyph = 'NOTE'\n Glyph.Data = {00} end>\nend\n",
     "line 3: A.AppObjects[0].Glyph.Data: Glyph is declared twice"},
    {"Syntax", "object A: TDynBPLClient\n  Services = (\nend\n",
     "line 3: A.Services: a list holds quoted strings up to ')', found 'end'"},
};

class DamagedDeclaration : public ::testing::TestWithParam<TDamaged> {};

// The record is read after the forms, whose clients (decl_form's) are declared already.
TEST_P(DamagedDeclaration, IsRefusedNamingTheLineTheItemAndTheFault) {
    // Starting from the form's clients is what lets NameOfAFormsClient fail: Orders is taken
    // before the record is read.
    TPackageDeclarations declarations = FormDeclarations;
    // Stands in for the package's bitmap resources, with NOTE as the only one. GlyphOfNoBitmap
    // fails on ICON here, while PropertyTwice gets past its first Glyph and reaches the duplicate.
    const auto isBitmap = [](std::string_view name) { return name == "NOTE"; };
    EXPECT_EQ(PackageFile::AddDeclarationRecord(GetParam().Text, isBitmap, declarations), GetParam().Message);
    // A refused record must leave the declarations as they were. In NameTwice the client A is well
    // formed and comes before the fault, yet it may not stay behind.
    EXPECT_EQ(declarations, FormDeclarations);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedDeclaration, ::testing::ValuesIn(DamagedDeclarations),
                         TavikTest::CaseName());

TEST(PackageDeclarations, AFormGivesAGlyphAsDataAndADeclarationByName) {
    // All three calls share this object, so the final check also proves that the refused form did
    // not leave its client A in it.
    TPackageDeclarations declarations;
    EXPECT_EQ(
        PackageFile::AddFormDeclarations(
            "object M: TDataModule\n  object A: TDynBPLClient\n    AppObjects = <item Glyph = 'NOTE' end>\n"
            "  end\nend\n",
            declarations),
        "line 3: A.AppObjects[0].Glyph: a form gives a glyph as Glyph.Data = { ... }");
    // Text that is not in the form format is no error, just a form without declarations. That is
    // what lets a package carry Qt Designer files as form records.
    EXPECT_EQ(PackageFile::AddFormDeclarations("<?xml version=\"1.0\"?>\n<ui/>\n", declarations), "");
    // A record holding nothing but a comment is valid. The predicate can be left empty because
    // there is no glyph whose name would have to be looked up.
    EXPECT_EQ(PackageFile::AddDeclarationRecord("// nothing declared\n", {}, declarations), "");
    EXPECT_TRUE(declarations.Clients.empty());
}

// A start reads the activation and the declarations from the folder cache as the file holds them.
TEST(PackageDeclarations, TheFolderCacheKeepsTheActivationAndTheDeclarations) {
    TTempFolder folder;
    // The packages go into a subfolder so that the cache file lies outside the folder being
    // listed.
    std::filesystem::create_directory(folder.File("p"));
    for (const char* name : {"decl_form.bpl", "decl_code.bpl"})
        std::filesystem::copy_file(FixturePath(name), folder.File(std::string("p/") + name),
                                   std::filesystem::copy_options::none);
    const std::string cache = folder.File("packages.cache");
    std::size_t read = 0;
    // The first listing finds no cache, reads both files and writes the cache that the second
    // listing relies on.
    ListPackageFolder(folder.File("p"), cache, &read);
    EXPECT_EQ(read, 2u);
    // The count is set afresh by each call and not added to: it goes from 2 to 0, which shows that
    // the second listing took everything from the cache without opening a package for its records.
    const std::vector<TDiscoveredPackage> listed = ListPackageFolder(folder.File("p"), cache, &read);
    EXPECT_EQ(read, 0u);
    ASSERT_EQ(listed.size(), 2u);
    // The listing is in name order, decl_code before decl_form, although the files were copied the
    // other way round.
    EXPECT_EQ(listed[0].Info.Declarations, CodeDeclarations);
    EXPECT_EQ(listed[1].Info.Declarations, FormDeclarations);
    for (const TDiscoveredPackage& p : listed)
        EXPECT_EQ(p.Info.Metadata.Activation, paOnDemand) << p.FileName;
}

TEST(PackageMetadataActivation, OnlyOnDemandReadsAsOnDemand) {
    const struct {
        const char* Record;
        TPackageActivation Activation;
    } cases[] = {{"Activation=on-demand\n", paOnDemand},
                 {"Activation=at-start\n", paAtStart},
                 {"Version=1.0.0\n", paAtStart},
                 // A later kind of activation that this library does not know loads at start.
                 {"Activation=on-idle\n", paAtStart}};
    for (const auto& c : cases) {
        // A fresh object for each case, so that the on-demand activation of the first case cannot
        // carry over into those that expect the default.
        TPackageMetadata metadata;
        // An unknown activation is accepted without an error text. Loading at start is the
        // fallback, so a newer package still works with this library, only without the delay.
        EXPECT_EQ(ParsePackageMetadata(c.Record, metadata), "");
        EXPECT_EQ(metadata.Activation, c.Activation) << c.Record;
    }
}

// What tavik_add_package writes for ACTIVATION, run as the script that builds without CMake:
// at-start writes no METADATA, so that a package declaring nothing else keeps its records.
TEST(PackageMetadataActivation, AtStartWritesNoMetadataAndOnDemandOneLine) {
    const struct {
        const char* Argument;
        const char* Metadata; ///< nullptr: no METADATA record
    } cases[] = {
        {"", nullptr}, {"ACTIVATION at-start", nullptr}, {"ACTIVATION on-demand", "Activation=on-demand\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument);
        // Each case runs in its own empty folder; otherwise a METADATA.txt written by one case
        // could be found by another.
        TTempFolder folder;
        // The folder is quoted for the shell but the argument is not, so that "ACTIVATION
        // on-demand" arrives as two words and the empty argument adds none. What follows the -- is
        // left for the script instead of being taken as options of cmake.
        const std::string command = "cd '" + folder.Path() +
                                    "' && cmake -P '" TAVIK_SOURCE_DIR
                                    "/cmake/TavikPackageRecords.cmake' -- Author " +
                                    c.Argument + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string metadata = folder.File("Author.package/METADATA.txt");
        const std::string source = TavikTest::ReadFile(folder.File("Author.package/Author_package.cpp"));
        if (c.Metadata == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(metadata));
            // The generated source must not mention the record either, since a reference to a file
            // that was never written would break the package's build.
            EXPECT_EQ(source.find("METADATA"), std::string::npos);
        } else {
            EXPECT_EQ(TavikTest::ReadFile(metadata), c.Metadata);
        }
    }
}

} // namespace
