// The package registry and client registration, driven through real fixture packages.
#include "tests/support/CaseNames.h"
#include "tests/support/RegistryTestUtil.h"

#include <tavik/core/BPLBase_i.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// These texts are compared whole, as part of the lines the probe writes, so each must equal the
// description its fixture package carries, letter for letter. A reworded description in a fixture
// has to be repeated here.
const std::string InitThrowsDescription = "Registry fixture: initialisation fails after a client";
const std::string FiniThrowsDescription = "Registry fixture: finalisation fails";
const std::string NestedDescription = "Registry fixture: loads another package while it loads";
const std::string LeaveDescription = "Registry fixture: clients that outlive the package";
const std::string OwnErrorDescription = "Registry fixture: a service that fails with its own class";

// A record as the probe describes it.
std::string Rec(const std::string& file, int at, const std::string& group, const std::string& description,
                bool handle, bool bit, const std::string& clients) {
    // Rec("a.bpl", 0, "Packages", "d", false, true, "First,Second") gives "a.bpl at 0:
    // group=Packages desc=d handle=0 bit=1 clients=First,Second". The number after "at" is the
    // record's position in Packages, and the handle's value is left out because it differs from
    // run to run.
    return file + " at " + std::to_string(at) + ": group=" + group + " desc=" + description +
           " handle=" + (handle ? "set" : "0") + " bit=" + (bit ? "1" : "0") + " clients=" + clients;
}

// The group defaults to "Packages" because that is what a record holds when the load was given an
// empty group, as most loads here are.
std::string TwoClients(const std::string& file, int at, bool handle, bool bit, const std::string& clients,
                       const std::string& group = "Packages") {
    return Rec(file, at, group, TwoClientsDescription, handle, bit, clients);
}

// Runs `load` and returns the exception it raised (nullptr when none).
std::exception_ptr Raised(const std::function<void()>& load) {
    // The error is kept as a pointer so that a test can first look at the state the load left and
    // can check the same error more than once, as a class and again as its base.
    try {
        load();
    } catch (...) {
        // Catching everything matters: some cases raise a plain int, which a handler for
        // std::exception would let through and so end the test early.
        return std::current_exception();
    }
    return nullptr;
}

// Checks that `error` is an E and that its text is `message` (or contains it, with `part`).
template <class E>
void ExpectError(const std::exception_ptr& error, const std::string& message, bool part = false) {
    // Rethrowing a null pointer is undefined, so the helper has to stop here when nothing was
    // raised. The assertion leaves only this helper; the calling test carries on with its own
    // checks.
    ASSERT_TRUE(error) << "nothing was raised";
    try {
        // Rethrowing lets the catch clauses test the class. The clause for E comes first, so an
        // error of a class derived from E passes too; the last two clauses turn a wrong class into
        // a test failure that shows what arrived.
        std::rethrow_exception(error);
    } catch (const E& e) {
        if (part)
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        else
            EXPECT_EQ(std::string(e.what()), message);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "unexpected exception class: " << e.what();
    } catch (...) {
        ADD_FAILURE() << "unexpected exception that is no std::exception";
    }
}

// ---------------------------------------------------------------------------------------
// A load that succeeds: the record as the package sees it while it initialises and as the
// host sees it afterwards.

struct LoadForm {
    // One successful load: the name and group handed to the server and the group its record must
    // then hold. The two groups differ only for an empty one, which becomes "Packages"; " Tools "
    // keeps its blanks.
    const char* Name;
    // The name to load, from the full name of the copy.
    std::function<std::string(const std::string& copy)> FileName;
    const char* Group;
    const char* ExpectedGroup;
};

// Each case runs on a fresh fixture object, so a load form starts with its own folder state and
// server and can't lean on an earlier form.
class RegistryLoadForms : public RegistryTest, public ::testing::WithParamInterface<LoadForm> {};

TEST_P(RegistryLoadForms, RecordHoldsWhatTheLoadReceived) {
    const LoadForm& form = GetParam();
    // The fixture is placed under a name of its own, and the two names are kept apart: `copy` is
    // the plain full name of the file, while `fileName` is the spelling under test, which may
    // reach the same file by another path.
    const std::string copy = Place("registry_twoclients", "a.bpl");
    const std::string fileName = form.FileName(copy);
    auto server = MakeServer();
    LogPackageEvents(*server);

    const PPackageRec record = server->LoadCustomPackage(fileName, form.Group);

    // Checked with an assertion that ends the test, because the lines below read record 0 and
    // would reach past the end of an empty list.
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(record, RecordAt(0));
    // The record must keep the spelling it was given. For "/t//./a.bpl" it holds exactly that and
    // not the tidied "/t/a.bpl".
    EXPECT_EQ(record->FileName, fileName);
    EXPECT_EQ(record->Group, form.ExpectedGroup);
    EXPECT_EQ(record->Description, TwoClientsDescription);
    EXPECT_NE(record->Handle, 0u);
    // The first load of a new registry takes number 0, which then is both the record's number and
    // the current one. The clients made while the units initialise take their ClientID from it,
    // hence the zeros below.
    EXPECT_EQ(record->AppGroup, 0);
    EXPECT_EQ(CurrentAppGroup, 0);
    EXPECT_TRUE(GroupInUse(0));
    EXPECT_EQ(ClientNames(record), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(ClientAt(record, 0)->ClientID(), 0);
    EXPECT_EQ(ClientAt(record, 1)->ClientID(), 0);
    // Asked with the plain name of the copy and not with `fileName`, so the answer does not depend
    // on how the load spelled the path.
    EXPECT_TRUE(IsMapped(copy));
    // Each step of the load was timed: the read, the mapping, the initialisation and the
    // host's handler.
    for (const double step : {record->LoadTimes.Read, record->LoadTimes.Open, record->LoadTimes.Initialise,
                              record->LoadTimes.Loaded})
        EXPECT_GT(step, 0);
    // While the units initialise, the record is registered with everything but its handle.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "twoclients init #1: " +
                               TwoClients("a.bpl", 0, false, true, "First,Second", form.ExpectedGroup),
                           "loaded " + TwoClients("a.bpl", 0, true, true, "First,Second", form.ExpectedGroup),
                       }));
}

// The last form cuts the six characters of "/a.bpl" from the full name and appends "//./a.bpl", so
// "/t/a.bpl" turns into "/t//./a.bpl": the same file, spelled in a way that tidying would change.
INSTANTIATE_TEST_SUITE_P(
    Forms, RegistryLoadForms,
    ::testing::Values(
        LoadForm{"NamedGroup", [](const std::string& c) { return c; }, "Tools", "Tools"},
        LoadForm{"EmptyGroup", [](const std::string& c) { return c; }, "", "Packages"},
        LoadForm{"GroupKeptAsGiven", [](const std::string& c) { return c; }, " Tools ", " Tools "},
        LoadForm{"FileNameNotNormalised",
                 [](const std::string& c) { return c.substr(0, c.size() - 6) + "//./a.bpl"; }, "x", "x"}),
    CaseName());

// A record's number and its position in Packages are different things. Loads a, b and c take
// numbers 0, 1 and 2; unloading b frees 1; d then takes number 1 but is appended at position 2,
// behind c, which has moved up to position 1 and keeps number 2.
TEST_F(RegistryTest, NumbersAreAllocatedLowestFreeFirst) {
    auto server = MakeServer();
    // Each load needs its own copy of the fixture, since one file can be registered only once,
    // whatever name it is reached by.
    for (const char* name : {"a.bpl", "b.bpl", "c.bpl"})
        server->LoadCustomPackage(Place("registry_twoclients", name), "");
    ASSERT_EQ(Packages->Count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RecordAt(i)->AppGroup, i);

    // The argument is a position in Packages, not a number. Here both happen to be 1, as nothing
    // has been unloaded yet.
    server->InternalUnloadCustomPackage(1);
    EXPECT_EQ(CurrentAppGroup, 2) << "an unload does not change the current number";
    EXPECT_FALSE(GroupInUse(1));

    const PPackageRec d = server->LoadCustomPackage(Place("registry_twoclients", "d.bpl"), "");
    EXPECT_EQ(d->AppGroup, 1);
    EXPECT_EQ(CurrentAppGroup, 1);
    ASSERT_EQ(Packages->Count(), 3);
    EXPECT_EQ(ShortName(RecordAt(0)), "a.bpl");
    EXPECT_EQ(ShortName(RecordAt(1)), "c.bpl");
    EXPECT_EQ(RecordAt(2), d);
    // The client carries its record's number, 1, and not the position 2 at which the record
    // stands.
    EXPECT_EQ(ClientAt(d, 0)->ClientID(), 1);
}

