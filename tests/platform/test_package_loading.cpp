// Loading and unloading real packages: unit order, failures at every step, the
// exceptions that reach the caller, and that a closed package leaves memory.

#include <tavik/platform/packages/PackageLoader.h>

#include <tavik/platform/packages/ModuleResource.h>

#include "fixtures/platform/trace/FixtureTrace.h"
#include "tests/support/CaseNames.h"
#include "tests/support/PackageTestSupport.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

using namespace Tavik;
using TavikTest::FixturePath;
using TavikTest::IsMapped;
using TavikTest::TakeTrace;
using TavikTest::TTempFolder;
using Events = std::vector<std::string>;

namespace {

using TavikTest::PrintTo;

// The tests load fixture packages whose units record events such as "First.init" in a trace, then
// compare what TakeTrace returns with the expected order. Taking the trace also empties it, so a
// check sees only what happened since the previous take.
class PackageLoading : public ::testing::Test {
protected:
    // Drops events that an earlier test recorded and did not take, since they would otherwise head
    // this test's first comparison.
    void SetUp() override { TakeTrace(); }
    // The options outlive a test, so both are put back here, which also covers a test that
    // returned early through FAIL or ASSERT. A "fini" left set would make later loads of that
    // fixture fail at unload.
    void TearDown() override {
        TavikTest::SetFixtureOption("init_throws.kind", "");
        TavikTest::SetFixtureOption("own_exception.fail", "");
    }
};

TEST_F(PackageLoading, UnitsInitialiseInTableOrderAndFinaliseInReverse) {
    const std::string file = FixturePath("platform_two_units.bpl");
    const HMODULE module = LoadPackage(file);
    EXPECT_NE(module, 0u);
    // Taken between load and unload, so the finalisation events can be checked apart from these.
    EXPECT_EQ(TakeTrace(), (Events{"First.init", "Second.init"}));
    EXPECT_TRUE(IsMapped(file));
    UnloadPackage(module);
    EXPECT_EQ(TakeTrace(), (Events{"Second.fini", "First.fini"}));
    EXPECT_FALSE(IsMapped(file));
}

// The second load must return the same handle and add one to a count. The first unload then only
// lowers the count, with no event and the file still mapped, and the second one finalises and
// unmaps. After that the handle is dead, and a third unload raises.
TEST_F(PackageLoading, ASecondLoadIsCountedAndInitialisesNothing) {
    const std::string file = FixturePath("platform_two_units.bpl");
    const HMODULE first = LoadPackage(file);
    const HMODULE second = LoadPackage(file);
    EXPECT_EQ(first, second);
    EXPECT_EQ(TakeTrace(), (Events{"First.init", "Second.init"}));
    UnloadPackage(second);
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_TRUE(IsMapped(file));
    UnloadPackage(first);
    EXPECT_EQ(TakeTrace(), (Events{"Second.fini", "First.fini"}));
    EXPECT_FALSE(IsMapped(file));
    EXPECT_THROW(UnloadPackage(first), EPackageError);
}

TEST_F(PackageLoading, EveryUnloadLeavesThePackageUnmapped) {
    const std::string file = FixturePath("platform_two_units.bpl");
    for (int i = 0; i < 1000; ++i) {
        UnloadPackage(LoadPackage(file));
        // ASSERT ends the loop at the first round that leaves the file mapped, and the message
        // counts rounds from 1.
        ASSERT_FALSE(IsMapped(file)) << "still mapped after unload " << i + 1;
        // Four events are two inits and two finis. Taking them in the loop keeps rounds apart; a
        // round that skipped initialisation because the package was still counted as loaded would
        // show fewer.
        ASSERT_EQ(TakeTrace().size(), 4u);
    }
}

TEST_F(PackageLoading, ABareFileNameIsTheFileInTheCurrentFolder) {
    // The current folder belongs to the whole process, so it is put back on both ways out. Without
    // the catch, a failed load would leave later tests running in the fixture folder.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(TAVIK_FIXTURE_DIR);
    try {
        UnloadPackage(LoadPackage("platform_two_units.bpl"));
    } catch (...) {
        std::filesystem::current_path(previous);
        throw;
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(TakeTrace().size(), 4u);
}

// What a failed initialisation raises, by the kind of exception the second unit throws.
struct TInitFailure {
    const char* Kind;
    // The check calls LoadPackage itself because the type to catch differs from case to case. A
    // FAIL inside it returns from this function only, so the test body still goes on to check the
    // trace and the mapping.
    std::function<void(const std::string& file)> Check; ///< runs inside LoadPackage's try
};

class InitialisationFailure : public PackageLoading, public ::testing::WithParamInterface<TInitFailure> {};

TEST_P(InitialisationFailure, FinalisesTheInitialisedUnitsClosesThePackageAndRaises) {
    const std::string file = FixturePath("platform_init_throws.bpl");
    TavikTest::SetFixtureOption("init_throws.kind", GetParam().Kind);
    GetParam().Check(file);
    // The second unit records its init before it throws, yet has no fini: only units whose
    // initialisation completed are finalised. "First.fini" therefore comes alone.
    EXPECT_EQ(TakeTrace(), (Events{"First.init", "Second.init", "First.fini"}));
    EXPECT_FALSE(IsMapped(file));
}

// GoogleTest finds this overload through the argument's namespace and prints the kind, such as
// "int", instead of the bytes of the struct.
void PrintTo(const TInitFailure& c, std::ostream* out) {
    *out << c.Kind;
}

const TInitFailure InitFailures[] = {
    {"runtime",
     [](const std::string& file) {
         try {
             LoadPackage(file);
             FAIL() << "loaded";
         } catch (const EPackageError& e) {
             // A standard exception has to arrive as it was thrown. This handler stands first so
             // that a conversion is reported with its message, whatever the two classes have in
             // common.
             FAIL() << "converted: " << e.Message;
         } catch (const std::runtime_error& e) {
             EXPECT_STREQ(e.what(), "the second unit refused to start");
         }
     }},
    {"package",
     [](const std::string& file) {
         try {
             LoadPackage(file);
             FAIL() << "loaded";
         } catch (const EPackageError& e) {
             // The handler would accept a derived class too, so the type is compared as well. The
             // message must come through without the "Initialization of package" text that a
             // conversion puts in front.
             EXPECT_EQ(typeid(e), typeid(EPackageError));
             EXPECT_EQ(e.Message, "the second unit has no licence");
         }
     }},
    // No host catches an int: it arrives as the package's error.
    {"int",
     [](const std::string& file) {
         try {
             LoadPackage(file);
             FAIL() << "loaded";
         } catch (const EPackageError& e) {
             EXPECT_EQ(e.Message,
                       "Initialization of package " + file +
                           " failed: it raised an exception of type int, a type the framework does "
                           "not know (no std::exception)");
         }
     }},
    {"struct",
     [](const std::string& file) {
         try {
             LoadPackage(file);
             FAIL() << "loaded";
         } catch (const EPackageError& e) {
             // The converted message ends with the type's name, as this object brings no text of
             // its own. An exception that has one gets it after the name, as in the "library" case
             // below.
             EXPECT_EQ(e.Message,
                       "Initialization of package " + file + " failed: InitThrowsFixture::StatusCode");
         }
     }},
    // The type lives in another library, but the package holds the destructor that
    // would destroy the object once the caller is done with it.
    {"library",
     [](const std::string& file) {
         try {
             LoadPackage(file);
             FAIL() << "loaded";
         } catch (const TavikTest::TraceError& e) {
             // Catching the original type first tells an exception that was passed on from one
             // that was converted.
             FAIL() << "passed on: " << e.what();
         } catch (const EPackageError& e) {
             EXPECT_EQ(e.Message, "Initialization of package " + file +
                                      " failed: TavikTest::TraceError: the second unit lost its trace");
         }
     }},
};

// The kind becomes the last part of the test's name, so kinds must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, InitialisationFailure, ::testing::ValuesIn(InitFailures),
                         [](const auto& info) { return std::string(info.param.Kind); });

TEST_F(PackageLoading, AnExceptionClassOfThePackageBecomesAPackageError) {
    const std::string file = FixturePath("platform_own_exception.bpl");
    TavikTest::SetFixtureOption("own_exception.fail", "init");
    try {
        LoadPackage(file);
        FAIL() << "loaded";
    } catch (const EPackageError& e) {
        // Read after the package is closed: nothing of it is needed any more.
        EXPECT_FALSE(IsMapped(file));
        // The message keeps the type's name and its text as a copied string, which is what lets it
        // be read once the package is gone.
        EXPECT_EQ(e.Message, "Initialization of package " + file +
                                 " failed: OwnFixture::FixtureError: the package's own error at start");
    }
    // The only unit failed in its own initialisation, so there is nothing to finalise and no
    // "Only.fini".
    EXPECT_EQ(TakeTrace(), (Events{"Only.init"}));

    TavikTest::SetFixtureOption("own_exception.fail", "fini");
    // This also shows that the failed load above left no entry behind: the same file loads again
    // and runs its initialisation anew.
    const HMODULE module = LoadPackage(file);
    try {
        UnloadPackage(module);
        FAIL() << "unloaded without error";
    } catch (const EPackageError& e) {
        // An error in finalisation does not keep the package open. It is closed first and the
        // error raised afterwards.
        EXPECT_FALSE(IsMapped(file));
        EXPECT_EQ(e.Message, "Finalization of package " + file +
                                 " failed: OwnFixture::FixtureError: the package's own error at stop");
    }
    EXPECT_EQ(TakeTrace(), (Events{"Only.init", "Only.fini"}));
    // The handle was given up by the unload that raised, so a caller must not try again with it.
    EXPECT_THROW(UnloadPackage(module), EPackageError);

    // Finalize rethrows what it caught: the object the caller would get is still
    // destroyed by the package's copy of the destructor.
    TavikTest::SetFixtureOption("own_exception.fail", "fini-library");
    try {
        UnloadPackage(LoadPackage(file));
        FAIL() << "unloaded without error";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Finalization of package " + file +
                                 " failed: TavikTest::TraceError: the library's error at stop");
    }
    // The events of this last round are not taken here; the next test's SetUp drops them.
    EXPECT_FALSE(IsMapped(file));
}

