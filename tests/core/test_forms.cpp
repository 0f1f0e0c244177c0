// Form files read and written in the test process: the round trip through a golden file,
// each kind of property value, the faults a reader must refuse without leaving anything
// behind, and the writer's refusals.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/BPLClientProps.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/forms/Forms.h>
#include <tavik/platform/graphics/Graphics.h>
#include <tavik/platform/typeinfo/TypInfo.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

std::string SourceFile(const std::string& name) {
    // Binary mode keeps line ends as they are in the file, since the writer's output is compared
    // byte for byte. A missing file is recorded as a failure without ending the test, which then
    // goes on with an empty text.
    std::ifstream in(std::string(TAVIK_SOURCE_DIR) + "/tests/core/golden/" + name, std::ios::binary);
    EXPECT_TRUE(in) << "missing golden file " << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Called without an owner, it gives a root that the unique_ptr alone destroys. Components created
// with that root as their owner belong to it and must not get a smart pointer of their own.
template <class T> std::unique_ptr<T> Make(TComponent* owner = nullptr) {
    return std::unique_ptr<T>(new T(owner));
}

// The result is null both for an unknown name and for a component of another class, so a test that
// is unsure should check it before use.
TDynBPLClient* Client(TComponent* root, const std::string& name) {
    return dynamic_cast<TDynBPLClient*>(root->FindComponent(name));
}

// Handlers every test form may bind: what they were called with goes to Calls.
struct Handlers {
    // The three entries have three different event types, and the reader compares them with the
    // type of the property: "Clicked" cannot be bound to OnServiceCall. Each function captures
    // this, so the object must stay in place and outlive every form bound to it. The cast in
    // "Heard" presumes a component as the sender.
    Handlers() {
        Table
            .Add("Answer", TServiceCallEvent([this](TObject*, const std::string& text, std::int32_t n,
                                                    TObject*, bool& handled) {
                     Calls.push_back("Answer " + text + " " + std::to_string(n));
                     handled = true;
                 }))
            .Add("Clicked",
                 TNotifyEvent([this](TObject* sender) { Calls.push_back("Clicked " + sender->ClassName()); }))
            .Add("Heard",
                 TOnAppObjectNotifyEvent([this](TObject* sender, TAppObject*, TAppObjectNotification) {
                     Calls.push_back("Heard by " + static_cast<TComponent*>(sender)->Name());
                 }));
    }
    TFormHandlers Table;
    std::vector<std::string> Calls;
};

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // This runs before each test in the same process, so registering the classes has to bear
        // repetition. The instance count is taken as a starting value rather than assumed to be
        // zero.
        RegisterFormClasses();
        InstancesBefore = BaseInstanceCount;
    }
    void TearDown() override {
        // The trees are local variables of the test bodies and are gone by now, so a higher count
        // means that a reader or a test left a component behind.
        EXPECT_EQ(BaseInstanceCount, InstancesBefore) << "a component outlived its test";
    }

    std::unique_ptr<TComponent> Read(const std::string& text) {
        // The new root comes back as a raw pointer and is owned from here on by the unique_ptr. If
        // ReadForm throws, there is nothing to take over, and the reader has to clean up by
        // itself.
        return std::unique_ptr<TComponent>(ReadForm(text, nullptr, &H.Table));
    }

    Handlers H;
    std::int32_t InstancesBefore = 0;
};

// ---- round trip