// The set of used numbers belongs to the registry, but the current number does not. With a and b
// loaded the current number is 1; it stays 1 while the registry is gone and while the new one is
// empty, and the first load into the new set takes 0.
TEST_F(RegistryTest, RecreatedRegistryStartsNumbersAtZero) {
    auto server = MakeServer();
    server->LoadCustomPackage(Place("registry_twoclients", "a.bpl"), "");
    server->LoadCustomPackage(Place("registry_twoclients", "b.bpl"), "");
    // The server is the last component left outside design state once its packages are unloaded,
    // so destroying it takes the registry with it.
    server.reset();
    ASSERT_EQ(Packages, nullptr);
    EXPECT_EQ(CurrentAppGroup, 1) << "the current number survives the registry";

    server = MakeServer();
    EXPECT_EQ(CurrentAppGroup, 1);
    EXPECT_EQ(server->LoadCustomPackage(Place("registry_twoclients", "c.bpl"), "")->AppGroup, 0);
}

// ---------------------------------------------------------------------------------------
// Duplicate loads are refused before anything is allocated.

struct DuplicateCase {
    // Registered is the file name the first copy gets; Query turns that copy's full name into the
    // name the second load asks for.
    const char* Name;
    const char* Registered;
    std::function<std::string(const std::string& registered)> Query;
};

class RegistryDuplicate : public RegistryTest, public ::testing::WithParamInterface<DuplicateCase> {};

// The refusal must come before any side effect, so the test notes the state after the first load
// and compares it after the second: the record count, both views of the numbers, and the probe's
// silence.
TEST_P(RegistryDuplicate, RefusedWithTheRegisteredNameAndDescription) {
    const DuplicateCase& c = GetParam();
    const std::string registered = Place("registry_twoclients", c.Registered);
    auto server = MakeServer();
    server->LoadCustomPackage(registered, "");
    // Reading the lines also clears them, so the check at the end sees only what the second load
    // wrote.
    Lines();
    // Two checks cover the numbers. A number taken and not given back would move the open bit; one
    // taken and released again would restore the open bit but still show in CurrentAppGroup, which
    // a release leaves as it is.
    const int openBit = AppGroups->OpenBit();

    const std::exception_ptr error = Raised([&] { server->LoadCustomPackage(c.Query(registered), "Other"); });

    // The message names the registered file and not the name that was asked for, which shows when
    // the two differ in letter case.
    ExpectError<EPackageLoadError>(error, "Package already loaded:\r  " + registered + "\r  " +
                                              TwoClientsDescription);
    // The same error is checked again as the base class, so a host that catches only EPackageError
    // also gets the refusal.
    ExpectError<EPackageError>(error, "Package already loaded:", true);
    EXPECT_EQ(Packages->Count(), 1);
    EXPECT_EQ(CurrentAppGroup, 0) << "no number was allocated";
    EXPECT_EQ(AppGroups->OpenBit(), openBit);
    EXPECT_TRUE(Lines().empty()) << "the package must not initialise again";
}

// Raises the letters a to z and leaves all other characters, so slashes, digits and dots stay. It
// works on the whole path, folders included: "/t/Alpha.bpl" becomes "/T/ALPHA.BPL".
std::string Upper(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

// Where the file system tells letter case apart, the upper-case name has no file behind it, so
// that refusal can only come from comparing names. The "%s" case makes sure a file name passes
// into the message as plain text and is not taken for a placeholder.
INSTANTIATE_TEST_SUITE_P(Names, RegistryDuplicate,
                         ::testing::Values(DuplicateCase{"SameName", "Alpha.bpl",
                                                         [](const std::string& r) { return r; }},
                                           DuplicateCase{"OtherLetterCase", "Alpha.bpl",
                                                         [](const std::string& r) { return Upper(r); }},
                                           DuplicateCase{"PlaceholderInTheName", "a%sb.bpl",
                                                         [](const std::string& r) { return r; }}),
                         CaseName());

// The registered file under another name is refused as well, naming both names, and
// nothing of it stays once the registered name is unloaded.

struct OtherNameCase {
    const char* Name;
    // Makes another name of the registered file `registered` in `folder`; returns it.
    std::function<std::string(const TTempFolder& folder, const std::string& registered)> Make;
};

// Here the names really differ, so comparing them is not enough: the registry has to notice that
// both lead to one file.
class RegistryOtherName : public RegistryTest, public ::testing::WithParamInterface<OtherNameCase> {};

TEST_P(RegistryOtherName, RefusedWithBothNamesAndNothingLeftBehind) {
    const std::string registered = Place("registry_twoclients", "Alpha.bpl");
    // The other name is made from the placed copy before the load, so both names exist when the
    // server has to tell whether they mean the same file.
    const std::string other = GetParam().Make(Folder, registered);
    auto server = MakeServer();
    server->LoadCustomPackage(registered, "");
    Lines();

    const std::exception_ptr error = Raised([&] { server->LoadCustomPackage(other, "Other"); });

    // Unlike a repeated name, this message has a third line with the refused name; without it the
    // user would read only a name they did not ask for.
    ExpectError<EPackageLoadError>(error, "Package already loaded:\r  " + registered + "\r  " +
                                              TwoClientsDescription + "\r  (the same file as " + other + ")");
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0)->FileName, registered);
    EXPECT_EQ(ClientNames(RecordAt(0)), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(CurrentAppGroup, 0) << "no number was allocated";
    // Number 1 is the one a second record would have taken, since the first holds 0.
    EXPECT_FALSE(GroupInUse(1));
    EXPECT_TRUE(Lines().empty()) << "the package must not initialise again";

    // A mapping is counted by the system, so a second open of the same module that was not closed
    // again would show only now: the single unload would leave the module mapped.
    server->InternalUnloadCustomPackage(0);
    EXPECT_EQ(Packages->Count(), 0);
    EXPECT_FALSE(IsMapped(registered)) << "no second load may keep the module mapped";
    // The two lines are the package's own at the start and end of its finalisation. No package
    // events are logged in this test, so they add none.
    EXPECT_EQ(Lines().size(), 2u) << "it finalised once";
}

// The links and the detours through "." and ".." need different means to be recognised. The last
// two differ in spelling alone, while the symbolic link leads to the file from another entry in
// the folder.
INSTANTIATE_TEST_SUITE_P(
    Names, RegistryOtherName,
    ::testing::Values(OtherNameCase{"SymbolicLink",
                                    [](const TTempFolder& f, const std::string& r) {
                                        std::filesystem::create_symlink(r, f.File("link.bpl"));
                                        return f.File("link.bpl");
                                    }},
                      OtherNameCase{"HardLink",
                                    [](const TTempFolder& f, const std::string& r) {
                                        // A hard link is an equal second entry for the file, with
                                        // no target to resolve. Tidying or resolving the path
                                        // leaves "hard.bpl" as it is, so only the identity of the
                                        // file itself shows that it is already loaded.
                                        std::filesystem::create_hard_link(r, f.File("hard.bpl"));
                                        return f.File("hard.bpl");
                                    }},
                      OtherNameCase{
                          "CurrentFolderStep",
                          [](const TTempFolder& f, const std::string&) { return f.Path() + "/./Alpha.bpl"; }},
                      OtherNameCase{"ParentFolderStep",
                                    [](const TTempFolder& f, const std::string&) {
                                        // The folder has to exist, because the system walks
                                        // through "sub" before it goes back up; without it the
                                        // name would lead nowhere and the load would fail for
                                        // another reason.
                                        std::filesystem::create_directories(f.File("sub"));
                                        return f.Path() + "/sub/../Alpha.bpl";
                                    }}),
    CaseName());

// ---------------------------------------------------------------------------------------
// A load that fails leaves no record and no number behind, and no module in memory.

struct FailedLoadCase {
    // One load that must fail. Arm may be null when the server's handlers need no change, and
    // Lines gets the bare file name because the probe writes records without their folder.
    const char* Name;
    // Prepares the file in the folder and returns its full name.
    std::function<std::string(const TTempFolder&)> File;
    // Assigns the server's handlers for the failing load.
    std::function<void(TDynBPLServer&)> Arm;
    std::function<void(const std::exception_ptr&, const std::string& file)> Check;
    // The probe lines the failed load writes, from the file's name without its folder.
    std::function<std::vector<std::string>(const std::string& file)> Lines;
};

// What an error that is no std::exception becomes, after "<step> of package <file> failed: ".
const std::string NoStandardException =
    "it raised an exception of type int, a type the framework does not know (no std::exception)";

// All cases share one body, so whatever the stage at which the load breaks off, the same state is
// required afterwards.
class RegistryFailedLoad : public RegistryTest, public ::testing::WithParamInterface<FailedLoadCase> {};