TEST_F(PackageLoading, FinalisationRunsEveryUnitAndRaisesTheFirstError) {
    const std::string file = FixturePath("platform_fini_throws.bpl");
    const HMODULE module = LoadPackage(file);
    // Drops the initialisation events, so that the comparison at the end holds finalisation only.
    TakeTrace();
    try {
        UnloadPackage(module);
        FAIL() << "unloaded without error";
    } catch (const std::logic_error& e) {
        // Units stop in the order C, B, A, so B's runtime_error comes before anything A raises.
        // The two standard classes are siblings, which lets the handlers tell which error was
        // kept.
        FAIL() << "the later error won: " << e.what();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "B could not stop");
    }
    // A still finalises after B has thrown: the error is held until the remaining units have run.
    EXPECT_EQ(TakeTrace(), (Events{"C.fini", "B.fini", "A.fini"}));
    EXPECT_FALSE(IsMapped(file));
}

// Failures before any unit runs: each message names the file and the step.
struct TLoadRefusal {
    const char* Name;
    const char* Fixture;
    const char* Message; ///< after "Cannot load package <file>: "
};

class LoadRefusal : public PackageLoading, public ::testing::WithParamInterface<TLoadRefusal> {};

TEST_P(LoadRefusal, SaysWhyAndLeavesNothingBehind) {
    const std::string file = FixturePath(GetParam().Fixture);
    try {
        LoadPackage(file);
        FAIL() << "loaded";
    } catch (const EPackageError& e) {
        const std::string prefix = "Cannot load package " + file + ": ";
        // substr cuts off at the end of a shorter message instead of throwing, so a wrong message
        // fails the comparison and is printed.
        EXPECT_EQ(e.Message.substr(0, prefix.size()), prefix);
        // The search starts behind the prefix, so the file name cannot supply the match. It looks
        // for a part rather than the whole because the dynamic loader's own wording may surround
        // the expected text.
        EXPECT_NE(e.Message.find(GetParam().Message, prefix.size()), std::string::npos) << e.Message;
    }
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_FALSE(IsMapped(file));
}

