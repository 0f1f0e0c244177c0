// The server component: one per process, its load, lookup and unload operations, and
// its destruction, driven through real fixture packages.
#include "tests/support/CaseNames.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/RegistryTestUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

// Both tests of a second server compare this whole text, once as the message of the exception and
// once as the text of the warning box, including its line break of carriage return and line feed.
const std::string MoreThanOne = "More than one Instance of TDynBPLServer\r\nper Application not allowed.";

// The four lines one unload of a registry_twoclients copy writes with LogPackageEvents.
std::vector<std::string> UnloadLines(const std::string& file, int at) {
    // Builds the part the four lines share: the file name, its place in Packages, its group and
    // description, then the two things that change during an unload.
    const auto rec = [&](bool bit, const std::string& clients) {
        return file + " at " + std::to_string(at) + ": group=Packages desc=" + TwoClientsDescription +
               " handle=set bit=" + (bit ? "1" : "0") + " clients=" + clients;
    };
    // The lines follow one unload in order. The handler before it still sees the bit set; when the
    // finalisation starts the bit is cleared but both clients are present; at its end the clients
    // are gone; and the last handler finds them freed and the file unmapped. For b.bpl in the
    // middle of three, each line begins its details with "b.bpl at 1".
    return {"unload " + rec(true, "First,Second"), "twoclients fini: " + rec(false, "First,Second"),
            "twoclients fini done: " + rec(false, ""), "unloaded " + rec(false, "freed") + " unmapped"};
}

// Joins the lists in the order given, so an expected log reads as the sequence of packages that
// are unloaded.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A server with the copies a.bpl, b.bpl and c.bpl of registry_twoclients loaded.
class ServerTest : public RegistryTest {
protected:
    // The three copies get the places 0, 1 and 2, which is why later tests take b.bpl from
    // RecordAt(1). The log is emptied at the end so that tests see just the lines of what they do
    // next.
    void LoadABC() {
        for (const char* name : {"a.bpl", "b.bpl", "c.bpl"})
            Host->LoadCustomPackage(Place("registry_twoclients", name), "");
        Lines();
    }
    std::vector<std::string> ShortNames() const {
        std::vector<std::string> names;
        for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i)
            names.push_back(ShortName(RecordAt(i)));
        return names;
    }

    // The server is made after the base has set up and destroyed before the base tears down, so
    // its packages are unloaded while the surroundings of the test still exist. A test may reset
    // Host itself; resetting it again does nothing.
    void SetUp() override {
        RegistryTest::SetUp();
        Host = MakeServer();
    }
    void TearDown() override {
        Host.reset();
        RegistryTest::TearDown();
    }

    std::unique_ptr<TDynBPLServer> Host;
};

// Records how many server instances exist while the warning box is up.
class CountingRecorder : public DialogRecorder {
public:
    // The count has to be taken inside the call, because the box is shown from within the
    // constructor and that moment has passed once the constructor returns. The call is handed on
    // to the base class so that the box is also recorded in Boxes.
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons, int help) override {
        EXPECT_EQ(type, mtWarning);
        EXPECT_EQ(buttons, static_cast<TMsgDlgButtons>(mbOK));
        EXPECT_EQ(help, 0);
        CountDuringBox = ServerInstanceCount;
        return DialogRecorder::MessageDlg(text, type, buttons, help);
    }
    // No count can be -1, so this value shows that no box came up.
    int CountDuringBox = -1;
};

// ---------------------------------------------------------------------------------------
// One server per process.

