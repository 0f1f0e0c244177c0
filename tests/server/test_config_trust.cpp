// The server's trust in package files (PackageTrust) and in the links a save would follow.
#include "tests/server/test_config_util.h"

#include <tavik/platform/base/FileOwners_i.h>
#include <tavik/platform/trust/FileTrust_i.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

using namespace Tavik;
using namespace TavikTest;

namespace {

// @/cfg/host.ini lists @/open/a.bpl, in a folder everyone can write, and @/p/b.bpl.
class TrustConfigTest : public ConfigTest {
protected:
    // Order matters here: both packages and the file exist before a test loads, and the host is
    // only pointed at the file, so each test can still change the trust first.
    void SetUp() override {
        ConfigTest::SetUp();
        Place("config_reports", "open/a.bpl");
        Place("config_charts", "p/b.bpl");
        // Sets mode 0777 exactly, whatever the umask; the refusal message quotes this mode. The
        // folder p is left alone, so b.bpl acts as the control.
        std::filesystem::permissions(Path("open"), std::filesystem::perms::all);
        Ini = Path("cfg/host.ini");
        // The entries are relative to cfg, so ../open/a.bpl means @/open/a.bpl; this relies on
        // stRelativeToIni below.
        WriteFile(Ini, "[Tavik Groups]\nTools=\n[Tavik_Tools]\n../open/a.bpl=\n../p/b.bpl=\n");
        Host->SetPathSaveType(stRelativeToIni);
        Host->SetIniFileName(Ini);
    }
    std::string Ini;
};

TEST_F(TrustConfigTest, AFileInAFolderOthersCanWriteIsNotLoadedAndSaysWhy) {
    EXPECT_EQ(Host->PackageTrust(), ptSafeFiles);
    Host->LoadFromIniFile();
    // The refused package comes first in the file, so this also shows that a refusal does not end
    // the load.
    EXPECT_EQ(LoadedPackages(), (std::vector<LoadedPackage>{{Path("p/b.bpl"), "Tools"}}));
    const std::string why = "Cannot load package " + Path("open/a.bpl") + ": the folder " + Path("open") +
                            " can be written by other users (mode 0777)";
    EXPECT_EQ(Boxes.Texts("ShowMessage"), std::vector<std::string>{why});
    ASSERT_EQ(Host->NotLoadedPackages.size(), 1U);
    EXPECT_EQ(Host->NotLoadedPackages[0].Reason, why);
}

TEST_F(TrustConfigTest, AHostThatTrustsAllFilesLoadsIt) {
    Host->SetPackageTrust(ptAllFiles);
    Host->LoadFromIniFile();
    EXPECT_EQ(LoadedPackages(),
              (std::vector<LoadedPackage>{{Path("open/a.bpl"), "Tools"}, {Path("p/b.bpl"), "Tools"}}));
    EXPECT_TRUE(Boxes.Boxes.empty());
    // Unloading first makes the next call a fresh load of a.bpl under the stricter trust.
    Host->UnloadAllPackages();
    Host->SetPackageTrust(ptSafeFiles);
    // A direct load throws, while LoadFromIniFile reports the refusal and goes on.
    EXPECT_THROW(Host->LoadCustomPackage(Path("open/a.bpl"), "Tools"), EPackageError);
}

TEST_F(TrustConfigTest, ASaveDoesNotFollowALinkOfAnotherUser) {
    const std::string target = Path("cfg/real.ini");
    WriteFile(target, "[Tavik Groups]\nTools=\n");
    const std::string link = Path("cfg/linked.ini");
    std::filesystem::create_symlink(target, link);
    // lchown changes the link itself, not its target, and -1 keeps the group.
    if (::lchown(link.c_str(), 65534, static_cast<gid_t>(-1)) != 0)
        GTEST_SKIP() << "only root can give a link to another user";
    Host->SetIniFileName(link);
    try {
        Host->SaveToIniFile();
        FAIL() << "the save followed the link";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find(link), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("it is a symbolic link of " + UserText(65534)), std::string::npos)
            << e.Message;
    }
    // The refusal must neither write through the link nor replace it with a regular file.
    EXPECT_EQ(ReadFile(target), "[Tavik Groups]\nTools=\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));

    // A link of the process's own user is followed as before.
    ASSERT_EQ(::lchown(link.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
    // Only the link's owner has changed since the refused save.
    Host->SaveToIniFile();
    EXPECT_NE(ReadFile(target), "[Tavik Groups]\nTools=\n");
}

} // namespace
