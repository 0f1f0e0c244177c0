// Package files that others than root and the process's user could have changed are not
// loaded: the file itself and every folder of its real path are checked for their owners
// and their modes, a sticky folder passes for the entries of root and the process's user,
// and a host can relax the rule.
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/packages/PackageLoader.h>
#include <tavik/platform/trust/FileTrust_i.h>
#include <tavik/platform/trust/PackageTrust.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace Tavik;
using namespace TavikTest;

namespace {

using TavikTest::PrintTo;

const std::string Fixture = TAVIK_FIXTURE_DIR "/platform_two_units.bpl";
constexpr uid_t Nobody = 65534;

// The error of loading `file`, empty when it loads (it is unloaded again).
std::string LoadError(const std::string& file) {
    try {
        UnloadPackage(LoadPackage(file));
        return {};
    } catch (const EPackageError& e) {
        return e.Message;
    }
}

// The error of loading `file` through a server whose loads follow `trust`, empty when it
// loads (it is unloaded again).
std::string HostLoadError(const std::string& file, TPackageTrust trust) {
    TDynBPLServer host(nullptr);
    host.SetPackageTrust(trust);
    try {
        host.UnloadCustomPackage(host.LoadCustomPackage(file, ""));
        return {};
    } catch (const EPackageError& e) {
        return e.Message;
    }
}

// A group that is not the process's own primary group, or -1 when the process cannot give
// a folder to one.
gid_t ForeignGroup() {
    for (const char* name : {"users", "daemon", "adm", "staff", "nogroup"})
        if (const group* g = ::getgrnam(name); g != nullptr && g->gr_gid != ::getegid())
            return g->gr_gid;
    return static_cast<gid_t>(-1);
}

// The package @/x/Clock.bpl; each case changes the tree, then loads the package by `load`
// (relative to the folder) and expects the reason "@" (the folder) or a load.
struct TrustCase {
    const char* Name;
    std::function<bool(const TTempFolder&)> Arrange; // false: the case cannot be set up here
    const char* Load;
    const char* Reason;  // empty: it loads
    bool AsRoot = false; // it gives an item to another user, which only root can
};

const char* const NotRootSkip = "giving an item to another user takes root, and the tests do not run as root";

// Gives `path` to the user nobody, keeping its group and mode.
bool GiveAway(const std::string& path) {
    return ::chown(path.c_str(), Nobody, static_cast<gid_t>(-1)) == 0;
}

void Chmod(const std::string& path, mode_t mode) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

const TrustCase TrustCases[] = {
    {"APrivateFile", [](const TTempFolder&) { return true; }, "x/Clock.bpl", ""},
    {"AFileEveryoneCanWrite",
     [](const TTempFolder& f) {
         Chmod(f.File("x/Clock.bpl"), 0666);
         return true;
     },
     "x/Clock.bpl", "the file @/x/Clock.bpl can be written by other users (mode 0666)"},
    {"AFolderEveryoneCanWrite",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0777);
         return true;
     },
     "x/Clock.bpl", "the folder @/x can be written by other users (mode 0777)"},
    {"AFolderFurtherUp",
     [](const TTempFolder& f) {
         std::filesystem::create_directories(f.File("y/z"));
         std::filesystem::rename(f.File("x/Clock.bpl"), f.File("y/z/Clock.bpl"));
         Chmod(f.File("y"), 0777);
         return true;
     },
     "y/z/Clock.bpl", "the folder @/y can be written by other users (mode 0777)"},
    {"AStickyFolderOfOwnEntries",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 01777);
         return true;
     },
     "x/Clock.bpl", ""},
    // Whoever owns an item can change it, whatever its mode says now.
    {"AFileOfAnotherUser", [](const TTempFolder& f) { return GiveAway(f.File("x/Clock.bpl")); },
     "x/Clock.bpl",
     "the file @/x/Clock.bpl belongs to uid 65534, and only what root or the user the process runs as owns "
     "is trusted",
     true},
    {"AFolderOfAnotherUser", [](const TTempFolder& f) { return GiveAway(f.File("x")); }, "x/Clock.bpl",
     "the folder @/x belongs to uid 65534, and only", true},
    {"AFolderFurtherUpOfAnotherUser",
     [](const TTempFolder& f) {
         std::filesystem::create_directories(f.File("y/z"));
         std::filesystem::rename(f.File("x/Clock.bpl"), f.File("y/z/Clock.bpl"));
         return GiveAway(f.File("y"));
     },
     "y/z/Clock.bpl", "the folder @/y belongs to uid 65534, and only", true},
    {"AStickyFolderWithAnotherUsersFile",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 01777);
         return GiveAway(f.File("x/Clock.bpl"));
     },
     "x/Clock.bpl", "the file @/x/Clock.bpl belongs to uid 65534, and only", true},
    {"AStickyFolderWithAnotherUsersFolder",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 01777);
         std::filesystem::create_directory(f.File("x/d"));
         std::filesystem::rename(f.File("x/Clock.bpl"), f.File("x/d/Clock.bpl"));
         return GiveAway(f.File("x/d"));
     },
     "x/d/Clock.bpl", "the folder @/x/d belongs to uid 65534, and only", true},
    {"AFolderOfAnotherGroup",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0775);
         const gid_t other = ForeignGroup();
         return other != static_cast<gid_t>(-1) &&
                ::chown(f.File("x").c_str(), static_cast<uid_t>(-1), other) == 0;
     },
     "x/Clock.bpl", "the folder @/x can be written by other users (mode 0775, group "},
    {"AFolderOfTheOwnersPrivateGroup",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0775);
         TFileTrustCache cache;
         return cache.PrivateGroup(::geteuid(), ::getegid());
     },
     "x/Clock.bpl", ""},
    {"ALinkedFolderIsCheckedWhereItLeads",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0777);
         std::filesystem::create_directory_symlink(f.File("x"), f.File("link"));
         return true;
     },
     "link/Clock.bpl", "the folder @/x can be written by other users (mode 0777)"},
};