// Each loaded package holds a descriptor. A load that finds none left, for the package's file
// or for the dynamic loader's open of it, names the limit and how to raise it; the server's
// RaiseDescriptorLimit, which only the host calls, makes room.
TEST_F(ServerTest, ALoadShortOfDescriptorsNamesTheLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' own checks open descriptors (UBSan's check of a vtable opens a "
                    "pipe): at the limit they fail inside the check";
#endif
    // Limits apply to the whole process, so the values found here are put back at the end for the
    // tests that follow.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const auto text = [](rlim_t value) {
        return value == RLIM_INFINITY ? std::string("unlimited") : std::to_string(value);
    };
    // The copy is made before the limit is lowered, since copying a file needs descriptors itself.
    const std::string file = Place("registry_twoclients", "a.bpl");
    // With none to spare, opening the package's file fails at once. With one to spare that step
    // may succeed and the shortage can show up later, when the dynamic loader opens the file.
    for (const rlim_t spare : {0, 1}) {
        SCOPED_TRACE(spare);
        // Every descriptor below the lowest free one is in use.
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        // The system hands out the lowest free number, and the soft limit is one above the highest
        // number allowed. If 7 comes back here, a limit of 7 leaves no number free and a limit of
        // 8 leaves exactly one, the 7 that is closed again.
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit tight = saved;
        tight.rlim_cur = static_cast<rlim_t>(lowest) + spare;
        // Just the soft limit is lowered. A process without privileges may raise that one again up
        // to the hard limit, but could not undo a lowered hard limit.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::string message;
        try {
            // If the load unexpectedly succeeds, message stays empty and the expectations on its
            // text fail, so no separate failure is needed here.
            Host->LoadCustomPackage(file, "");
        } catch (const EPackageError& e) {
            message = e.Message;
        }
        // Called before the other expectations so that the process has descriptors again. The next
        // round depends on it as well: its own open would fail if the limit of this round were
        // still in force.
        EXPECT_NE(TDynBPLServer::RaiseDescriptorLimit(), tight.rlim_cur);
        EXPECT_TRUE(message.starts_with("Cannot read package " + file + ": ") ||
                    message.starts_with("Cannot load package " + file + ": "))
            << message;
        // The message was composed while the lowered limit applied, so it has to show that value
        // as the soft limit and not the raised one.
        EXPECT_NE(
            message.find("Too many open files; the process has used up its descriptors: its limit of open "
                         "files (RLIMIT_NOFILE) is " +
                         text(tight.rlim_cur) + " (soft), " + text(saved.rlim_max) +
                         " (hard), and each loaded package holds one descriptor open while it is "
                         "loaded; raise the soft limit"),
            std::string::npos)
            << message;
        // Neither of the two points of failure may leave a record behind.
        EXPECT_EQ(Packages->Count(), 0);
    }
    EXPECT_NE(Host->LoadCustomPackage(file, ""), nullptr) << "with the limit raised";
    ::setrlimit(RLIMIT_NOFILE, &saved);
}

// The refusal is an exception from the constructor and no box. The first server, its package and
// the global pointer must come through it unchanged, and the counts must no longer include the
// instance that failed.
TEST_F(ServerTest, SecondServerOutsideDesignStateIsRefused) {
    const std::string file = Place("registry_twoclients", "a.bpl");
    Host->LoadCustomPackage(file, "");
    CountingRecorder boxes;

    try {
        // The owner is null, so nothing puts this server in design state. The smart pointer
        // destroys it should it be admitted after all.
        std::unique_ptr<TDynBPLServer> second(new TDynBPLServer(nullptr));
        ADD_FAILURE() << "a second server was admitted";
    } catch (const Exception& error) {
        EXPECT_EQ(error.Message, MoreThanOne);
    }

    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(ServerInstanceCount, 1);
    EXPECT_EQ(BaseInstanceCount, 3) << "the server and its package's two clients";
    EXPECT_EQ(Tavik::Server, Host.get());
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_TRUE(IsMapped(file));

    // Shows that the rule is one server at a time, and that destroying the first clears both the
    // pointer and the count.
    Host.reset();
    EXPECT_EQ(Tavik::Server, nullptr);
    Host = MakeServer();
    EXPECT_EQ(Tavik::Server, Host.get()) << "after the first has gone, a new server is admitted";
}