TEST_F(FormsTest, ReadWriteReadGivesTheGoldenFormAndTheSameTree) {
    const std::string golden = SourceFile("forms_roundtrip.tfm");
    // The input says the same as the golden file in another hand: comments, other indentation,
    // letter case, byte escapes and list syntax.
    auto first = Read(SourceFile("forms_input.tfm"));
    // The writer needs the same table as the reader, because it is there that a bound event finds
    // the name to write.
    EXPECT_EQ(WriteComponent(first.get(), &H.Table), golden);

    // Reading the golden text and writing it again must change nothing. This shows that the golden
    // form is stable, where the first comparison shows that differently written input is brought
    // to that form.
    auto second = Read(golden);
    EXPECT_EQ(WriteComponent(second.get(), &H.Table), golden);

    // What only the tree shows: references point into the tree just read, events run the
    // bound handlers, the glyph holds its pixels.
    TDynBPLClient* sales = Client(second.get(), "SalesClient");
    ASSERT_NE(sales, nullptr);
    TAppObject* report = sales->AppObjects()->GetObject(0);
    EXPECT_EQ(report->Component(), second->FindComponent("ReportClient"));
    EXPECT_EQ(report->GetGlyph()->Pixels(0, 0), clRed);
    EXPECT_EQ(report->GetGlyph()->Pixels(1, 0), clBlue);
    // Execute leads to the click handler and the direct call to the service handler, in this
    // order, which is also the order in Calls. Reading and writing the forms must not have run any
    // handler, or the list would be longer.
    report->Execute();
    bool handled = false;
    sales->OnServiceCall(sales, "Sales.Report", 1, nullptr, handled);
    EXPECT_EQ(H.Calls, (std::vector<std::string>{"Clicked TAppObject", "Answer Sales.Report 1"}));
    EXPECT_EQ(second->FindComponent("ReportClient")->FindComponent("Nested")->Owner(),
              second->FindComponent("ReportClient"));
}

TEST_F(FormsTest, TheWriterLeavesOutWhatAReaderCouldNotRestore) {
    auto root = Make<TDataModule>();
    root->SetName("Module");
    auto* client = new TDynBPLClient(root.get());
    client->SetName("Client");
    auto outside = Make<TDynBPLClient>();
    outside->SetName("Outside");
    // The item refers to a component outside the tree, and the event below holds a function that
    // is not in the table. Neither has a name that a reader could resolve, so the expected text
    // has no Component line and no OnServiceCall line, and writing still succeeds.
    client->AppObjects()->Add()->SetComponent(outside.get());
    client->OnServiceCall = [](TObject*, const std::string&, std::int32_t, TObject*, bool&) {};
    // Values such as ImageIndex = -1 and SelfService = False are written out even though nobody
    // set them, whereas the empty Caption and Services do not appear. A new published property can
    // therefore change this text.
    EXPECT_EQ(WriteComponent(root.get(), &H.Table), "object Module: TDataModule\n"
                                                    "  AutoRegister = True\n"
                                                    "  object Client: TDynBPLClient\n"
                                                    "    SelfService = False\n"
                                                    "    AppObjects = <\n"
                                                    "      item\n"
                                                    "        ObjectType = otCustom\n"
                                                    "        ImageIndex = -1\n"
                                                    "        Enabled = True\n"
                                                    "        Visible = True\n"
                                                    "        Checked = False\n"
                                                    "      end>\n"
                                                    "  end\n"
                                                    "end\n");
}