// One package is registered first and takes position 0 and number 0. The failing load therefore
// works at position 1 with number 1, which is why the expected lines say "at 1" and the checks
// below ask for number 1.
TEST_P(RegistryFailedLoad, LeavesNothingBehind) {
    const FailedLoadCase& c = GetParam();
    auto server = MakeServer();
    // This has to come before Arm: the handlers that refuse a load wrap the logging handler they
    // find and call it first.
    LogPackageEvents(*server);
    // The fixture itself, so that the nested fixture's own load of it is a duplicate.
    server->LoadCustomPackage(RegistryFixture("registry_twoclients"), "");
    Lines();
    const std::string file = c.File(Folder);
    if (c.Arm)
        c.Arm(*server);

    // Only the error is captured here. It is checked before the state, so a wrong failure is
    // reported as such and not just by its after-effects.
    const std::exception_ptr error = Raised([&] { server->LoadCustomPackage(file, ""); });

    c.Check(error, file);
    EXPECT_EQ(Lines(), c.Lines(std::filesystem::path(file).filename().string()));
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(ShortName(RecordAt(0)), "registry_twoclients.bpl");
    EXPECT_FALSE(GroupInUse(1)) << "the failed load's number is released";
    // This holds even for a file that does not exist, so the number is taken before the file is
    // read. Clients the host makes afterwards go by this number and find no record for it.
    EXPECT_EQ(CurrentAppGroup, 1) << "and stays the current number";
    EXPECT_FALSE(IsMapped(file)) << "the module must not stay loaded";

    // Puts plain logging handlers back in place of the one Arm may have set, which would refuse
    // the next load as well.
    LogPackageEvents(*server);
    // The next load getting number 1 again shows that the released number can really be used and
    // that the failure did not stop the registry from working.
    EXPECT_EQ(server->LoadCustomPackage(Place("registry_twoclients", "next.bpl"), "")->AppGroup, 1);
}

// Builds a handler that logs the record and then refuses it. A handler must be assigned already,
// since the old one is called without a check.
void RefuseInOnPackageLoaded(TDynBPLServer& server) {
    auto log = server.OnPackageLoaded;
    // The old handler is captured by value because this assignment replaces it on the server.
    // Logging before the throw puts the "loaded" line into the probe, which proves that the load
    // had got as far as the host.
    server.OnPackageLoaded = [log](TObject* sender, PPackageRec record) {
        log(sender, record);
        throw HostRefusal("the host refuses " + ShortName(record));
    };
}

INSTANTIATE_TEST_SUITE_P(
    Failures, RegistryFailedLoad,
    ::testing::Values(
        FailedLoadCase{"MissingFile", [](const TTempFolder& f) { return f.Path() + "/missing.bpl"; }, nullptr,
                       [](const std::exception_ptr& e, const std::string& file) {
                           // Only the file's name is looked for; the rest of the text is left
                           // open, as the reason comes from a failure below the registry.
                           ExpectError<EPackageError>(e, file, true);
                       },
                       [](const std::string&) { return std::vector<std::string>{}; }},
        FailedLoadCase{"NotAPackage",
                       [](const TTempFolder& f) { return f.Write("notes.bpl", "only some text\n"); }, nullptr,
                       [](const std::exception_ptr& e, const std::string& file) {
                           ExpectError<EPackageError>(e, file, true);
                       },
                       [](const std::string&) { return std::vector<std::string>{}; }},
        FailedLoadCase{
            "InitialisationFailsAfterAClient",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_initthrows", "initthrows.bpl"); },
            nullptr,
            [](const std::exception_ptr& e, const std::string& file) {
                // The unit's own text follows the package and the unit's name. Both expected lines
                // show handle=0, since the load breaks off while the units initialise and the
                // record gets its handle after that.
                ExpectError<EPackageError>(e, "Cannot load package " + file +
                                                  ": unit Refuse: registry_initthrows refuses to start");
            },
            [](const std::string& f) {
                // The client leaves the record while the record still exists.
                return std::vector<std::string>{
                    "initthrows init: " + Rec(f, 1, "Packages", InitThrowsDescription, false, true, "Doomed"),
                    "initthrows fini done: " + Rec(f, 1, "Packages", InitThrowsDescription, false, true, ""),
                };
            }},
        FailedLoadCase{
            "OnPackageLoadedRefuses",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_twoclients", "refused.bpl"); },
            RefuseInOnPackageLoaded,
            [](const std::exception_ptr& e, const std::string&) {
                // The host's own exception comes back with its class and text unchanged, with no
                // "Cannot load package" in front, so the host can recognise its refusal.
                ExpectError<HostRefusal>(e, "the host refuses refused.bpl");
            },
            [](const std::string& f) {
                // The module goes again, its clients leaving the record first;
                // no unload events fire for a load that never succeeded.
                return std::vector<std::string>{
                    "twoclients init #1: " + TwoClients(f, 1, false, true, "First,Second"),
                    "loaded " + TwoClients(f, 1, true, true, "First,Second"),
                    "twoclients fini: " + TwoClients(f, 1, true, true, "First,Second"),
                    "twoclients fini done: " + TwoClients(f, 1, true, true, ""),
                };
            }},
        FailedLoadCase{
            "OnPackageLoadedRefusesAndFinalisationFails",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_finithrows", "finithrows.bpl"); },
            RefuseInOnPackageLoaded,
            [](const std::exception_ptr& e, const std::string&) {
                // Two errors occur here: the host refuses, and undoing the load then fails in the
                // package's finalisation. The first one must reach the caller, as it is the reason
                // why the load failed.
                ExpectError<HostRefusal>(e, "the host refuses finithrows.bpl");
            },
            [](const std::string& f) {
                // The client list is already empty when the finalisation writes its line. No "fini
                // done" follows, because the finalisation raises, yet the record and the module
                // must be gone all the same.
                return std::vector<std::string>{
                    "finithrows init: " + Rec(f, 1, "Packages", FiniThrowsDescription, false, true, "Last"),
                    "loaded " + Rec(f, 1, "Packages", FiniThrowsDescription, true, true, "Last"),
                    "finithrows fini: " + Rec(f, 1, "Packages", FiniThrowsDescription, true, true, ""),
                };
            }},
        FailedLoadCase{
            "UnitRaisesNoStandardException",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_oddthrows", "oddthrows.bpl"); },
            nullptr,
            [](const std::exception_ptr& e, const std::string& file) {
                // The file is named twice: once by the load's own prefix and once by the inner
                // text that stands in for an error without a message. The int itself can't be
                // passed on as text, so its type is reported.
                ExpectError<EPackageError>(e, "Cannot load package " + file +
                                                  ": unit OddThrows: Initialization of package " + file +
                                                  " failed: " + NoStandardException);
            },
            [](const std::string&) { return std::vector<std::string>{}; }},
        FailedLoadCase{"OnPackageLoadedRaisesNoStandardException",
                       [](const TTempFolder& f) { return PlaceFixture(f, "registry_twoclients", "odd.bpl"); },
                       [](TDynBPLServer& server) {
                           auto log = server.OnPackageLoaded;
                           server.OnPackageLoaded = [log](TObject* sender, PPackageRec record) {
                               log(sender, record);
                               // Thrown after the logging handler ran, so the case gets to the
                               // same point as a refusal and differs only in the kind of error.
                               throw 42; // NOLINT(hicpp-exception-baseclass): what the case is about
                           };
                       },
                       [](const std::exception_ptr& e, const std::string& file) {
                           // The int is turned into an EPackageError that names the handler and
                           // the package, so callers that catch only package errors or
                           // std::exception still see it.
                           ExpectError<EPackageError>(e, "OnPackageLoaded of package " + file +
                                                             " failed: " + NoStandardException);
                       },
                       [](const std::string& f) {
                           // The four lines equal those of an ordinary refusal: the load is undone
                           // in the same steps whatever type was thrown.
                           return std::vector<std::string>{
                               "twoclients init #1: " + TwoClients(f, 1, false, true, "First,Second"),
                               "loaded " + TwoClients(f, 1, true, true, "First,Second"),
                               "twoclients fini: " + TwoClients(f, 1, true, true, "First,Second"),
                               "twoclients fini done: " + TwoClients(f, 1, true, true, ""),
                           };
                       }},
        FailedLoadCase{
            "NestedLoadOfARegisteredPackage",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_nested", "nested.bpl"); }, nullptr,
            [](const std::exception_ptr& e, const std::string& file) {
                // The fixture tries to load registry_twoclients from its own folder, which the
                // test body has already registered under that very name. The inner refusal keeps
                // its class, EPackageLoadError, while the outer load puts its package and unit in
                // front of the text.
                ExpectError<EPackageLoadError>(
                    e, "Cannot load package " + file + ": unit Nested: Package already loaded:\r  " +
                           RegistryFixture("registry_twoclients") + "\r  " + TwoClientsDescription);
            },
            [](const std::string&) { return std::vector<std::string>{}; }},
        FailedLoadCase{
            "OnPackageLoadedPassesOnThePackagesOwnError",
            [](const TTempFolder& f) { return PlaceFixture(f, "registry_ownerror", "ownerror.bpl"); },
            [](TDynBPLServer& server) {
                auto log = server.OnPackageLoaded;
                // The server is captured by reference, which holds because the handler is stored
                // in that server and goes with it.
                server.OnPackageLoaded = [log, &server](TObject* sender, PPackageRec record) {
                    log(sender, record);
                    // The service belongs to the package being loaded, so the error is raised by
                    // its code while the host's handler is still running.
                    server.CallService("Registry.Fail", nullptr, false);
                };
            },
            [](const std::exception_ptr& e, const std::string& file) {
                // Its class is gone with the package: what it was survives as text.
                ExpectError<EPackageError>(e, "OnPackageLoaded of package " + file +
                                                  " failed: (anonymous namespace)::TOwnError: the "
                                                  "plug-in failed in its own way");
            },
            [](const std::string& f) {
                // Only the host's handler writes a line here; the package is undone without a word
                // from the probe.
                return std::vector<std::string>{
                    "loaded " + Rec(f, 1, "Packages", OwnErrorDescription, true, true, "Failing"),
                };
            }}),
    CaseName());