TEST_F(ServerTest, SecondServerInDesignStateIsAdmittedAfterAWarning) {
    const std::string file = Place("registry_twoclients", "a.bpl");
    Host->LoadCustomPackage(file, "");
    LogPackageEvents(*Host);
    Lines();
    CountingRecorder boxes;
    TComponent designRoot(nullptr);
    // Set before the server is constructed, because the server takes its design state from its
    // owner during construction.
    designRoot.SetDesigning(true);

    auto* second = new TDynBPLServer(&designRoot);

    EXPECT_EQ(boxes.Texts("MessageDlg"), std::vector<std::string>{MoreThanOne});
    EXPECT_EQ(boxes.CountDuringBox, 2) << "the new instance counts while it is being constructed";
    EXPECT_EQ(ServerInstanceCount, 2);
    // The pointer moves to the newer instance even though Host is still alive; deleting the newer
    // one has to move it back.
    EXPECT_EQ(Tavik::Server, second) << "the newer instance is the server";
    // Gives the second server something of its own to release, separate from what Host holds.
    second->Groups.Add("Only in the designer");

    // It goes while the first stays: it hands the server back, leaves the packages alone
    // and frees what it owns.
    delete second;

    // The package and its mapping belong to the running server, so a design state server that goes
    // away must neither unload them nor cause an event; the log was emptied above to make that
    // visible.
    EXPECT_EQ(ServerInstanceCount, 1);
    EXPECT_EQ(Tavik::Server, Host.get());
    ASSERT_EQ(Packages->Count(), 1);
    EXPECT_TRUE(IsMapped(file));
    EXPECT_TRUE(Lines().empty()) << "no package event";
}

TEST_F(ServerTest, DesignStateServerAloneLoadsAndUnloadsNothing) {
    // The regular server has to go first, or the next one would be a second instance and bring up
    // the warning.
    Host.reset();
    const std::string file = Place("registry_twoclients", "a.bpl");
    DialogRecorder boxes;
    TComponent designRoot(nullptr);
    designRoot.SetDesigning(true);
    auto* server = new TDynBPLServer(&designRoot);

    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(Tavik::Server, server);
    // In design state no registry is created, so every operation below has to cope with Packages
    // being null. Loading reports an error, while looking up and unloading quietly find nothing.
    EXPECT_EQ(Packages, nullptr);
    EXPECT_THROW(server->LoadCustomPackage(file, ""), EPackageError);
    EXPECT_EQ(server->GetPackage(file), nullptr);
    server->UnloadCustomPackage(file);
    // The spelled-out types pick the overload, so unloading by name, by handle and by record are
    // each called once.
    server->UnloadCustomPackage(HMODULE{1});
    server->UnloadCustomPackage(PPackageRec{nullptr});
    server->UnloadAllPackages();
    EXPECT_FALSE(IsMapped(file));

    delete server;
    EXPECT_EQ(Tavik::Server, nullptr);
    EXPECT_EQ(ServerInstanceCount, 0);
}

// ---------------------------------------------------------------------------------------
// Unloading every package, the last first.

TEST_F(ServerTest, DestructionUnloadsEveryPackageLastFirst) {
    LoadABC();
    LogPackageEvents(*Host);
    // A plain pointer is kept because reset() empties the smart pointer before it deletes the
    // server; inside the handler Host.get() would already be null.
    TDynBPLServer* const self = Host.get();
    // The logging handler is copied and called from the new one. Replacing it outright would lose
    // the first line of each unload, which the comparison below expects.
    auto log = Host->OnPackageUnLoad;
    Host->OnPackageUnLoad = [log, self](TObject* sender, PPackageRec record) {
        EXPECT_EQ(Tavik::Server, self) << "still the server while it unloads";
        EXPECT_TRUE(self->IsDestroying());
        log(sender, record);
    };

    Host.reset();

    // The places count down from 2 to 0: since the last package goes first, the ones before it do
    // not move.
    EXPECT_EQ(Lines(), Concat({UnloadLines("c.bpl", 2), UnloadLines("b.bpl", 1), UnloadLines("a.bpl", 0)}));
    EXPECT_EQ(Tavik::Server, nullptr);
    EXPECT_EQ(Packages, nullptr) << "the last base component took the registry with it";
}