// The first entry spells out the library's interface version, 2, so it has to change together with
// that number, as does the trace test that expects "interface version 2".
const TLoadRefusal LoadRefusals[] = {
    // Refused before dlopen: its static constructor, which would leave a trace, never runs.
    {"OtherVersion", "platform_other_version.bpl",
     "it was built for interface version 999, this library is version 2"},
    {"MissingLibrary", "platform_missing_library.bpl",
     "libtavik-fixture-absent.so.1: cannot open shared object file: No such file or directory"},
    {"MissingSymbol", "platform_missing_symbol.bpl", "undefined symbol: TavikFixtureUndefinedFunction"},
};

INSTANTIATE_TEST_SUITE_P(Steps, LoadRefusal, ::testing::ValuesIn(LoadRefusals), TavikTest::CaseName());

TEST_F(PackageLoading, ALibraryWithoutEntryPointsOfItsOwnIsRefused) {
    // The second library's dependency exports functions under the entry points' names.
    for (const char* fixture : {"platform_no_entry_points.bpl", "platform_borrowed_entry_points.bpl"}) {
        const std::string file = FixturePath(fixture);
        SCOPED_TRACE(file);
        EXPECT_THROW(LoadPackage(file), EPackageError); // it has no records either
        TPackageInfo info;
        // Records made by hand with the matching version get past the version check, so the load
        // goes on to the entry points and is refused there.
        info.InterfaceVersion = LibraryInterfaceVersion();
        try {
            LoadPackage(file, info);
            ADD_FAILURE() << "loaded";
        } catch (const EPackageError& e) {
            // dlsym on a handle also searches the library's dependencies, so finding the names is
            // not enough: in the second fixture they belong to another library, and the answer
            // must still be that it has none.
            EXPECT_EQ(e.Message, "Cannot load package " + file +
                                     ": it has no entry points Initialize, Finalize and GetPackageInfoTable");
        }
        EXPECT_FALSE(IsMapped(file));
    }
}