// ---------------------------------------------------------------------------------------
// A unit's start-up that fails: the error names the package, the unit and, when a handler
// of the registry raised it, that handler's component. Another package's listener that
// raises does so for every load that registers an app object, each time naming that load.

struct StartUpErrorCase {
    // One unit start-up that fails while another package listens. Fixture chooses the package, and
    // Copy the name it is placed under, which also selects what goes wrong.
    const char* Name;
    const char* Fixture;
    const char* Copy; // the copy's file name; the reports fixture acts on it
    // Checks the class; the message is `Expected` after "Cannot load package <file>: ".
    std::function<void(const std::exception_ptr&, const std::string& message)> Check;
    const char* Expected;
};

// The listener is a package of its own, so an error can start in one package's handler while
// another package's unit is being initialised.
class RegistryStartUpError : public RegistryTest, public ::testing::WithParamInterface<StartUpErrorCase> {};

TEST_P(RegistryStartUpError, NamesThePackageTheUnitAndTheHandler) {
    const StartUpErrorCase& c = GetParam();
    auto server = MakeServer();
    const std::string listener = Place("registry_listener", "Listener.bpl");
    server->LoadCustomPackage(listener, "");
    const std::string file = Place(c.Fixture, c.Copy);

    // The load is tried twice and must fail with exactly the same text. A name put in front of a
    // message that was kept from the first attempt would show up in the second one, as would a
    // module left mapped.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        c.Check(Raised([&] { server->LoadCustomPackage(file, ""); }),
                "Cannot load package " + file + ": " + c.Expected);
        // The one record is the listener's. The assertion ends the test if more are left, since
        // the unload below counts on the listener being at position 0.
        ASSERT_EQ(Packages->Count(), 1);
        EXPECT_FALSE(IsMapped(file));
    }

    server->InternalUnloadCustomPackage(0);
    // The registry_reports cases fail only through the listener, so they must load once it is
    // gone. registry_stdthrows raises by itself and would fail here too, so it is left out.
    if (std::string(c.Fixture) == "registry_reports") {
        EXPECT_NE(server->LoadCustomPackage(file, ""), nullptr) << "without the listener it loads";
    }
}

// Gives ExpectError the two-argument form that Check needs: a default argument is not part of a
// function's type, so ExpectError itself can't be stored there. The text must match in full, while
// a class derived from E is still accepted.
template <class E> void Exactly(const std::exception_ptr& error, const std::string& message) {
    ExpectError<E>(error, message);
}

// The class depends on what was raised: a framework error such as EListError keeps its class and
// only its text grows, while other standard errors arrive as EPackageError. The handler's
// component is named only when a handler raised, so the last case has no such part.
INSTANTIATE_TEST_SUITE_P(
    Errors, RegistryStartUpError,
    ::testing::Values(
        StartUpErrorCase{
            "NotificationHandlerRaisesAStandardError", "registry_reports", "Reports.bpl",
            Exactly<EPackageError>,
            "unit ReportsMain: the OnAppObjectNotification handler of component Listener raised: "
            "notification handler throws"},
        StartUpErrorCase{
            "NotificationHandlerRaisesAFrameworkError", "registry_reports", "Typed.bpl", Exactly<EListError>,
            "unit ReportsMain: the OnAppObjectNotification handler of component Listener raised: "
            "the listener's list is full"},
        StartUpErrorCase{"ServiceHandlerRaises", "registry_reports", "Calls.bpl", Exactly<EPackageError>,
                         "unit ReportsMain: the OnServiceCall handler of component Listener raised: "
                         "service handler throws"},
        StartUpErrorCase{"UnitRaisesAStandardError", "registry_stdthrows", "StdThrows.bpl",
                         Exactly<EPackageError>, "unit StdThrows: the start-up failed in the standard way"}),
    CaseName());

// The "#1" in the expected line counts initialisations within one image. Had the refused load left
// its module mapped, the second load would find the old image, and the line would be absent or
// carry a higher count.
TEST_F(RegistryTest, ReloadAfterARefusedLoadRunsAFreshImage) {
    const std::string file = Place("registry_twoclients", "refused.bpl");
    auto server = MakeServer();
    server->OnPackageLoaded = [](TObject*, PPackageRec) { throw HostRefusal("not now"); };
    EXPECT_THROW(server->LoadCustomPackage(file, ""), HostRefusal);
    // The handler has to go before the second load, which it would refuse just like the first. The
    // lines of the refused load are then read away so that only the new one's remain.
    server->OnPackageLoaded = nullptr;
    Lines();

    const PPackageRec record = server->LoadCustomPackage(file, "");

    EXPECT_EQ(record->AppGroup, 0);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "twoclients init #1: " + TwoClients("refused.bpl", 0, false, true, "First,Second"))
        << "the refused load's image must be gone, and this load initialise a new one";
}

// ---------------------------------------------------------------------------------------
// Unloading.

TEST_F(RegistryTest, UnloadRunsItsStepsInOrder) {
    // Three packages are loaded so that the one in the middle can go: this shows both that the
    // record behind it moves up and that the numbers of the others stay.
    auto server = MakeServer();
    for (const char* name : {"a.bpl", "b.bpl", "c.bpl"})
        server->LoadCustomPackage(Place("registry_twoclients", name), "");
    const PPackageRec b = RecordAt(1);
    const PPackageRec c = RecordAt(2);
    // Copied beforehand because the handler compares the record with them, and because the record
    // `b` no longer exists once the unload returns. `c` stays valid: it is the same record at a
    // new position.
    const std::string bFile = b->FileName;
    const HMODULE bHandle = b->Handle;
    LogPackageEvents(*server);
    auto log = server->OnPackageUnLoaded;
    // The handler captures the test's locals by reference, and these are destroyed before the
    // server, which was declared first. It must therefore be removed before the test ends.
    server->OnPackageUnLoaded = [&, log](TObject* sender, PPackageRec record) {
        log(sender, record);
        // Still in place, every field but the client list readable.
        EXPECT_EQ(Packages->IndexOf(record), 1);
        EXPECT_EQ(record->FileName, bFile);
        EXPECT_EQ(record->Group, "Packages");
        EXPECT_EQ(record->Description, TwoClientsDescription);
        EXPECT_EQ(record->Handle, bHandle);
        EXPECT_EQ(record->AppGroup, 1);
        // The client list is freed before this event, so code that runs from the handler and goes
        // over the records has to expect a record without a list.
        EXPECT_EQ(record->Clients, nullptr);
    };
    Lines();

    server->InternalUnloadCustomPackage(1);
    // The server unloads a and c when it is destroyed. This handler would then run for them with
    // its checks for b, and after the locals it refers to are gone.
    server->OnPackageUnLoaded = nullptr;

    // The lines show the order: the host is asked while all is in place, then the number is
    // released (bit=0), the units finalise and their clients leave, the list is freed and the
    // module unmapped, and only then does the host hear that the package is unloaded.
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "unload " + TwoClients("b.bpl", 1, true, true, "First,Second"),
                           "twoclients fini: " + TwoClients("b.bpl", 1, true, false, "First,Second"),
                           "twoclients fini done: " + TwoClients("b.bpl", 1, true, false, ""),
                           "unloaded " + TwoClients("b.bpl", 1, true, false, "freed") + " unmapped",
                       }));
    ASSERT_EQ(Packages->Count(), 2);
    EXPECT_EQ(RecordAt(1), c) << "the records behind it move up";
    // The current number is that of the last load, c, and an unload elsewhere does not touch it.
    EXPECT_EQ(CurrentAppGroup, 2);
    EXPECT_FALSE(GroupInUse(1));
    EXPECT_TRUE(GroupInUse(2));
}