TEST_F(ServerTest, UnloadAllPackagesUnloadsLastFirst) {
    LoadABC();
    LogPackageEvents(*Host);

    Host->UnloadAllPackages();

    EXPECT_EQ(Lines(), Concat({UnloadLines("c.bpl", 2), UnloadLines("b.bpl", 1), UnloadLines("a.bpl", 0)}));
    // The server is still alive, so unlike after its destruction the registry remains and is
    // merely empty.
    ASSERT_NE(Packages, nullptr);
    EXPECT_EQ(Packages->Count(), 0);
    Host->UnloadAllPackages();
    EXPECT_TRUE(Lines().empty()) << "a second call does nothing";
}

struct DestructionFailureCase {
    const char* Name;
    const char* MiddleFixture; // b.bpl is a copy of it
    // May be empty, when the fixture itself causes the failure.
    std::function<void(TDynBPLServer&)> Arm;
    std::vector<std::string> Reported;
    std::vector<std::string> Remaining; // registered after the server has gone
};

// Built on RegistryTest and not on ServerTest, because the test makes its own server and destroys
// it halfway through.
class ServerDestructionFailure : public RegistryTest,
                                 public ::testing::WithParamInterface<DestructionFailureCase> {};

TEST_P(ServerDestructionFailure, ReportsAndGoesOnWithTheOthers) {
    const DestructionFailureCase& c = GetParam();
    // The failing package is in the middle on purpose. By the time it fails c.bpl has been
    // unloaded and a.bpl is still to come, so stopping early would leave a.bpl behind.
    const std::vector<std::string> files = {Place("registry_twoclients", "a.bpl"),
                                            Place(c.MiddleFixture, "b.bpl"),
                                            Place("registry_twoclients", "c.bpl")};
    auto server = MakeServer();
    for (const std::string& file : files)
        server->LoadCustomPackage(file, "");
    if (c.Arm)
        c.Arm(*server);
    // Created after the loads, so the boxes it holds come from the destruction.
    DialogRecorder boxes;

    server.reset();

    EXPECT_EQ(boxes.Texts("ShowException"), c.Reported);
    // The number of all boxes equals the number of reports, which rules out a box of another kind.
    EXPECT_EQ(boxes.Boxes.size(), c.Reported.size());
    EXPECT_EQ(Tavik::Server, nullptr);
    std::vector<std::string> remaining;
    // With every package gone the registry is gone too and the list stays empty. If b.bpl stays
    // loaded, its clients are still alive and keep the registry, so its record can be read even
    // without a server.
    for (int i = 0; Packages != nullptr && i < Packages->Count(); ++i)
        remaining.push_back(ShortName(RecordAt(i)));
    EXPECT_EQ(remaining, c.Remaining);
    for (const std::string& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        // A file has to be mapped exactly when its record remains: a record without code or code
        // without a record would both fail here.
        EXPECT_EQ(IsMapped(file), std::count(remaining.begin(), remaining.end(), name) > 0) << file;
    }

    // A new server can unload what is left.
    server = MakeServer();
    server->UnloadAllPackages();
    EXPECT_EQ(Packages->Count(), 0);
}