TEST_F(FormsTest, TheWriterRefusesATreeItCannotWriteFaithfully) {
    struct Case {
        const char* Label;
        std::function<void(TComponent* root)> Build;
        const char* Expected;
    };
    // The twins differ in letter case and sit on different levels, one under the root and the
    // other inside the first. They are refused all the same, so names must be unique in the whole
    // tree with case ignored, just as the reader looks them up.
    const Case cases[] = {
        {"name that is no identifier",
         [](TComponent* root) {
             new TDynBPLClient(root);
             root->Components(0)->SetName("Two words");
         },
         "the name \"Two words\" is not an identifier"},
        {"one name twice in the tree",
         [](TComponent* root) {
             auto* a = new TDynBPLClient(root);
             a->SetName("Twin");
             (new TDynBPLClient(a))->SetName("twin");
         },
         "two of its components are named \"twin\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        auto root = Make<TDataModule>();
        root->SetName("Module");
        c.Build(root.get());
        try {
            // Without a handler table the writer still has to check the names. The line after it
            // is reached only when no error was thrown, and that counts as a failure.
            WriteComponent(root.get());
            ADD_FAILURE() << "written";
        } catch (const EWriteError& error) {
            EXPECT_NE(error.Message.find(c.Expected), std::string::npos) << error.Message;
        }
    }
}

// ---- each kind of value

struct ValueCase {
    const char* Label;
    const char* Body; // lines inside the client "C"
    const char* Property;
    const char* Expected; // GetPropValue of the client, or of its first app object for "AppObjects[0].X"
};

class FormValues : public FormsTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(FormValues, ReachThePropertyAsWritten) {
    const ValueCase& c = GetParam();
    // Other is declared after C, so when C's properties are read it does not exist yet. A
    // reference to it can succeed only if references are resolved once the later objects have been
    // created.
    auto root = Read(std::string("object Mod: TDataModule\n  object C: TDynBPLClient\n") + c.Body +
                     "\n  end\n  object Other: TDynBPLClient\n  end\nend\n");
    TObject* object = Client(root.get(), "C");
    std::string property = c.Property;
    // The prefix "AppObjects[0]." has 14 characters; once they are cut off,
    // "AppObjects[0].ObjectType" leaves "ObjectType", which is then read from the first item
    // instead of the client.
    if (property.rfind("AppObjects[0].", 0) == 0) {
        object = Client(root.get(), "C")->AppObjects()->GetObject(0);
        property.erase(0, 14);
    }
    EXPECT_EQ(GetPropValue(object, property), c.Expected);
}

// Strings are joined from quoted parts and bytes without a separator: #$41 is 65, the letter A,
// then comes 'B', and #67 is C, which gives "ABC". The UTF-8 literals are split before the "e"
// because C++ would otherwise take that letter as another digit of the escape \x9F.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormValues,
    ::testing::Values(
        ValueCase{"negative integer", "Tag = -42", "Tag", "-42"},
        ValueCase{"doubled quote and line break", "Caption = 'It''s'#13#10'ok'", "Caption", "It's\r\nok"},
        ValueCase{"hexadecimal byte", "Caption = #$41'B'#67", "Caption", "ABC"},
        ValueCase{"empty string", "Caption = ''", "Caption", ""},
        ValueCase{"UTF-8 bytes as they are",
                  "Caption = 'Gr\xC3\xBC\xC3\x9F"
                  "e'",
                  "Caption",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e"},
        ValueCase{"Boolean in any letter case", "SelfService = tRUE", "SelfService", "True"},
        ValueCase{"string list with .Strings", "Services.Strings = ('A.*'\n 'B')", "Services", "A.*\nB\n"},
        ValueCase{"string list without .Strings", "services = ('x')", "Services", "x\n"},
        ValueCase{"empty string list", "Services = ()", "Services", ""},
        ValueCase{"enumeration by name", "AppObjects = <item ObjectType = otMenu end>",
                  "AppObjects[0].ObjectType", "otMenu"},
        ValueCase{"reference to a later component", "AppObjects = <item Component = Other end>",
                  "AppObjects[0].Component", "Other"},
        ValueCase{"reference to the root", "AppObjects = <item Component = MOD end>",
                  "AppObjects[0].Component", "Mod"},
        ValueCase{"nil reference", "AppObjects = <item Component = nil end>", "AppObjects[0].Component", ""},
        ValueCase{"empty collection", "AppObjects = <>", "AppObjects", "(TAppObjects)"},
        ValueCase{"bound event", "OnServiceCall = answer", "OnServiceCall", "(assigned)"},
        ValueCase{"comment after a value", "Caption = 'a' // not 'b'", "Caption", "a"}),
    [](const auto& info) {
        // gtest accepts letters, digits and underscores in test names, so every other character of
        // the label becomes an underscore: "UTF-8 bytes as they are" turns into
        // "UTF_8_bytes_as_they_are". Labels that differ in punctuation alone would clash. The cast
        // is needed because isalnum is undefined for negative values.
        std::string name;
        for (char ch : std::string(info.param.Label))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST_F(FormsTest, ACollectionIsEmptiedBeforeItsItemsAreRead) {
    auto root = Make<TDynBPLClient>();
    // Two items are there beforehand and the form brings one, so a reader that appended would end
    // with three. The root also takes over the name from its 'object' line, although it existed
    // before the read.
    root->AppObjects()->Add();
    root->AppObjects()->Add();
    ReadComponent(
        root.get(),
        "object C: TDynBPLClient\n  AppObjects = <\n    item\n      Caption = 'only'\n    end>\nend\n");
    ASSERT_EQ(root->AppObjects()->Count(), 1);
    EXPECT_EQ(root->AppObjects()->GetObject(0)->Caption(), "only");
    EXPECT_EQ(root->Name(), "C");
}

TEST_F(FormsTest, AnItemIdentifierIsComposedWithItsOwnersNameFromTheForm) {
    auto root = Read(
        "object M: TDataModule\n  object Named: TDynBPLClient\n    AppObjects = <item end>\n  end\nend\n");
    // The identifier shows the order inside the reader: the client must have its name before the
    // item's identifier is composed, or "Named" would be missing from it.
    EXPECT_EQ(Client(root.get(), "Named")->AppObjects()->GetObject(0)->ObjectID(), "Named_Obj0");
}

// ---- bad input

struct BadCase {
    // One faulty text with the place the error must report. Text is a std::string and not a plain
    // pointer because one input contains a zero byte, which is kept by giving the length
    // explicitly.
    const char* Label;
    std::string Text;
    int Line;
    std::string Item;   // the item the message names; "" for none
    const char* Reason; // a part of the reason
};

// `levels` nested objects, the innermost holding `inner` on its own line.
std::string Deep(int levels, const std::string& inner = {}) {
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "object L" + std::to_string(i) + ": " + (i == 0 ? "TDataModule" : "TDynBPLClient") + "\n";
    text += inner + "\n";
    for (int i = 0; i < levels; ++i)
        text += "end\n";
    return text;
}

// The path of object L<last> in a Deep form: "L1.L2...L<last>".
std::string DeepPath(int last) {
    // The root L0 is not part of the path, as in the messages: 3 gives "L1.L2.L3", and 0 gives an
    // empty string.
    std::string path;
    for (int i = 1; i <= last; ++i)
        path += (i == 1 ? "L" : ".L") + std::to_string(i);
    return path;
}

// A valid first client, so that every fault comes after something was created.
const std::string Head =
    "object Mod: TDataModule\n  object Good: TDynBPLClient\n    Caption = 'made'\n  end\n";

std::vector<BadCase> BadCases() {
    return {
        {"empty file", "", 1, "", "expected 'object', found the end of the file"},
        {"binary junk", std::string("\x00\xff", 2), 1, "", "unexpected character #0"},
        {"object without end", Head + "  object C: TDynBPLClient\n    Caption = 'x'\n", 5, "C",
         "the object is not closed by 'end'"},
        {"text after the root", Head + "end\nend\n", 6, "", "expected the end of the file"},
        {"inherited object", "inherited Mod: TDataModule\nend\n", 1, "",
         "'inherited' objects are not supported"},
        {"unknown class", Head + "  object C: TNoSuchThing\n  end\nend\n", 5, "C",
         "class TNoSuchThing is not registered"},
        {"class not created by name", Head + "  object C: TDynBPLBase\n  end\nend\n", 5, "C",
         "class TDynBPLBase is not registered"},
        {"unknown property", Head + "  object C: TDynBPLClient\n    Colour = 3\n  end\nend\n", 6, "C.Colour",
         "C (TDynBPLClient) has no property Colour"},
        {"unknown suffix", Head + "  object C: TDynBPLClient\n    Services.Lines = ('a')\n  end\nend\n", 6,
         "C.Services.Lines", "has no property Services.Lines"},
        {"string for an integer", Head + "  object C: TDynBPLClient\n    Tag = '1'\n  end\nend\n", 6, "C.Tag",
         "takes a whole number, not a string"},
        {"number for a string", Head + "  object C: TDynBPLClient\n    Caption = 12\n  end\nend\n", 6,
         "C.Caption", "takes a quoted string, not a number"},
        {"number for a Boolean", Head + "  object C: TDynBPLClient\n    SelfService = 1\n  end\nend\n", 6,
         "C.SelfService", "takes True or False"},
        {"unknown enumeration value",
         Head + "  object C: TDynBPLClient\n    AppObjects = <\n      item\n        ObjectType = otNothing\n"
                "      end>\n  end\nend\n",
         8, "C.AppObjects[0].ObjectType", "\"otNothing\" is not a value of TAppObjectType"},
        {"integer out of its type's range",
         Head +
             "  object C: TDynBPLClient\n    AppObjects = <item ImageIndex = 99999999999 end>\n  end\nend\n",
         6, "C.AppObjects[0].ImageIndex", "out of the range"},
        {"integer beyond 64 bits",
         Head + "  object C: TDynBPLClient\n    Tag = 99999999999999999999\n  end\nend\n", 6, "C.Tag",
         "does not fit in 64 bits"},
        {"list of numbers", Head + "  object C: TDynBPLClient\n    Services = ('a' 2)\n  end\nend\n", 6,
         "C.Services", "a list holds quoted strings"},
        {"collection without items",
         Head + "  object C: TDynBPLClient\n    AppObjects = < Caption >\n  end\nend\n", 6, "C.AppObjects",
         "a collection holds 'item'"},
        {"missing component",
         Head + "  object C: TDynBPLClient\n    AppObjects = <\n      item\n        Component = Ghost\n      "
                "end>\n"
                "  end\nend\n",
         8, "C.AppObjects[0].Component", "the form has no component named Ghost"},
        {"duplicate name", Head + "  object GOOD: TDynBPLClient\n  end\nend\n", 5, "GOOD",
         "the form has a component named \"Good\" already"},
        {"name set as a property", Head + "  object C: TDynBPLClient\n    Name = 'D'\n  end\nend\n", 6,
         "C.Name", "a component's name is given on its 'object' line"},
        {"unknown handler", Head + "  object C: TDynBPLClient\n    OnServiceCall = Nobody\n  end\nend\n", 6,
         "C.OnServiceCall", "the root publishes no handler named Nobody"},
        {"handler of another type",
         Head + "  object C: TDynBPLClient\n    OnServiceCall = Clicked\n  end\nend\n", 6, "C.OnServiceCall",
         "handler Clicked does not fit event OnServiceCall, which takes a TServiceCallEvent"},
        {"unclosed string", Head + "  object C: TDynBPLClient\n    Caption = 'open\n  end\nend\n", 6,
         "C.Caption", "a string is not closed"},
        {"byte above 255", Head + "  object C: TDynBPLClient\n    Caption = #300\n  end\nend\n", 6,
         "C.Caption", "a byte written with '#' is 0 to 255"},
        {"property after a nested object", Head + "  object C: TDynBPLClient\n  end\n  Tag = 1\nend\n", 7,
         "Mod", "properties come before the nested objects"},
        {"odd binary data",
         Head +
             "  object C: TDynBPLClient\n    AppObjects = <item Glyph.Data = {\n 424}\n end>\n  end\nend\n",
         7, "C.AppObjects[0].Glyph.Data", "an odd number of hexadecimal digits"},
        {"binary data that is no bitmap",
         Head +
             "  object C: TDynBPLClient\n    AppObjects = <item Glyph.Data = {00112233} end>\n  end\nend\n",
         6, "C.AppObjects[0].Glyph.Data", "Cannot read the bitmap"},
        {"form of another class", "object Mod: TDynBPLClient\nend\n", 1, "Mod",
         "the form describes a TDynBPLClient"},
        {"objects nested too deep", Deep(MaxFormDepth + 1), MaxFormDepth + 1, DeepPath(MaxFormDepth - 1),
         "nested more than 64 levels deep"},
        {"items nested too deep", Deep(MaxFormDepth, "AppObjects = <item end>"), MaxFormDepth + 1,
         DeepPath(MaxFormDepth - 1) + ".AppObjects", "nested more than 64 levels deep"},
        {"file too large", Head + "  // " + std::string(MaxFormSize, 'x') + "\nend\n", 1, "",
         "more than the 16 MiB a form may have"},
    };
}

class FormFaults : public FormsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(FormFaults, NameTheLineAndItemAndLeaveNothingBehind) {
    const BadCase& c = GetParam();
    // The root exists before the read, so the reader may not destroy it on failure and has to
    // bring it back to its former state instead.
    auto root = Make<TDataModule>();
    try {
        ReadComponent(root.get(), c.Text, &H.Table, "form TEST");
        ADD_FAILURE() << "read without an error";
    } catch (const EReadError& error) {
        EXPECT_EQ(error.Line, c.Line) << error.Message;
        EXPECT_EQ(error.Item, c.Item) << error.Message;
        EXPECT_NE(error.Reason.find(c.Reason), std::string::npos) << error.Message;
        // Searching backwards from position 0 can match at the very start only, so this checks
        // that the message begins with the given source name and the line number.
        EXPECT_EQ(error.Message.rfind("form TEST: line " + std::to_string(c.Line) + ": ", 0), 0u)
            << error.Message;
    }
    // In the cases that start with Head, the client Good had been created before the fault was
    // met, so zero shows that it was removed again. A root left in the loading state would also be
    // a remnant of the failed read.
    EXPECT_EQ(root->ComponentCount(), 0);
    EXPECT_FALSE(root->IsLoading());
    EXPECT_EQ(H.Table.BoundHandler("Good.OnServiceCall"), "");
}

// ValuesIn copies the temporary vector, so the texts outlive the call. The labels are turned into
// test names as for FormValues, and no two of them may become equal.
INSTANTIATE_TEST_SUITE_P(Inputs, FormFaults, ::testing::ValuesIn(BadCases()), [](const auto& info) {
    std::string name;
    for (char ch : std::string(info.param.Label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST_F(FormsTest, AFailedReadDestroysANewRootAndTakesBackItemsOfAnExistingOne) {
    // The unknown class comes last on purpose: by then two items have been added and an event has
    // been assigned, so there is something to undo at the root itself, not just among its
    // children.
    const std::string text = "object C: TDynBPLClient\n  AppObjects = <item end item end>\n"
                             "  OnServiceCall = Answer\n  object X: TNoSuchThing\n  end\nend\n";
    EXPECT_THROW(ReadForm(text, nullptr, &H.Table), EReadError);
    // The half-built root was never handed out, so ReadForm alone can destroy it. The check is
    // made here already, before the next root raises the count.
    EXPECT_EQ(BaseInstanceCount, InstancesBefore);

    auto root = Make<TDynBPLClient>();
    EXPECT_THROW(ReadComponent(root.get(), text, &H.Table), EReadError);
    EXPECT_EQ(root->AppObjects()->Count(), 0);
    EXPECT_FALSE(root->IsLoading());
    // The root's own events are entered without a component name in front, unlike
    // "Good.OnServiceCall" for a nested object.
    EXPECT_EQ(H.Table.BoundHandler("OnServiceCall"), "") << "a failed read records no binding";
}

TEST_F(FormsTest, AnErrorFromAComponentsLoadedUndoesTheWholeForm) {
    // TDataModule as a nested object is fine; a root whose Loaded throws is the test's own.
    struct TFussy : TDataModule {
        using TDataModule::TDataModule;
        // The base class finishes first and the exception follows, so the error comes from a form
        // whose text is entirely valid and whose objects have already been created.
        void Loaded() override {
            TDataModule::Loaded();
            throw Exception("not today");
        }
    };
    // The form names TDataModule while the root is of a class derived from it, and that is
    // accepted. TFussy needs no registration, because the root is passed in and not created by its
    // class name.
    auto root = std::unique_ptr<TFussy>(new TFussy(nullptr));
    try {
        ReadComponent(root.get(), "object F: TDataModule\n  object C: TDynBPLClient\n  end\nend\n");
        ADD_FAILURE() << "read";
    } catch (const EReadError& error) {
        // The exception is of another type and knows no position. The reader turns it into an
        // EReadError with the line of the root's 'object' and keeps the original message as the
        // reason.
        EXPECT_EQ(error.Line, 1);
        EXPECT_EQ(error.Reason, "not today");
    }
    // The client C was read without any error, yet it must go as well: a form is taken over as a
    // whole or not at all.
    EXPECT_EQ(root->ComponentCount(), 0);
}

} // namespace