// The event before the unload is the host's chance to object. An exception from it must reach the
// caller with the record, its number, its clients and the mapping all untouched.
TEST_F(RegistryTest, RefusalInOnPackageUnLoadChangesNothing) {
    const std::string file = Place("registry_twoclients", "a.bpl");
    auto server = MakeServer();
    const PPackageRec record = server->LoadCustomPackage(file, "");
    LogPackageEvents(*server);
    auto log = server->OnPackageUnLoad;
    server->OnPackageUnLoad = [log](TObject* sender, PPackageRec r) {
        log(sender, r);
        throw HostRefusal("keep it");
    };
    Lines();

    EXPECT_THROW(server->InternalUnloadCustomPackage(0), HostRefusal);

    // Only the host's own line appears: the package's finalisation must not have started when the
    // refusal comes, as it could not be taken back.
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{"unload " + TwoClients("a.bpl", 0, true, true, "First,Second")}));
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0), record);
    EXPECT_TRUE(GroupInUse(0));
    EXPECT_EQ(ClientNames(record), (std::vector<std::string>{"First", "Second"}));
    EXPECT_TRUE(IsMapped(file));
    // Removed because the server unloads the remaining package when it is destroyed, and the
    // handler would refuse that as well.
    server->OnPackageUnLoad = nullptr;
}

// With one package loaded only position 0 is valid. The positions tried lie below the list, just
// behind its end and well beyond it.
TEST_F(RegistryTest, UnloadOfAPositionOutsidePackagesRaises) {
    auto server = MakeServer();
    server->LoadCustomPackage(Place("registry_twoclients", "a.bpl"), "");
    for (int index : {-1, 1, 7})
        EXPECT_THROW(server->InternalUnloadCustomPackage(index), EListError) << index;
    EXPECT_EQ(Packages->Count(), 1);
}

// One unload that fails. Lines holds the complete expected output, with the fixed file name
// "fails.bpl" that the test gives each copy.
struct UnloadFailureCase {
    const char* Name;
    const char* Fixture;
    std::function<void(TDynBPLServer&)> Arm;
    std::function<void(const std::exception_ptr&)> Check;
    std::vector<std::string> Lines;
};

// Unlike a refusal before the unload, these failures come when the package has already begun to
// go, so there is no way back and the unload has to be completed.
class RegistryUnloadFailure : public RegistryTest, public ::testing::WithParamInterface<UnloadFailureCase> {};

TEST_P(RegistryUnloadFailure, RecordGoesAndNumberStaysReleased) {
    const UnloadFailureCase& c = GetParam();
    const std::string file = Place(c.Fixture, "fails.bpl");
    auto server = MakeServer();
    server->LoadCustomPackage(file, "");
    // The events are logged only after the load, and the lines read so far are dropped, so the
    // expected output starts with the unload.
    LogPackageEvents(*server);
    if (c.Arm)
        c.Arm(*server);
    Lines();

    c.Check(Raised([&] { server->InternalUnloadCustomPackage(0); }));

    EXPECT_EQ(Lines(), c.Lines);
    EXPECT_EQ(Packages->Count(), 0) << "no record may stay with a freed client list";
    EXPECT_FALSE(GroupInUse(0));
    EXPECT_FALSE(IsMapped(file));
    // The failing handler must not run again: the package loaded next is unloaded when the server
    // goes, and the handler would throw there too.
    server->OnPackageUnLoaded = nullptr;
    EXPECT_EQ(server->LoadCustomPackage(Place("registry_twoclients", "next.bpl"), "")->AppGroup, 0);
}

// The two cases fail at different ends of the unload: one in the package's finalisation, before
// the host would be told, the other in the host's handler, when the list is freed and the module
// unmapped. The error reaches the caller without added text in both.
INSTANTIATE_TEST_SUITE_P(
    Failures, RegistryUnloadFailure,
    ::testing::Values(
        // The module is gone, but OnPackageUnLoaded does not report an unload that failed.
        UnloadFailureCase{
            "FinalisationFails",
            "registry_finithrows",
            nullptr,
            [](const std::exception_ptr& e) {
                ExpectError<EPackageError>(e, "registry_finithrows fails to stop");
            },
            {
                "unload " + Rec("fails.bpl", 0, "Packages", FiniThrowsDescription, true, true, "Last"),
                "finithrows fini: " + Rec("fails.bpl", 0, "Packages", FiniThrowsDescription, true, false, ""),
            }},
        UnloadFailureCase{"OnPackageUnLoadedFails",
                          "registry_twoclients",
                          [](TDynBPLServer& server) {
                              auto log = server.OnPackageUnLoaded;
                              server.OnPackageUnLoaded = [log](TObject* sender, PPackageRec record) {
                                  log(sender, record);
                                  throw HostRefusal("the host fails after the unload");
                              };
                          },
                          [](const std::exception_ptr& e) {
                              ExpectError<HostRefusal>(e, "the host fails after the unload");
                          },
                          {
                              "unload " + TwoClients("fails.bpl", 0, true, true, "First,Second"),
                              "twoclients fini: " + TwoClients("fails.bpl", 0, true, false, "First,Second"),
                              "twoclients fini done: " + TwoClients("fails.bpl", 0, true, false, ""),
                              "unloaded " + TwoClients("fails.bpl", 0, true, false, "freed") + " unmapped",
                          }}),
    CaseName());

// A walk over the registry started from OnPackageUnLoaded passes over the record that has
// no client list at that moment, and reaches no client that was dropped with it.
class RegistryWalkFromUnloaded : public RegistryTest, public ::testing::WithParamInterface<const char*> {};

// Two packages are loaded and the first is unloaded. During the event its record still stands at
// position 0 without a list, so a walk has to get past it to reach the clients of the second.
TEST_P(RegistryWalkFromUnloaded, PassesOverTheUnloadedRecord) {
    auto server = MakeServer();
    const PPackageRec gone = server->LoadCustomPackage(Place(GetParam(), "gone.bpl"), "");
    const PPackageRec stay = server->LoadCustomPackage(Place("registry_twoclients", "stay.bpl"), "");
    std::vector<std::string> answered;
    std::vector<TComponent*> owners;
    for (const PPackageRec record : {gone, stay})
        for (int i = 0; i < record->Clients->Count(); ++i) {
            TDynBPLClient* client = ClientAt(record, i);
            // The owners are noted now because the client list they are reached through is freed
            // by the unload. Only the first is used later, and only for the package that leaves
            // its client alive.
            owners.push_back(client->Owner());
            client->Services().Add("Registry.Ping");
            // The label is built now and captured by value, so the handler does not need the
            // record, which may be gone when it is called.
            const std::string who = ShortName(record) + "/" + client->Name();
            client->OnServiceCall = [&answered, who](TObject*, const std::string&, std::int32_t, TObject*,
                                                     bool& handled) {
                answered.push_back(who);
                handled = true;
            };
        }
    // Starts at -1, which no call returns here, so the check of the count also proves that the
    // handler ran.
    int count = -1;
    server->OnPackageUnLoaded = [&](TObject*, PPackageRec) {
        count = server->CallService("Registry.Ping", nullptr, true);
        // This goes over all records and their lists as well, so it has to pass the record without
        // a list just like the service call.
        server->AdjustClientIDs();
    };

    server->InternalUnloadCustomPackage(0);

    // Both answers come from stay.bpl. A count of 3 or 4 would mean that the walk still reached
    // clients of the unloaded package.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(answered, (std::vector<std::string>{"stay.bpl/First", "stay.bpl/Second"}));
    server->OnPackageUnLoaded = nullptr;
    // A package that leaves its clients alive leaves them to the host.
    if (std::string(GetParam()) == "registry_leaveclients")
        delete owners.front();
}

// Cuts the nine characters of "registry_", so the cases are called "twoclients" and
// "leaveclients".
INSTANTIATE_TEST_SUITE_P(Packages, RegistryWalkFromUnloaded,
                         ::testing::Values("registry_twoclients", "registry_leaveclients"),
                         [](const auto& info) { return std::string(info.param).substr(9); });