// The two failures end differently. A finalisation that throws is reported and the package is gone
// all the same; a handler that throws beforehand stops the unload, so the package stays registered
// and mapped.
INSTANTIATE_TEST_SUITE_P(
    Failures, ServerDestructionFailure,
    ::testing::Values(
        DestructionFailureCase{
            "FinalisationFails", "registry_finithrows", nullptr, {"registry_finithrows fails to stop"}, {}},
        // A refused unload leaves that package loaded and registered.
        DestructionFailureCase{"OnPackageUnLoadRefuses",
                               "registry_twoclients",
                               [](TDynBPLServer& server) {
                                   // Refuses b.bpl alone, so that the other two show whether the
                                   // destruction went on.
                                   server.OnPackageUnLoad = [](TObject*, PPackageRec record) {
                                       if (ShortName(record) == "b.bpl")
                                           throw HostRefusal("the host keeps b.bpl");
                                   };
                               },
                               {"the host keeps b.bpl"},
                               {"b.bpl"}}),
    CaseName());

// ---------------------------------------------------------------------------------------
// Looking packages up and unloading one of them.

struct LookupCase {
    const char* Name;
    // The name to look up, from the registered full name.
    std::function<std::string(const std::string& registered)> Query;
    bool Found;
};

class ServerGetPackage : public ServerTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(ServerGetPackage, ComparesNamesLiterallyWithoutLetterCase) {
    LoadABC();
    // The middle record is used, so a lookup that simply returned the first or the last one would
    // fail.
    const PPackageRec b = RecordAt(1);
    EXPECT_EQ(Host->GetPackage(GetParam().Query(b->FileName)), GetParam().Found ? b : nullptr);
}

std::string Upper(std::string text) {
    // Changes the letters a to z and nothing else, without regard to the locale. The folder part
    // of a path is changed along with the file name.
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Names, ServerGetPackage,
    ::testing::Values(
        LookupCase{"AsRegistered", [](const std::string& r) { return r; }, true},
        LookupCase{"OtherLetterCase", [](const std::string& r) { return Upper(r); }, true},
        LookupCase{"WithoutItsFolder",
                   [](const std::string& r) { return std::filesystem::path(r).filename().string(); }, false},
        LookupCase{"SameFileOtherSpelling",
                   [](const std::string& r) {
                       // Turns a name such as /x/b.bpl into /x/./b.bpl. Both lead to the same
                       // file, but the lookup compares text and does not resolve paths, so this
                       // one is not found.
                       const auto p = std::filesystem::path(r);
                       return (p.parent_path() / "." / p.filename()).string();
                   },
                   false},
        LookupCase{"Empty", [](const std::string&) { return std::string(); }, false}),
    CaseName());

struct UnloadCase {
    const char* Name;
    // Unloads through one overload, given the registered b.bpl.
    std::function<void(TDynBPLServer&, PPackageRec b)> Unload;
    bool UnloadsB;
};

class ServerUnloadOne : public ServerTest, public ::testing::WithParamInterface<UnloadCase> {};

// A call that matches must unload b.bpl and leave its neighbours alone; one that matches nothing
// must neither throw nor cause an event.
TEST_P(ServerUnloadOne, UnloadsTheMatchOrNothing) {
    LoadABC();
    LogPackageEvents(*Host);
    const PPackageRec b = RecordAt(1);

    GetParam().Unload(*Host, b);

    if (GetParam().UnloadsB) {
        EXPECT_EQ(Lines(), UnloadLines("b.bpl", 1));
        // c.bpl moves up from place 2 to place 1 and the order is otherwise kept.
        EXPECT_EQ(ShortNames(), (std::vector<std::string>{"a.bpl", "c.bpl"}));
    } else {
        EXPECT_TRUE(Lines().empty());
        EXPECT_EQ(ShortNames(), (std::vector<std::string>{"a.bpl", "b.bpl", "c.bpl"}));
    }
    // Whatever is still registered must also still be mapped, whichever overload was called.
    for (int i = 0; i < Packages->Count(); ++i)
        EXPECT_TRUE(IsMapped(RecordAt(i)->FileName));
}