class TrustTest : public ::testing::TestWithParam<TrustCase> {
protected:
    void SetUp() override { Folder.Copy(Fixture, "x/Clock.bpl"); }
    TTempFolder Folder{"trust"};
};

TEST_P(TrustTest, RefusesWhatOthersCanChange) {
    const TrustCase& c = GetParam();
    if (c.AsRoot && ::geteuid() != 0)
        GTEST_SKIP() << NotRootSkip;
    if (!c.Arrange(Folder))
        GTEST_SKIP() << "this system or user cannot set the case up";
    const std::string file = Folder.File(c.Load);
    const std::string error = LoadError(file);
    if (std::string(c.Reason).empty()) {
        EXPECT_EQ(error, "");
        return;
    }
    std::string reason = c.Reason;
    for (std::size_t at = reason.find('@'); at != std::string::npos; at = reason.find('@', at + 1))
        reason.replace(at, 1, Folder.Path());
    // A user the system knows is named, with the number.
    if (const std::size_t at = reason.find("uid 65534"); at != std::string::npos)
        reason.replace(at, 9, UserText(Nobody));
    EXPECT_EQ(error.rfind("Cannot load package " + file + ": " + reason, 0), 0U) << error;

    // A host that trusts every file loads it all the same.
    EXPECT_EQ(HostLoadError(file, ptAllFiles), "");
}

INSTANTIATE_TEST_SUITE_P(Files, TrustTest, ::testing::ValuesIn(TrustCases), CaseName());

// A folder found trusted by one load is not taken on trust by the next once it changed:
// each case loads @/x/Clock.bpl, changes the tree, and expects the next load's reason.
struct ChangeCase {
    const char* Name;
    std::function<bool(const TTempFolder&)> Change; // false: the case cannot be set up here
    const char* Reason;
    const char* Load = "x/Clock.bpl"; // the name loaded after the change
    bool AsRoot = false;              // it gives an item to another user, which only root can
};

// @/open/Clock.bpl in a folder everyone can write.
void MakeOpenFolder(const TTempFolder& f) {
    std::filesystem::create_directory(f.File("open"));
    std::filesystem::copy_file(f.File("x/Clock.bpl"), f.File("open/Clock.bpl"));
    Chmod(f.File("open"), 0777);
}