// The package leaves its client undestroyed when it finalises. The registry must forget the client
// without deleting it: it is in no record and no walk reaches it, but it stays a working object
// that the host has to destroy.
TEST_F(RegistryTest, ClientsThatOutliveTheirPackageAreDropped) {
    const std::string file = Place("registry_leaveclients", "leave.bpl");
    auto server = MakeServer();
    const PPackageRec record = server->LoadCustomPackage(file, "");
    ASSERT_EQ(ClientNames(record), std::vector<std::string>{"Survivor"});
    TDynBPLClient* survivor = ClientAt(record, 0);
    survivor->Services().Add("Registry.Ping");
    bool reached = false;
    survivor->OnServiceCall = [&reached](TObject*, const std::string&, std::int32_t, TObject*,
                                         bool& handled) {
        reached = true;
        handled = true;
    };
    server->Services().Add("Host.Echo");
    TObject* echoFrom = nullptr;
    // The server answers too, and notes who called, so the test can show that the link from the
    // dropped client to the server still works in that direction.
    server->OnServiceCall = [&echoFrom](TObject* sender, const std::string&, std::int32_t, TObject*,
                                        bool& handled) {
        echoFrom = sender;
        handled = true;
    };

    server->InternalUnloadCustomPackage(0);

    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "leaveclients init: " +
                               Rec("leave.bpl", 0, "Packages", LeaveDescription, false, true, "Survivor"),
                           "leaveclients fini",
                       }));
    EXPECT_FALSE(IsMapped(file));
    EXPECT_EQ(survivor->Name(), "Survivor") << "dropped, not destroyed";
    EXPECT_EQ(survivor->ClientID(), 0) << "it keeps its number";
    // The client still carries number 0, so looking it up must go by the lists and not by the
    // number alone.
    EXPECT_EQ(server->GetClientPackage(survivor), nullptr);
    EXPECT_EQ(server->CallService("Registry.Ping", nullptr, true), 0);
    EXPECT_FALSE(reached) << "no walk reaches a dropped client";
    EXPECT_EQ(survivor->CallService("Host.Echo", nullptr, false), 1) << "it can still call";
    EXPECT_EQ(echoFrom, survivor);
    // Deletes the owner, which destroys the client with it. The client then has no record to
    // leave, and its destruction has to cope with that.
    delete survivor->Owner();
}

// ---------------------------------------------------------------------------------------
// Client registration: which package a client joins follows from when it is created.

struct AttachCase {
    // One moment at which a client is created. ClientID is the number it gets, and AttachedTo the
    // record that lists it; a client can have a number and still be in no record.
    const char* Name;
    // Brings the registry into the state in which the client is created.
    std::function<void(std::unique_ptr<TDynBPLServer>&, const TTempFolder&)> Before;
    bool Designing;
    std::int32_t ClientID;
    const char* AttachedTo; // file without folder; empty: unattached
    // Runs after the client was created; the client must stay where it is.
    std::function<void(std::unique_ptr<TDynBPLServer>&, const TTempFolder&)> After;
};

// The cases differ in the state of the registry before the client is made, and one also in what
// happens afterwards.
class RegistryAttachment : public RegistryTest, public ::testing::WithParamInterface<AttachCase> {};

// The client takes the current number and joins the record that has it. If no record has it, the
// client stays unattached and is not picked up later.
TEST_P(RegistryAttachment, FollowsTheCurrentNumber) {
    const AttachCase& c = GetParam();
    std::unique_ptr<TDynBPLServer> server;
    if (c.Before)
        c.Before(server, Folder);
    TComponent designRoot(nullptr);
    designRoot.SetDesigning(true);
    // The owner decides the design state: below the design root the client is in design state,
    // while without an owner above it it is not.
    auto owner = std::make_unique<TComponent>(c.Designing ? &designRoot : nullptr);
    auto* client = new TDynBPLClient(owner.get());
    client->SetName("Host");
    if (c.After)
        c.After(server, Folder);

    EXPECT_EQ(client->ClientID(), c.ClientID);
    EXPECT_EQ(client->Designing(), c.Designing);
    std::string attachedTo;
    // Packages can be null here, since a case may run without a server or in design state, so the
    // condition asks for it each time. All records are searched, to notice a client that is listed
    // twice.
    for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i) {
        const int at = RecordAt(i)->Clients->IndexOf(client);
        if (at >= 0) {
            EXPECT_TRUE(attachedTo.empty()) << "listed twice";
            EXPECT_EQ(at, RecordAt(i)->Clients->Count() - 1) << "appended";
            attachedTo = ShortName(RecordAt(i));
        }
    }
    EXPECT_EQ(attachedTo, c.AttachedTo);
    // Registering again in the state it was created in fails again, as it did then.
    if (attachedTo.empty() && !c.After) {
        // Left out when After ran, because the state has changed by then: in NoServer a package
        // with number 0 is registered meanwhile, and the client could now join it.
        EXPECT_FALSE(client->RegisterClient());
    }
    // The client goes before the server, and both go before the design root, which is declared
    // earlier and so is destroyed last.
    owner.reset();
    server.reset();
    // A design-state root on the stack goes last; the registry must be gone by then.
    EXPECT_EQ(Packages, nullptr);
}

// Leaves a.bpl with number 0 and b.bpl with number 1, which is then the current number.
void LoadAB(std::unique_ptr<TDynBPLServer>& server, const TTempFolder& folder) {
    server = std::make_unique<TDynBPLServer>(nullptr);
    server->LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "a.bpl"), "");
    server->LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "b.bpl"), "");
}

// Traced by number: before any load the current number is -1, so the client gets -1. After a and b
// it is 1, which still holds when b is unloaded or when a second load fails; the client then has
// number 1 without a record. In design state and without a server the number stays 0.
INSTANTIATE_TEST_SUITE_P(
    When, RegistryAttachment,
    ::testing::Values(
        AttachCase{"ServerBeforeAnyLoad",
                   [](auto& server, const auto&) { server = std::make_unique<TDynBPLServer>(nullptr); },
                   false, -1, "", nullptr},
        AttachCase{"NoServer", nullptr, false, 0, "",
                   [](auto& server, const auto& folder) {
                       // The package loaded here takes number 0, the same as the client's. The
                       // client must stay unattached even so, because equal numbers alone do not
                       // make it a member.
                       server = std::make_unique<TDynBPLServer>(nullptr);
                       server->LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "a.bpl"), "");
                   }},
        AttachCase{"MostRecentLoadRegistered", LoadAB, false, 1, "b.bpl", nullptr},
        AttachCase{"MostRecentLoadUnloaded",
                   [](auto& server, const auto& folder) {
                       LoadAB(server, folder);
                       server->InternalUnloadCustomPackage(1);
                   },
                   false, 1, "", nullptr},
        AttachCase{"MostRecentLoadFailed",
                   [](auto& server, const auto& folder) {
                       server = std::make_unique<TDynBPLServer>(nullptr);
                       server->LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", "a.bpl"), "");
                       EXPECT_THROW(server->LoadCustomPackage(folder.Path() + "/missing.bpl", ""),
                                    EPackageError);
                   },
                   false, 1, "", nullptr},
        AttachCase{"DesignState", LoadAB, true, 0, "", nullptr}),
    CaseName());

// The outer package has number 0, and the inner load it starts makes 1 the current number. Nothing
// sets it back, so the client that the outer package creates afterwards joins the inner record as
// its third client, and the outer record stays empty.
TEST_F(RegistryTest, NestedLoadTakesTheClientsCreatedAfterIt) {
    auto server = MakeServer();
    LogPackageEvents(*server);

    server->LoadCustomPackage(RegistryFixture("registry_nested"), "Outer");

    const std::string inner = "registry_twoclients.bpl";
    const std::string outer = "registry_nested.bpl";
    EXPECT_EQ(Lines(),
              (std::vector<std::string>{
                  "twoclients init #1: " + TwoClients(inner, 1, false, true, "First,Second", "Inner"),
                  "loaded " + TwoClients(inner, 1, true, true, "First,Second", "Inner"),
                  "nested init: own " + Rec(outer, 0, "Outer", NestedDescription, false, true, ""),
                  "nested init: client joined " +
                      TwoClients(inner, 1, true, true, "First,Second,AfterNested", "Inner"),
                  "loaded " + Rec(outer, 0, "Outer", NestedDescription, true, true, ""),
              }));
    // The third client was created by the outer package but carries the inner record's number.
    EXPECT_EQ(ClientAt(RecordAt(1), 2)->ClientID(), 1);

    // The inner package goes first; the outer one's client is dropped with its list and
    // later finds no record to leave.
    server.reset();
    // In "fini done" the inner package's two clients have left and AfterNested is still listed, as
    // its owner is the outer package. It is dropped when the list is freed, and "nested fini"
    // follows later without a record to take it from.
    EXPECT_EQ(
        Lines(),
        (std::vector<std::string>{
            "unload " + TwoClients(inner, 1, true, true, "First,Second,AfterNested", "Inner"),
            "twoclients fini: " + TwoClients(inner, 1, true, false, "First,Second,AfterNested", "Inner"),
            "twoclients fini done: " + TwoClients(inner, 1, true, false, "AfterNested", "Inner"),
            "unloaded " + TwoClients(inner, 1, true, false, "freed", "Inner") + " unmapped",
            "unload " + Rec(outer, 0, "Outer", NestedDescription, true, true, ""),
            "nested fini",
            "unloaded " + Rec(outer, 0, "Outer", NestedDescription, true, false, "freed") + " unmapped",
        }));
}