INSTANTIATE_TEST_SUITE_P(
    Overloads, ServerUnloadOne,
    ::testing::Values(
        UnloadCase{"ByHandle", [](TDynBPLServer& s, PPackageRec b) { s.UnloadCustomPackage(b->Handle); },
                   true},
        UnloadCase{"ByFileNameInOtherCase",
                   [](TDynBPLServer& s, PPackageRec b) { s.UnloadCustomPackage(Upper(b->FileName)); }, true},
        UnloadCase{"ByRecord", [](TDynBPLServer& s, PPackageRec b) { s.UnloadCustomPackage(b); }, true},
        UnloadCase{"UnregisteredFileName",
                   [](TDynBPLServer& s, PPackageRec b) { s.UnloadCustomPackage(b->FileName + ".old"); },
                   false},
        UnloadCase{"FileNameWithoutFolder",
                   [](TDynBPLServer& s, PPackageRec) { s.UnloadCustomPackage(std::string("b.bpl")); }, false},
        UnloadCase{"HandleNoRecordHas",
                   [](TDynBPLServer& s, PPackageRec b) { s.UnloadCustomPackage(HMODULE{b->Handle + 1}); },
                   false},
        UnloadCase{"HandleZero", [](TDynBPLServer& s, PPackageRec) { s.UnloadCustomPackage(HMODULE{0}); },
                   false},
        UnloadCase{"RecordNotInPackages",
                   [](TDynBPLServer& s, PPackageRec b) {
                       // Name, handle and group agree with the registered record, but the address
                       // differs. The overload goes by the address alone; if it went by the
                       // contents, it would unload b.bpl.
                       TPackageRec copy;
                       copy.FileName = b->FileName;
                       copy.Handle = b->Handle;
                       copy.AppGroup = b->AppGroup;
                       s.UnloadCustomPackage(&copy);
                   },
                   false},
        UnloadCase{"NoRecord",
                   [](TDynBPLServer& s, PPackageRec) { s.UnloadCustomPackage(PPackageRec{nullptr}); },
                   false}),
    CaseName());

// ---------------------------------------------------------------------------------------
// Handlers and package code that unload a record whose load or unload is under way are
// refused, so that the running operation never works on a freed record.

struct ReentryCase {
    const char* Name;
    const char* Fixture; // loaded from the fixture folder as it is
    // Assigns handlers that try to unload; they log "refused: <message>" for each refusal.
    std::function<void(TDynBPLServer&)> Arm;
    bool UnloadAfterLoad;
    // A plain function and not a fixed list, because the messages contain the full path of the
    // fixture, which is known at run time.
    std::vector<std::string> (*Expected)(const std::string& outer, const std::string& inner);
    int RecordsAfter;
};

class ServerReentrantUnload : public ServerTest, public ::testing::WithParamInterface<ReentryCase> {};

// Catches the refusal inside the handler. If it escaped, it would interrupt the load or unload
// that is running, and the test could not show that the outer operation finishes normally. A call
// that does nothing is logged as not refused too.
void TryUnload(const std::function<void()>& unload) {
    try {
        unload();
        RegistryProbe::Log("not refused");
    } catch (const EPackageError& error) {
        RegistryProbe::Log("refused: " + error.Message);
    }
}