const ChangeCase ChangeCases[] = {
    {"TheFolderBecomesWritable",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0777);
         return true;
     },
     "the folder @/x can be written by other users (mode 0777)"},
    {"AFolderFurtherUpBecomesWritable",
     [](const TTempFolder& f) {
         Chmod(f.Path(), 0777);
         return true;
     },
     "the folder @ can be written by other users (mode 0777)"},
    {"TheFolderGoesToAnotherGroup",
     [](const TTempFolder& f) {
         Chmod(f.File("x"), 0775);
         const gid_t other = ForeignGroup();
         return other != static_cast<gid_t>(-1) &&
                ::chown(f.File("x").c_str(), static_cast<uid_t>(-1), other) == 0;
     },
     "the folder @/x can be written by other users (mode 0775, group "},
    {"TheFolderGoesToAnotherUser", [](const TTempFolder& f) { return GiveAway(f.File("x")); },
     "the folder @/x belongs to uid 65534, and only", "x/Clock.bpl", true},
    {"TheFolderIsReplaced",
     [](const TTempFolder& f) {
         std::filesystem::rename(f.File("x"), f.File("old"));
         std::filesystem::create_directory(f.File("x"));
         std::filesystem::copy_file(f.File("old/Clock.bpl"), f.File("x/Clock.bpl"));
         Chmod(f.File("x"), 0777);
         return true;
     },
     "the folder @/x can be written by other users (mode 0777)"},
    {"TheFolderIsReplacedByALink",
     [](const TTempFolder& f) {
         std::filesystem::rename(f.File("x"), f.File("y"));
         Chmod(f.File("y"), 0777);
         std::filesystem::create_directory_symlink(f.File("y"), f.File("x"));
         return true;
     },
     "the folder @/y can be written by other users (mode 0777)"},
    // The load before looked at @/x: the names below lead elsewhere from there.
    {"TheFileIsReplacedByALinkIntoAnOpenFolder",
     [](const TTempFolder& f) {
         MakeOpenFolder(f);
         std::filesystem::remove(f.File("x/Clock.bpl"));
         std::filesystem::create_symlink(f.File("open/Clock.bpl"), f.File("x/Clock.bpl"));
         return true;
     },
     "the folder @/open can be written by other users (mode 0777)"},
    {"ANameGoesUpAndIntoAnOpenFolder",
     [](const TTempFolder& f) {
         MakeOpenFolder(f);
         return true;
     },
     "the folder @/open can be written by other users (mode 0777)", "x/../open/Clock.bpl"},
    {"ANameGoesThroughALinkInTheFolder",
     [](const TTempFolder& f) {
         MakeOpenFolder(f);
         std::filesystem::create_directory_symlink(f.File("open"), f.File("x/in"));
         return true;
     },
     "the folder @/open can be written by other users (mode 0777)", "x/in/Clock.bpl"},
};

class TrustChangeTest : public ::testing::TestWithParam<ChangeCase> {
protected:
    void SetUp() override { Folder.Copy(Fixture, "x/Clock.bpl"); }
    std::string Expected(const char* reason, const char* load = "x/Clock.bpl") const {
        std::string text = reason;
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
            text.replace(at, 1, Folder.Path());
        if (const std::size_t at = text.find("uid 65534"); at != std::string::npos)
            text.replace(at, 9, UserText(Nobody));
        return "Cannot load package " + Folder.File(load) + ": " + text;
    }
    TTempFolder Folder{"trust"};
};

TEST_P(TrustChangeTest, IsSeenByTheNextLoad) {
    const ChangeCase& c = GetParam();
    if (c.AsRoot && ::geteuid() != 0)
        GTEST_SKIP() << NotRootSkip;
    const std::string file = Folder.File("x/Clock.bpl");
    ASSERT_EQ(LoadError(file), "");
    if (!c.Change(Folder))
        GTEST_SKIP() << "this system or user cannot set the case up";
    const std::string error = LoadError(Folder.File(c.Load));
    EXPECT_EQ(error.rfind(Expected(c.Reason, c.Load), 0), 0U) << error;
}

INSTANTIATE_TEST_SUITE_P(Folders, TrustChangeTest, ::testing::ValuesIn(ChangeCases), CaseName());

} // namespace