// One way for a client to go, and the names that must be left in the record, in their order.
struct LeaveCase {
    const char* Name;
    // Destroys one client of the record, which holds First, Second and the host's client Host.
    std::function<void(PPackageRec record, TComponent* hostOwner)> Destroy;
    std::vector<std::string> Remaining;
};

// The server and the package stay in place in all these cases: only the list of one record may
// change.
class RegistryClientLeaves : public RegistryTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(RegistryClientLeaves, OnlyThatClientLeavesItsRecord) {
    auto server = MakeServer();
    const PPackageRec record = server->LoadCustomPackage(Place("registry_twoclients", "a.bpl"), "");
    // The host's client joins a.bpl because that was the last load. It is added behind the
    // package's own two, so the record has clients with different owners.
    auto hostOwner = std::make_unique<TComponent>(nullptr);
    (new TDynBPLClient(hostOwner.get()))->SetName("Host");
    ASSERT_EQ(ClientNames(record), (std::vector<std::string>{"First", "Second", "Host"}));

    GetParam().Destroy(record, hostOwner.get());

    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_EQ(RecordAt(0), record);
    EXPECT_TRUE(GroupInUse(0));
    EXPECT_EQ(ClientNames(record), GetParam().Remaining);
}

// A client is deleted directly, and its destruction takes it out of the list. The expected names
// show that the gap closes and the rest keep their order.
INSTANTIATE_TEST_SUITE_P(
    Clients, RegistryClientLeaves,
    ::testing::Values(LeaveCase{"PackagesClient",
                                [](PPackageRec r, TComponent*) { delete r->Clients->Items(0); },
                                {"Second", "Host"}},
                      LeaveCase{"HostsClient",
                                [](PPackageRec, TComponent* o) { delete o->Components(0); },
                                {"First", "Second"}},
                      // Leaving does not consult the server.
                      LeaveCase{"HostsClientWithoutServer",
                                [](PPackageRec, TComponent* o) {
                                    TDynBPLBase* server = Server;
                                    // The server is a process-wide pointer, so it can be taken
                                    // away through any component. It is put back at once, as the
                                    // clients that remain and the end of the test need it.
                                    server->SetServer(nullptr);
                                    delete o->Components(0);
                                    server->SetServer(server);
                                },
                                {"First", "Second"}}),
    CaseName());

// The walk after each change of the registry: every client of every record, records in the
// order of Packages, each record's clients in list order. Loads, clients that join or leave
// the last record and unloads from the end bring the walk's prepared order up to date in
// place; the other changes make it anew. Both must give this walk.
struct WalkStep {
    // One change of the registry and the complete walk expected after it, each entry written as
    // file and client name.
    const char* Name;
    std::function<void(TDynBPLServer& server, TComponent& hostOwner, const TTempFolder& folder)> Change;
    std::vector<std::string> Walk;
};

// The steps build on one another and share one registry, so their order can't be changed without
// working out each later walk again.
TEST_F(RegistryTest, WalkFollowsEveryChangeOfTheRegistry) {
    const auto load = [](const char* name) {
        return [name](TDynBPLServer& server, TComponent&, const TTempFolder& folder) {
            server.LoadCustomPackage(PlaceFixture(folder, "registry_twoclients", name), "");
        };
    };
    // Packages are looked up by file name, as their positions shift with each unload and move.
    const auto unload = [](const char* name) {
        return [name](TDynBPLServer& server, TComponent&, const TTempFolder&) {
            for (int i = 0; i < Packages->Count(); ++i)
                if (ShortName(RecordAt(i)) == name) {
                    server.UnloadCustomPackage(RecordAt(i));
                    // The search has to end here: the unload has removed a record from the list
                    // the loop is going over.
                    return;
                }
            ADD_FAILURE() << name << " is not registered";
        };
    };
    // The walk goes by position and not by number. After a and c are unloaded, d takes the free
    // number 0 while b has 1, yet b still comes first; only the explicit move puts d in front. Y,
    // which had joined c, is out of the walk once c goes, though the host still owns it.
    const std::vector<WalkStep> steps = {
        {"LoadThree",
         [&](TDynBPLServer& server, TComponent& owner, const TTempFolder& folder) {
             for (const char* name : {"a.bpl", "b.bpl", "c.bpl"})
                 load(name)(server, owner, folder);
         },
         {"a.bpl/First", "a.bpl/Second", "b.bpl/First", "b.bpl/Second", "c.bpl/First", "c.bpl/Second"}},
        {"HostClientsJoinTheLast",
         [](TDynBPLServer&, TComponent& owner, const TTempFolder&) {
             for (const char* name : {"X", "Y"})
                 (new TDynBPLClient(&owner))->SetName(name);
         },
         {"a.bpl/First", "a.bpl/Second", "b.bpl/First", "b.bpl/Second", "c.bpl/First", "c.bpl/Second",
          "c.bpl/X", "c.bpl/Y"}},
        {"OneLeavesTheMiddleOfTheLast",
         [](TDynBPLServer&, TComponent& owner, const TTempFolder&) { delete owner.FindComponent("X"); },
         {"a.bpl/First", "a.bpl/Second", "b.bpl/First", "b.bpl/Second", "c.bpl/First", "c.bpl/Second",
          "c.bpl/Y"}},
        {"UnloadTheLast", unload("c.bpl"), {"a.bpl/First", "a.bpl/Second", "b.bpl/First", "b.bpl/Second"}},
        {"UnloadTheFirst", unload("a.bpl"), {"b.bpl/First", "b.bpl/Second"}},
        {"LoadAfterAnUnloadInFront",
         load("d.bpl"),
         {"b.bpl/First", "b.bpl/Second", "d.bpl/First", "d.bpl/Second"}},
        {"MoveTheLastUp",
         [](TDynBPLServer&, TComponent&, const TTempFolder&) { Packages->Move(1, 0); },
         {"d.bpl/First", "d.bpl/Second", "b.bpl/First", "b.bpl/Second"}},
        {"LoadAfterAMove",
         load("e.bpl"),
         {"d.bpl/First", "d.bpl/Second", "b.bpl/First", "b.bpl/Second", "e.bpl/First", "e.bpl/Second"}},
        {"UnloadAll",
         [](TDynBPLServer& server, TComponent&, const TTempFolder&) { server.UnloadAllPackages(); },
         {}},
    };
    auto server = MakeServer();
    // Owns the clients the host adds. They outlive the package they joined, so they need an owner
    // that no unload touches.
    auto hostOwner = std::make_unique<TComponent>(nullptr);
    std::vector<std::string> answered;
    for (const WalkStep& step : steps) {
        step.Change(*server, *hostOwner, Folder);
        // Every registered client answers, naming its record's file and itself.
        for (int i = 0; i < Packages->Count(); ++i)
            for (int j = 0; j < RecordAt(i)->Clients->Count(); ++j) {
                TDynBPLClient* client = ClientAt(RecordAt(i), j);
                // A client that already has the service was set up in an earlier step. Adding it
                // again would only double the entry, and the label stays right because a record
                // keeps its file name.
                if (client->Services().Count() > 0)
                    continue;
                client->Services().Add("Registry.Ping");
                const std::string who = ShortName(RecordAt(i)) + "/" + client->Name();
                client->OnServiceCall = [&answered, who](TObject*, const std::string&, std::int32_t, TObject*,
                                                         bool& handled) {
                    answered.push_back(who);
                    handled = true;
                };
            }
        answered.clear();
        // Every client handles the call, and the walk still goes on to the next one, so the
        // returned count is the number of clients reached. After the last step it is 0.
        EXPECT_EQ(server->CallService("Registry.Ping", nullptr, true), static_cast<int>(step.Walk.size()))
            << step.Name;
        EXPECT_EQ(answered, step.Walk) << step.Name;
    }
    // The host's clients are destroyed while the server still exists, and after all packages are
    // gone.
    hostOwner.reset();
}

// The answer depends on the component passed in and not on the one asked: a design-state client
// that is in no record itself gets the same result as the server.
TEST_F(RegistryTest, GetClientPackageLooksAtTheGivenComponentOnly) {
    auto server = MakeServer();
    server->LoadCustomPackage(Place("registry_twoclients", "a.bpl"), "");
    const PPackageRec b = server->LoadCustomPackage(Place("registry_twoclients", "b.bpl"), "");
    TComponent designRoot(nullptr);
    designRoot.SetDesigning(true);
    auto* bystander = new TDynBPLClient(&designRoot);

    EXPECT_EQ(bystander->GetClientPackage(ClientAt(b, 1)), b);
    EXPECT_EQ(server->GetClientPackage(ClientAt(b, 1)), b);
    // Gives the bystander a number no record has, as a and b hold 0 and 1. The lookup must then
    // return null, as it must for a null component.
    Detail::TBaseAccess::SetClientID(*bystander, 5);
    EXPECT_EQ(server->GetClientPackage(bystander), nullptr);
    EXPECT_EQ(server->GetClientPackage(nullptr), nullptr);
    // The design-state client goes first: were it the last, the registry would stay.
    delete bystander;
    server.reset();
}