TEST_P(ServerReentrantUnload, IsRefused) {
    const ReentryCase& c = GetParam();
    const std::string file = RegistryFixture(c.Fixture);
    c.Arm(*Host);

    Host->LoadCustomPackage(file, "");
    // The cases about unloading need this second step; for the others the attempt is made during
    // the load above.
    if (c.UnloadAfterLoad)
        Host->UnloadCustomPackage(file);

    const std::vector<std::string> lines = Lines();
    std::vector<std::string> refusals;
    // The log also holds the lines the package writes itself, so those of TryUnload are picked
    // out. Searching at position 0 alone tests whether the line begins with the word.
    for (const std::string& line : lines)
        if (line.rfind("refused", 0) == 0 || line == "not refused")
            refusals.push_back(line);
    EXPECT_EQ(refusals, c.Expected(file, RegistryFixture("registry_twoclients")));
    EXPECT_EQ(Packages->Count(), c.RecordsAfter);
    // Packages that are still loaded are unloaded when the fixture is torn down. Without the
    // handlers that happens with no further attempts from inside.
    Host->OnPackageLoaded = nullptr;
    Host->OnPackageUnLoad = nullptr;
    Host->OnPackageUnLoaded = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, ServerReentrantUnload,
    ::testing::Values(ReentryCase{"FromOnPackageLoaded", "registry_twoclients",
                                  [](TDynBPLServer& s) {
                                      s.OnPackageLoaded = [&s](TObject*, PPackageRec r) {
                                          TryUnload([&] { s.UnloadCustomPackage(r); });
                                      };
                                  },
                                  false,
                                  [](const std::string& outer, const std::string&) {
                                      return std::vector<std::string>{"refused: Cannot unload package " +
                                                                      outer +
                                                                      ": its load has not finished yet"};
                                  },
                                  1},
                      ReentryCase{"FromOnPackageUnLoad", "registry_twoclients",
                                  [](TDynBPLServer& s) {
                                      // The refusal concerns the inner call alone. The outer
                                      // unload carries on afterwards, which is why no record is
                                      // left in the end.
                                      s.OnPackageUnLoad = [&s](TObject*, PPackageRec r) {
                                          TryUnload([&] { s.UnloadCustomPackage(r); });
                                      };
                                  },
                                  true,
                                  [](const std::string& outer, const std::string&) {
                                      return std::vector<std::string>{"refused: Cannot unload package " +
                                                                      outer +
                                                                      ": it is being unloaded already"};
                                  },
                                  0},
                      ReentryCase{"FromOnPackageUnLoaded", "registry_twoclients",
                                  [](TDynBPLServer& s) {
                                      s.OnPackageUnLoaded = [&s](TObject*, PPackageRec r) {
                                          // Even in the last handler the record is still valid and
                                          // registered. The second attempt shows this: a name that
                                          // is not registered is passed over in silence, so a
                                          // refusal means that the lookup still found it.
                                          TryUnload([&] { s.UnloadCustomPackage(r); });
                                          TryUnload([&] { s.UnloadCustomPackage(r->FileName); });
                                      };
                                  },
                                  true,
                                  [](const std::string& outer, const std::string&) {
                                      const std::string refused = "refused: Cannot unload package " + outer +
                                                                  ": it is being unloaded already";
                                      return std::vector<std::string>{refused, refused};
                                  },
                                  0},
                      // While the nested package loads, the outer one is still loading: its record has no
                      // handle yet, and handle 0 names no module.
                      ReentryCase{"OuterPackageFromTheNestedLoad", "registry_nested",
                                  [](TDynBPLServer& s) {
                                      s.OnPackageLoaded = [&s](TObject*, PPackageRec r) {
                                          // The handler runs for the outer package as well, once
                                          // its own load gets that far. Returning here limits the
                                          // attempts to the moment when the nested package has
                                          // just loaded.
                                          if (ShortName(r) != "registry_twoclients.bpl")
                                              return;
                                          // The outer package has place 0 because its record is
                                          // entered before its code runs and loads the nested one.
                                          // Unloading it now would remove the package whose load
                                          // is still in progress.
                                          TryUnload([&] { s.UnloadCustomPackage(RecordAt(0)); });
                                          TryUnload([&] { s.UnloadCustomPackage(HMODULE{0}); });
                                      };
                                  },
                                  false,
                                  [](const std::string& outer, const std::string&) {
                                      // The first attempt finds the outer record and is refused.
                                      // The second matches no record, although the outer one has
                                      // no handle yet, and so does nothing. Both packages are
                                      // registered at the end.
                                      return std::vector<std::string>{"refused: Cannot unload package " +
                                                                          outer +
                                                                          ": its load has not finished yet",
                                                                      "not refused"};
                                  },
                                  2}),
    CaseName());

} // namespace