TEST_F(PackageLoading, RecordsReadBeforehandAreTrustedAndChecked) {
    const std::string file = FixturePath("platform_two_units.bpl");
    TPackageInfo info = ReadPackageInfo(file);
    // The caller's records stand in for those LoadPackage would read itself, and the package runs
    // as usual: two inits and two finis.
    UnloadPackage(LoadPackage(file, info));
    EXPECT_EQ(TakeTrace().size(), 4u);

    TPackageInfo otherVersion = info;
    // The version is taken from the records passed in: 7 is refused although the file itself has
    // just loaded.
    otherVersion.InterfaceVersion = 7;
    EXPECT_THROW(LoadPackage(file, otherVersion), EPackageError);

    TPackageInfo reordered = info;
    // Same units, other order: the records now say Second, First while the package's table says
    // First, Second. The comparison must be by position, since initialisation order depends on it.
    std::swap(reordered.Units[0], reordered.Units[1]);
    try {
        LoadPackage(file, reordered);
        FAIL() << "loaded";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Cannot load package " + file + ": its unit table does not match its records");
    }
    // Neither refused load ran a unit; the events of the good load were taken above.
    EXPECT_TRUE(TakeTrace().empty());
    EXPECT_FALSE(IsMapped(file));
}

// LoadPackage(fileName, info) loads the file that `info` was read from, or nothing: a
// package put in that file's place after its records were read (here one with the same
// units, whose table would pass) is refused before any of its code runs, its static
// constructors included.
TEST_F(PackageLoading, RecordsOfAFileThatWasReplacedSinceLoadNothing) {
    const std::string swappedIn = TavikTest::ReadFile(FixturePath("platform_swapped_in.bpl"));
    // A rename puts a different inode under the name, while rewriting in place can keep the old
    // one, so comparing inodes alone would not cover both.
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> replacements = {
        {"renamed over it",
         [&](const std::string& file) {
             TavikTest::WriteFile(file + ".new", swappedIn);
             std::filesystem::rename(file + ".new", file);
         }},
        {"rewritten in place", [&](const std::string& file) { TavikTest::WriteFile(file, swappedIn); }},
    };
    for (const auto& [how, replace] : replacements) {
        SCOPED_TRACE(how);
        const TavikTest::TTempFolder folder;
        const std::string file = folder.File("pkg.bpl");
        // Works on a copy, because the file is about to be replaced and other tests load the
        // original fixture.
        std::filesystem::copy_file(FixturePath("platform_two_units.bpl"), file);
        const TPackageInfo info = ReadPackageInfo(file);
        replace(file);
        try {
            // The unload is there for the failing case: a package that loaded by mistake would
            // otherwise stay mapped into the next round.
            UnloadPackage(LoadPackage(file, info));
            ADD_FAILURE() << "loaded";
        } catch (const EPackageError& e) {
            EXPECT_EQ(e.Message, "Cannot load package " + file +
                                     ": the file is not the one its records were read from: it was "
                                     "replaced or changed since");
        }
        // "swapped_in.opened" would show up here if the replacement had been opened at all, even
        // with its units not started.
        EXPECT_EQ(TakeTrace(), Events{});
        EXPECT_FALSE(IsMapped(file));

        // Its own records load it, and only it.
        UnloadPackage(LoadPackage(file, ReadPackageInfo(file)));
        // The trace is taken after the unload, yet holds no finalisation events, because the
        // swapped-in units record none.
        EXPECT_EQ(TakeTrace(),
                  (Events{"swapped_in.opened", "swapped_in.First.init", "swapped_in.Second.init"}));
    }
}