// The numbers are put out of step on purpose, once in a client and once in the records, and the
// call must set each client to the number of the record that lists it.
TEST_F(RegistryTest, AdjustClientIDsSetsEveryListedClientToItsRecord) {
    auto server = MakeServer();
    const PPackageRec a = server->LoadCustomPackage(Place("registry_twoclients", "a.bpl"), "");
    const PPackageRec b = server->LoadCustomPackage(Place("registry_twoclients", "b.bpl"), "");
    // Reads the four numbers anew at each call, in the order of a's two clients and then b's.
    const auto ids = [&] {
        return std::vector<std::int32_t>{ClientAt(a, 0)->ClientID(), ClientAt(a, 1)->ClientID(),
                                         ClientAt(b, 0)->ClientID(), ClientAt(b, 1)->ClientID()};
    };
    server->AdjustClientIDs();
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{0, 0, 1, 1})) << "registration set them right already";

    Detail::TBaseAccess::SetClientID(*ClientAt(b, 0), 7);
    // Exchanging the two numbers keeps both in use, so the set of numbers still fits the records.
    // a now has 1 and b has 0, which gives 1, 1, 0, 0, and the stray 7 is overwritten.
    std::swap(a->AppGroup, b->AppGroup);
    server->AdjustClientIDs();
    EXPECT_EQ(ids(), (std::vector<std::int32_t>{1, 1, 0, 0}));
}

// The accessors of the registry and of the two lists every component owns.
TEST_F(RegistryTest, AccessorsReachTheProcessWideStateAndCopyLists) {
    auto server = MakeServer();
    auto owner = std::make_unique<TComponent>(nullptr);
    auto* client = new TDynBPLClient(owner.get());

    EXPECT_EQ(client->GetPackages(), Packages) << "the list itself";
    EXPECT_EQ(client->GetServer(), server.get());
    // Any component will do as the server, even a client, and setting it through one component
    // changes it for all. It is set back right after the check.
    client->SetServer(client);
    EXPECT_EQ(Server, client);
    client->SetServer(server.get());

    TStringList source;
    source.Add("Registry.A");
    source.Add("Registry.B");
    client->Services().Add("Replaced");
    client->Description().Add("Replaced");
    client->SetServices(source);
    client->SetDescription(source);
    // Added after the lists were set, so a list that shared its contents with the source would now
    // have three entries.
    source.Add("Later");
    for (const TStringList* list : {&client->Services(), &client->Description()}) {
        ASSERT_EQ(list->Count(), 2) << "the contents are replaced by a copy";
        EXPECT_EQ(list->Strings(0), "Registry.A");
        EXPECT_EQ(list->Strings(1), "Registry.B");
    }
}

// ---------------------------------------------------------------------------------------
// The registry's lifetime and the app-group numbers.

struct LifeStep {
    // One step of a sequence. Slot must be from 0 to 3, as the test keeps four places, and a
    // destroying step has to name a slot that an earlier step filled.
    char Op;            // '+' creates, '-' destroys
    char Kind;          // 'C' client, 'D' design-state client, 'S' server
    int Slot;           // which component
    bool RegistryAfter; // whether Packages exists after the step
};

// A sequence has to destroy all it creates, since the test deletes only what the steps tell it to.
struct LifeCase {
    const char* Name;
    std::vector<LifeStep> Steps;
};

class RegistryLifetime : public RegistryTest, public ::testing::WithParamInterface<LifeCase> {};

// The registry comes with the first component outside design state and goes when such a component
// is the last of all to be destroyed. After each step the list of packages and the set of numbers
// must exist or be absent together.
TEST_P(RegistryLifetime, FollowsTheComponentsOutsideDesignState) {
    TComponent designRoot(nullptr);
    designRoot.SetDesigning(true);
    // Held through the common base, so a slot can take a server or a client.
    TDynBPLBase* slots[4] = {};
    int alive = 0;
    for (const LifeStep& step : GetParam().Steps) {
        if (step.Op == '+') {
            if (step.Kind == 'S')
                slots[step.Slot] = new TDynBPLServer(nullptr);
            else
                slots[step.Slot] = new TDynBPLClient(step.Kind == 'D' ? &designRoot : nullptr);
            ++alive;
        } else {
            delete slots[step.Slot];
            slots[step.Slot] = nullptr;
            --alive;
        }
        EXPECT_EQ(Packages != nullptr, step.RegistryAfter) << step.Op << step.Kind << step.Slot;
        EXPECT_EQ(AppGroups != nullptr, step.RegistryAfter) << step.Op << step.Kind << step.Slot;
        // Components in design state are counted too. That is why a client that goes while one of
        // them lives does not end the registry.
        EXPECT_EQ(BaseInstanceCount, alive);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, RegistryLifetime,
    ::testing::Values(
        LifeCase{"DesignStateOnly", {{'+', 'D', 0, false}, {'-', 'D', 0, false}}},
        LifeCase{"OneClient", {{'+', 'C', 0, true}, {'-', 'C', 0, false}}},
        LifeCase{"ServerAndClient",
                 {{'+', 'S', 0, true}, {'+', 'C', 1, true}, {'-', 'S', 0, true}, {'-', 'C', 1, false}}},
        LifeCase{"DesignStateGoesFirst",
                 {{'+', 'D', 0, false}, {'+', 'C', 1, true}, {'-', 'D', 0, true}, {'-', 'C', 1, false}}},
        // The last to go is in design state: the registry stays until a component
        // outside design state goes as the last one.
        LifeCase{"DesignStateGoesLast",
                 {{'+', 'C', 0, true},
                  {'+', 'D', 1, true},
                  {'-', 'C', 0, true},
                  {'-', 'D', 1, true},
                  {'+', 'C', 2, true},
                  {'-', 'C', 2, false}}}),
    CaseName());

// Shares the base fixture but loads no package: the numbers are taken straight from the server.
class RegistryFreeAppGroup : public RegistryTest, public ::testing::WithParamInterface<int> {};

// Numbers 0, 1 and 2 are taken, then a number outside the set is released. Neither the size nor a
// single bit may change, so a large number must not make the set grow.
TEST_P(RegistryFreeAppGroup, NumbersOutsideTheSetChangeNothing) {
    auto server = MakeServer();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(server->NewAppGroup(), i);
    const int size = AppGroups->Size();
    // The size is known only while the test runs, so two of the listed values stand for it and for
    // the number after it. The other values are used as they are.
    const int number = GetParam() == -2 ? size : GetParam() == -3 ? size + 1 : GetParam();

    server->FreeAppGroup(number);

    EXPECT_EQ(AppGroups->Size(), size);
    for (int i = 0; i < size; ++i)
        EXPECT_EQ(AppGroups->Get(i), i < 3) << i;
    EXPECT_EQ(CurrentAppGroup, 2);
    // A valid release follows, to show that the odd one did no harm: 1 is freed, the current
    // number stays 2, and the next request gets 1 again as the lowest free number.
    server->FreeAppGroup(1);
    EXPECT_EQ(CurrentAppGroup, 2) << "releasing a number keeps the current one";
    EXPECT_EQ(server->NewAppGroup(), 1);
}

// -2 stands for the set's size, -3 for one beyond it.
INSTANTIATE_TEST_SUITE_P(Numbers, RegistryFreeAppGroup, ::testing::Values(-1, -2, -3, INT_MAX, INT_MIN));

// Components in design state must not bring the registry to life. What needs it has to fail with a
// package error, or return false for a client, and leave no trace.
TEST_F(RegistryTest, DesignStateComponentsHaveNoRegistry) {
    const std::string file = Place("registry_twoclients", "a.bpl");
    TComponent designRoot(nullptr);
    designRoot.SetDesigning(true);
    auto* server = new TDynBPLServer(&designRoot);
    auto* client = new TDynBPLClient(&designRoot);

    EXPECT_EQ(server->GetPackages(), nullptr);
    // The process-wide server is set even in design state; only the registry is absent.
    EXPECT_EQ(server->GetServer(), server);
    EXPECT_EQ(client->ClientID(), 0);
    EXPECT_FALSE(client->RegisterClient());
    ExpectError<EPackageError>(Raised([&] { server->LoadCustomPackage(file, ""); }),
                               "Cannot load package " + file + ": no package registry exists");
    EXPECT_THROW(server->NewAppGroup(), EPackageError);
    // No number was ever taken, so the current one still has its starting value. The refused load
    // must not have changed it, nor have read or mapped the file.
    EXPECT_EQ(CurrentAppGroup, -1);
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(IsMapped(file));
    // Both are deleted before the design root that owns them goes out of scope, the client first
    // and then the server it was made under.
    delete client;
    delete server;
}

} // namespace
