// Forms inside the live registry: a plug-in whose clients come from its own form record,
// plug-ins whose form fails, and what a notification walk sees of components being read.

#include <tavik/core/AppObject.h>
#include <tavik/core/BPLClient.h>
#include <tavik/core/DataModule.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/forms/Forms.h>
#include <tavik/platform/typeinfo/TypInfo.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Tavik;

namespace {

using Lines = std::vector<std::string>;

// Only joins strings and does not check that the file exists: "forms_sales" gives the fixture
// folder followed by "/forms_sales.bpl". The expected form sources and error texts below are built
// with the same call, so they hold the path exactly as it was passed to the load.
std::string Fixture(const std::string& name) {
    return std::string(TAVIK_FIXTURE_DIR) + "/" + name + ".bpl";
}

// Binary mode keeps the bytes as they are on disk, because the result is compared whole with what
// WriteForm returns. A path that cannot be opened gives an empty string and no error, so it shows
// up as a failed comparison.
std::string SourceText(const std::string& path) {
    std::ifstream in(std::string(TAVIK_SOURCE_DIR) + "/" + path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const char* NotificationName(TAppObjectNotification n) {
    switch (n) {
    case noRegister:
        return "noRegister";
    case noUnregister:
        return "noUnregister";
    case noChanged:
        return "noChanged";
    case noComponentAssigned:
        return "noComponentAssigned";
    case noComponentUnassigning:
        return "noComponentUnassigning";
    case noIterate:
        return "noIterate";
    case noTakeOver:
        return "noTakeOver";
    }
    return "?";
}

// A component whose published properties report when the reader writes them: Trigger writes
// the caption of the app object Subject (a walk over the registry), Target logs what the tree
// looks like when the reference is resolved, Loaded logs the reference it sees.
class TLoadProbe : public TComponent {
public:
    explicit TLoadProbe(TComponent* owner) : TComponent(owner) {}

    const std::string& Trigger() const { return FTrigger; }
    // The value is stored before the walk starts, and without a Subject it is stored and nothing
    // else happens. The same setter serves the reader and the test, which is how one probe
    // compares "during" with "after".
    void SetTrigger(const std::string& value) {
        FTrigger = value;
        if (Subject != nullptr)
            Subject->SetCaption(value);
    }
    TComponent* Target() const { return FTarget; }
    // Takes down the owner's component count and the target's loading state at the moment of the
    // call, since both change as reading goes on. A non-null value needs a probe that has an
    // owner; a null value is stored without a log line.
    void SetTarget(TComponent* value) {
        FTarget = value;
        if (value != nullptr)
            Log.push_back("Target " + value->Name() + " with " + std::to_string(Owner()->ComponentCount()) +
                          " components, " + (value->IsLoading() ? "loading" : "loaded"));
    }
    // The line records which reference is in place when Loaded runs, so the order of the log shows
    // whether references were resolved before it.
    void Loaded() override {
        TComponent::Loaded();
        Log.push_back("Loaded " + Name() + ", target " + (FTarget != nullptr ? FTarget->Name() : "nil"));
    }

    // Static because the reader creates the probe from its class name in the form text, so a test
    // has no instance to prepare beforehand. SetUp clears both statics, or one test would see the
    // other's subject and lines.
    static inline TAppObject* Subject = nullptr;
    static inline Lines Log;

private:
    std::string FTrigger;
    TComponent* FTarget = nullptr;
};

} // namespace

// An explicit specialisation must stand in a scope that encloses the template's namespace, so the
// unnamed namespace is closed before it and opened again after it. It also has to come before
// SetUp uses it.
template <> const TClassInfo& Tavik::ClassInfoOf<TLoadProbe>() {
    // Built on the first call and kept for the rest of the process. "Trigger" and "Target" are the
    // names the form text uses to reach the two setters.
    static const auto info = MakeClassInfo<TLoadProbe>(
        "TLoadProbe", &ClassInfoOf<TComponent>(),
        {
            Props::String("Trigger", &TLoadProbe::Trigger, &TLoadProbe::SetTrigger),
            Props::Component("Target", "TComponent", &TLoadProbe::Target, &TLoadProbe::SetTarget),
        });
    return *info;
}

namespace {

class FormsInRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so a registry left by an earlier
        // test is reported here and not as odd counts later on.
        ASSERT_EQ(Packages, nullptr) << "a registry was left behind";
        ASSERT_EQ(BaseInstanceCount, 0);
        // The form classes and the probe must be registered before a form is read, since form text
        // names its classes.
        RegisterFormClasses();
        RegisterClass(ClassInfoOf<TLoadProbe>());
        TLoadProbe::Subject = nullptr;
        TLoadProbe::Log.clear();
        Host.reset(new TDynBPLServer(nullptr));
        Host->SetName("Host");
        // The caption is copied into the text when the event is heard, so later changes do not
        // alter earlier entries. The handler writes to Heard, which is declared after Host and so
        // destroyed before it; TearDown therefore resets Host while Heard still exists.
        Host->OnAppObjectNotification = [this](TObject*, TAppObject* object, TAppObjectNotification n) {
            Heard.push_back(object->ObjectID() + " " + NotificationName(n) + " " + object->Caption());
        };
    }
    void TearDown() override {
        Host.reset();
        EXPECT_EQ(Packages, nullptr) << "the registry outlived the last component";
        EXPECT_EQ(BaseInstanceCount, 0);
    }

    // Swapping leaves Heard empty, so each call returns just the events since the previous one.
    Lines TakeHeard() {
        Lines taken;
        taken.swap(Heard);
        return taken;
    }

    // Names in list order, which is the order of joining. The record must still have its client
    // list.
    static Lines ClientNames(const TPackageRec* record) {
        Lines names;
        for (int i = 0; i < record->Clients->Count(); ++i)
            names.push_back(record->Clients->Items(i)->Name());
        return names;
    }

    std::unique_ptr<TDynBPLServer> Host;
    Lines Heard;
};

TEST_F(FormsInRegistry, APackageWhoseInitialisationIsOneLineGetsItsClientsFromItsForm) {
    const PPackageRec record = Host->LoadCustomPackage(Fixture("forms_sales"), "Forms");
    ASSERT_EQ(ClientNames(record), (Lines{"SalesClient", "ReportClient"}));
    // The module registered the app objects once the form was read and the module built.
    EXPECT_EQ(TakeHeard(), (Lines{"forms_sales_SalesClient_Obj0 noRegister Report",
                                  "forms_sales_SalesClient_Obj1 noRegister Sales view"}));

    // The cast is unchecked; it holds because the fixture's first client is a TDynBPLClient.
    auto* sales = static_cast<TDynBPLClient*>(record->Clients->Items(0));
    EXPECT_EQ(sales->Services().Text(), "Sales.*\nSales.Report\n");
    EXPECT_EQ(sales->Description().Text(), "Sales figures\tand reports\n");
    TStringList answers;
    EXPECT_EQ(Host->CallService("Sales.Totals", &answers, false), 1);
    EXPECT_EQ(answers.ToVector(), (Lines{"SalesModule answered Sales.Totals as entry 0"}));

    // The report is an app object of the first client, while its component is the second client of
    // the same form. This shows that a reference between two components of the form was resolved.
    TAppObject* report = sales->AppObjects()->GetObject(0);
    EXPECT_EQ(report->Component(), record->Clients->Items(1));
    report->Execute(); // ReportExecute, bound by name, toggles Checked
    EXPECT_TRUE(report->Checked());
    EXPECT_EQ(TakeHeard(), (Lines{"forms_sales_SalesClient_Obj0 noChanged Report"}));
    // Execute left Checked true. It is put back because the form written below must equal the
    // source file, which an extra changed property would prevent.
    report->SetChecked(false);
    TakeHeard();

    // Written back, the module is its form file again, handler names included.
    auto* module = dynamic_cast<TDataModule*>(sales->Owner());
    // The null check is fatal because the next lines dereference the module.
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->FormSource(), "form SALESMODULE of " + Fixture("forms_sales"));
    EXPECT_EQ(module->WriteForm(), SourceText("tests/fixtures/core/forms_sales/SalesModule.tfm"));