// A loaded package is its module for good: its file name stays the one it was loaded
// under (not the descriptor the dynamic loader knows it by), and its records are read
// from the file it was mapped from, even once another file has taken that name.
TEST_F(PackageLoading, ALoadedPackageReadsItsRecordsFromTheFileItWasLoadedFrom) {
    const TavikTest::TTempFolder folder;
    const std::string file = folder.File("pkg.bpl");
    std::filesystem::copy_file(FixturePath("platform_two_units.bpl"), file);
    const HMODULE module = LoadPackage(file);
    // Any address inside the module identifies it to the calls below. The cast relies on an
    // HMODULE being the dynamic loader's handle.
    const void* code = ::dlsym(reinterpret_cast<void*>(module), "GetPackageInfoTable");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(ModuleFileNameOf(code), file);

    TavikTest::WriteFile(file + ".new", TavikTest::ReadFile(FixturePath("platform_swapped_in.bpl")));
    // It has to be a rename: the mapped file lives on without its name, whereas writing into it
    // would change the very file the module is mapped from.
    std::filesystem::rename(file + ".new", file);
    EXPECT_EQ(ModuleFileNameOf(code), file);
    // This is the description of the first package, so it was not looked up through the name,
    // which now leads to the other file.
    EXPECT_EQ(ReadModuleResource(code, "DESCRIPTION"), "Two units that record their order");
    try {
        ReadModuleResource(code, "ICON");
        ADD_FAILURE() << "read";
    } catch (const EPackageError& e) {
        EXPECT_EQ(e.Message, "Cannot read package " + file + ": it has no resource ICON");
    }
    // A second load of the name is the other file now: a package of its own.
    const HMODULE other = LoadPackage(file);
    // Loads are counted by file and not by name, so this one gets a handle of its own and does not
    // add to the first package's count.
    EXPECT_NE(other, module);
    UnloadPackage(other);
    UnloadPackage(module);
    // The other package's unload leaves no event, so the two finis at the end belong to the first
    // package, which stayed loaded throughout.
    EXPECT_EQ(TakeTrace(), (Events{"First.init", "Second.init", "swapped_in.opened", "swapped_in.First.init",
                                   "swapped_in.Second.init", "Second.fini", "First.fini"}));
}

TEST_F(PackageLoading, AMissingLibraryFoundBesideACopyOfThePackageLoads) {
    // The package's RUNPATH names $ORIGIN/platform_missing_library.deps.
    TTempFolder folder;
    const std::string copy = folder.File("platform_missing_library.bpl");
    std::filesystem::copy_file(FixturePath("platform_missing_library.bpl"), copy);
    std::filesystem::create_directory(folder.File("platform_missing_library.deps"));
    // The copy takes the name the package asks the loader for, "libtavik-fixture-absent.so.1",
    // which differs from the name the build gives the file.
    std::filesystem::copy_file(std::string(TAVIK_BINARY_DIR) + "/lib/libtavik_fixture_absent.so",
                               folder.File("platform_missing_library.deps/libtavik-fixture-absent.so.1"));
    UnloadPackage(LoadPackage(copy));
    EXPECT_EQ(TakeTrace(), (Events{"Only.init 42"}));
    EXPECT_FALSE(IsMapped(copy));
}

TEST_F(PackageLoading, UnloadRefusesHandlesItDidNotGive) {
    // Neither number came from LoadPackage, so both must be refused by looking them up, before
    // anything treats them as a loader handle. The message shows the number in decimal, as in
    // "handle 12345".
    for (const HMODULE bogus : {HMODULE{0}, HMODULE{12345}}) {
        try {
            UnloadPackage(bogus);
            FAIL() << "unloaded " << bogus;
        } catch (const EPackageError& e) {
            EXPECT_EQ(e.Message,
                      "Cannot unload package: handle " + std::to_string(bogus) + " is not a loaded package");
        }
    }
}

} // namespace