    // The module goes with its package; ReportClient, which the report refers to, goes first.
    Host->UnloadCustomPackage(record);
    EXPECT_EQ(TakeHeard(), (Lines{"forms_sales_SalesClient_Obj0 noComponentUnassigning Report",
                                  "forms_sales_SalesClient_Obj1 noUnregister Sales view",
                                  "forms_sales_SalesClient_Obj0 noUnregister Report"}));
    // The one component left is Host itself.
    EXPECT_EQ(BaseInstanceCount, 1);
}

// Both failing packages are loaded into the same Host one after the other, so anything the first
// leaves behind would show in the second round's counts. The two fail with different classes: a
// form that cannot be read raises EReadError, a form that is absent raises EPackageError.
TEST_F(FormsInRegistry, APackageWhoseFormFailsIsNotLoadedAndLeavesNoClient) {
    struct Case {
        const char* Fixture;
        const char* Expected;
    };
    const Case cases[] = {
        {"forms_broken",
         "forms_broken.bpl: line 8: Second.AppObjects[0].Component: the form has no component named Missing"},
        {"forms_noform", "NOFORM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        try {
            Host->LoadCustomPackage(Fixture(c.Fixture), "Forms");
            ADD_FAILURE() << "loaded";
        } catch (const EReadError& error) {
            EXPECT_STREQ(c.Fixture, "forms_broken");
            // A reverse search that starts at position 0 can match nowhere else, so this checks
            // that the message begins with the text.
            EXPECT_EQ(error.Message.rfind(
                          "Cannot load package " + Fixture(c.Fixture) + ": unit Broken: form BROKEN of ", 0),
                      0u)
                << error.Message;
            EXPECT_NE(error.Message.find(c.Expected), std::string::npos) << error.Message;
        } catch (const EPackageError& error) {
            EXPECT_STREQ(c.Fixture, "forms_noform");
            EXPECT_NE(error.Message.find(c.Expected), std::string::npos) << error.Message;
        }
        // The registry itself still exists because Host is alive; it merely holds no record.
        EXPECT_EQ(Packages->Count(), 0);
        EXPECT_EQ(BaseInstanceCount, 1) << "a client of the failed form survived";
        EXPECT_EQ(TakeHeard(), Lines{});
    }
}

TEST_F(FormsInRegistry, ComponentsBeingReadAreLeftOutOfTheWalkUntilTheWholeFormIsRead) {
    // Clients created outside a load attach to the last package loaded: the form's clients
    // are in the registry while they are read.
    const PPackageRec record = Host->LoadCustomPackage(Fixture("forms_sales"), "Forms");
    // The subject is "Sales view", an app object outside the form that is read below. Changing its
    // caption sends a notification through the registry while the new clients are still loading.
    TLoadProbe::Subject = static_cast<TDynBPLClient*>(record->Clients->Items(0))->AppObjects()->GetObject(1);
    TakeHeard();

    Lines heardByListener;
    // Maps the handler name used in the form text to a function. The sender it receives is the
    // listening client, whose name goes into the line.
    TFormHandlers handlers;
    handlers.Add("Heard",
                 TOnAppObjectNotifyEvent([&](TObject* sender, TAppObject* object, TAppObjectNotification n) {
                     heardByListener.push_back(static_cast<TComponent*>(sender)->Name() + " " +
                                               NotificationName(n) + " " + object->Caption());
                 }));
    auto root = std::unique_ptr<TDataModule>(new TDataModule(nullptr));
    // Target names Later, which stands further down in the text, so the reference cannot be
    // resolved when its line is read. Trigger starts the walk in the middle of reading.
    ReadComponent(root.get(),
                  "object Reader: TDataModule\n"
                  "  object Listener: TDynBPLClient\n"
                  "    OnAppObjectNotification = Heard\n"
                  "  end\n"
                  "  object Probe: TLoadProbe\n"
                  "    Target = Later\n"
                  "    Trigger = 'during'\n"
                  "  end\n"
                  "  object Later: TDynBPLClient\n"
                  "  end\n"
                  "end\n",
                  &handlers);
    ASSERT_EQ(ClientNames(record), (Lines{"SalesClient", "ReportClient", "Listener", "Later"}));
    // The host did hear the change made during reading, so the empty listener list below means
    // that the client was passed over, not that no walk took place.
    EXPECT_EQ(TakeHeard(), (Lines{"forms_sales_SalesClient_Obj1 noChanged during"}));
    EXPECT_EQ(heardByListener, Lines{}) << "a client being read was told";
    // The reference was resolved once every component of the form existed, while they were all
    // still being read; Loaded came after.
    EXPECT_EQ(TLoadProbe::Log,
              (Lines{"Target Later with 3 components, loading", "Loaded Probe, target Later"}));

    // The same setter as during reading, now with the form complete: this time the listener is
    // told as well.
    static_cast<TLoadProbe*>(root->FindComponent("Probe"))->SetTrigger("after");
    EXPECT_EQ(heardByListener, (Lines{"Listener noChanged after"}));
    EXPECT_EQ(TakeHeard(), (Lines{"forms_sales_SalesClient_Obj1 noChanged after"}));

    // The form's clients leave the record before its package is unloaded. Subject points into that
    // package, so it is cleared before the app object is destroyed.
    root.reset();
    TLoadProbe::Subject = nullptr;
    Host->UnloadCustomPackage(record);
}

TEST_F(FormsInRegistry, ClientsReferringToEachOtherGoWithTheirPackage) {
    // The module frees one client while the other's app object still holds it as its
    // component; the reference must be cleared before the client's memory goes.
    const PPackageRec record = Host->LoadCustomPackage(Fixture("forms_crossref"), "Forms");
    ASSERT_EQ(ClientNames(record), (Lines{"Left", "Right"}));
    auto* left = static_cast<TDynBPLClient*>(record->Clients->Items(0));
    auto* right = static_cast<TDynBPLClient*>(record->Clients->Items(1));
    // Each client's app object refers to the other client, so whichever of the two is freed first,
    // a reference to it still exists.
    EXPECT_EQ(left->AppObjects()->GetObject(0)->Component(), right);
    EXPECT_EQ(right->AppObjects()->GetObject(0)->Component(), left);
    Host->UnloadCustomPackage(record);
    EXPECT_EQ(BaseInstanceCount, 1);
}

} // namespace
