// Listing the packages of a folder without loading them, and the cache that spares the
// second listing the reads: a file that changed or was replaced is read again, a damaged
// cache is ignored.
#include "tests/support/RegistryTestUtil.h"
#include "tests/support/TempFolder.h"
#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

using namespace Tavik;
using namespace TavikTest;

namespace {

// Sets up four files to list: two readable packages, one built for another interface version and a
// text with a package's extension. The listing must pass over readme.txt and the directory
// Folder.bpl. Tests tell cached answers from fresh ones by the number of files read, which is 4
// for a first listing.
class PackageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        Folder.Copy(RegistryFixture("deps_leaf14"), "pkgs/Base.bpl");
        Folder.Copy(RegistryFixture("deps_reports"), "pkgs/Reports.bpl");
        // The upper-case extension checks that case does not matter when files are picked.
        Folder.Copy(RegistryFixture("platform_other_version"), "pkgs/Old.BPL");
        Folder.Write("pkgs/Text.bpl", "This is no package.\n");
        Folder.Write("pkgs/readme.txt", "not listed\n");
        std::filesystem::create_directory(Folder.File("pkgs/Folder.bpl"));
    }
    // `read` receives the number of files that the cache could not answer for; null leaves the
    // count out.
    std::vector<TDiscoveredPackage> List(std::size_t* read = nullptr) const {
        return ListPackageFolder(Folder.File("pkgs"), Cache, read);
    }
    // One line per file: name, kind, version and description or reason.
    static std::vector<std::string> Summary(const std::vector<TDiscoveredPackage>& listing) {
        // Kinds print as numbers: 0 is a package, 1 one built for another interface version, 2 an
        // unreadable file. The last two have no version text, hence lines such as "Text.bpl 2
        // |Cannot read package".
        std::vector<std::string> lines;
        for (const TDiscoveredPackage& p : listing)
            lines.push_back(std::filesystem::path(p.FileName).filename().string() + " " +
                            std::to_string(p.Kind) + " " + p.Info.Metadata.VersionText() + "|" +
                            (p.Kind == dkPackage ? p.Info.Description : p.Reason));
        return lines;
    }
    TTempFolder Folder;
    // The initializer calls Folder, so this member must stay declared after it.
    std::string Cache = Folder.File("host.pkgcache");
};

TEST_F(PackageFolder, ListsEveryPackageFileWithItsRecordsOrWhyItIsNone) {
    std::size_t read = 0;
    const auto listing = List(&read);
    EXPECT_EQ(read, 4u);
    const std::string text = "Cannot read package " + Folder.File("pkgs/Text.bpl") + ": not an ELF file";
    EXPECT_EQ(Summary(listing), (std::vector<std::string>{
                                    "Base.bpl 0 1.4.0|Requirement fixture: version 1.4.0, requires nothing",
                                    "Old.BPL 1 |built for interface version 999, this library is version 2",
                                    "Reports.bpl 0 1.0.0|Requirement fixture: requires Charts>=2.0 and Math",
                                    "Text.bpl 2 |" + text}));
    // The listing is in order of name, so index 2 is Reports.bpl.
    EXPECT_EQ(listing[2].Info.Metadata.Requires.size(), 2u);
    EXPECT_EQ(listing[0].Info.Metadata.License, "MIT");
    EXPECT_EQ(listing[0].FileName, Folder.File("pkgs/Base.bpl"));
}

TEST_F(PackageFolder, TheSecondListingReadsNothingAndGivesTheSameAnswer) {
    const auto first = List();
    ASSERT_TRUE(std::filesystem::exists(Cache));
    // A start value other than 0 shows that the listing really sets the count.
    std::size_t read = 99;
    const auto second = List(&read);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(Summary(second), Summary(first));
    // Summary shows only a few fields; these checks prove that units, libraries and requirements
    // survive the cache too.
    EXPECT_EQ(second[2].Info.Units, first[2].Info.Units);
    EXPECT_EQ(second[2].Info.RequiredLibraries, first[2].Info.RequiredLibraries);
    EXPECT_EQ(second[2].Info.Metadata.Requires[0].Text, "Charts>=2.0");
}

TEST_F(PackageFolder, AReplacedOrChangedFileIsReadAgain) {
    List();
    // Replaced: another file under the same name.
    Folder.Copy(RegistryFixture("deps_leaf20"), "pkgs/Base.bpl.new");
    // The new file was written beside the old one, so the rename puts another inode under the
    // name.
    std::filesystem::rename(Folder.File("pkgs/Base.bpl.new"), Folder.File("pkgs/Base.bpl"));
    // Rewritten in place: same inode, other content.
    Folder.Write("pkgs/Text.bpl", "Still no package, but longer now.\n");
    std::size_t read = 0;
    const auto listing = List(&read);
    EXPECT_EQ(read, 2u);
    EXPECT_EQ(listing[0].Info.Metadata.VersionText(), "2.0.0");
    // A removed file leaves the listing and the cache.
    std::filesystem::remove(Folder.File("pkgs/Reports.bpl"));
    EXPECT_EQ(List(&read).size(), 3u);
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(ReadFile(Cache).find("Reports.bpl"), std::string::npos);
}

// Changes that keep the size: only the inode, or only the modification time, tells them.
TEST_F(PackageFolder, AChangeOfTheSameSizeIsSeenByItsInodeOrItsTime) {
    const std::string text = Folder.File("pkgs/Text.bpl");
    const auto modified = std::filesystem::last_write_time(text);
    const struct {
        const char* what;
        // These are plain function pointers, so the lambdas cannot capture; folder, file and time
        // are passed in instead.
        void (*change)(const TTempFolder&, const std::string&, std::filesystem::file_time_type);
    } cases[] = {
        {"another file of the same size and time under the name",
         [](const TTempFolder& folder, const std::string& file, std::filesystem::file_time_type time) {
             folder.Write("pkgs/Text.bpl.new", "This is no package!\n");
             // Without the old time the modification time would give the change away, and the
             // inode would not be tested on its own.
             std::filesystem::last_write_time(folder.File("pkgs/Text.bpl.new"), time);
             std::filesystem::rename(folder.File("pkgs/Text.bpl.new"), file);
         }},
        {"the same file rewritten to the same size at another time",
         [](const TTempFolder& folder, const std::string& file, std::filesystem::file_time_type time) {
             folder.Write("pkgs/Text.bpl", "This is no package?\n");
             std::filesystem::last_write_time(file, time + std::chrono::seconds(5));
         }},
    };
    for (const auto& c : cases) {
        // Brings the cache up to date first, so that the one file read below is due to this case's
        // change alone.
        List();
        c.change(Folder, text, modified);
        std::size_t read = 0;
        List(&read);
        EXPECT_EQ(read, 1u) << c.what;
    }
}

TEST_F(PackageFolder, ADamagedCacheIsIgnoredAndRewritten) {
    const auto first = List();
    const std::string good = ReadFile(Cache);
    // Each entry damages its own copy of the good cache. The earlier signatures are 15 bytes long
    // and overwrite the first 15, so everything behind them stays in place.
    const std::string damaged[] = {
        "",                                                       // empty
        "garbage",                                                // no signature
        good.substr(0, good.size() / 2),                          // truncated
        std::string(good).replace(good.size() / 2, 1, 1, '\x7f'), // a byte changed
        std::string(good).replace(20, 4, "\xff\xff\xff\x7f"),     // a count beyond the file
        std::string(good).replace(0, 15, "TAVIKPKGCACHE1\n"),     // earlier formats' signatures
        std::string(good).replace(0, 15, "TAVIKPKGCACHE2\n"),
    };
    for (const std::string& bytes : damaged) {
        WriteFile(Cache, bytes);
        std::size_t read = 0;
        EXPECT_EQ(Summary(List(&read)), Summary(first));
        EXPECT_EQ(read, 4u) << "a damaged cache must not be trusted";
        // Equal bytes show that the rewritten cache depends on the listed files alone and holds
        // nothing like the time of its writing.
        EXPECT_EQ(ReadFile(Cache), good);
    }
}

TEST_F(PackageFolder, EntriesOfOtherFoldersStayInTheCache) {
    Folder.Copy(RegistryFixture("deps_leaf20"), "more/Charts.bpl");
    List();
    ListPackageFolder(Folder.File("more"), Cache);
    std::size_t read = 9;
    List(&read);
    // Had listing the other folder replaced the whole cache, the four files of pkgs would be read
    // again here.
    EXPECT_EQ(read, 0u);
    ListPackageFolder(Folder.File("more"), Cache, &read);
    EXPECT_EQ(read, 0u);
}

// A folder of hundreds of files lists as a small one does, each file with its own identity,
// and a change of any one file is seen.
TEST_F(PackageFolder, ALargeFolderListsCompletelyAndSeesAChangeInAnyFile) {
    // This listing also puts the small folder's four files into the cache, which the count of
    // `fillers + 1` below relies on.
    std::vector<std::string> expected = Summary(List());
    // Sizes differ, so do the identities.
    const std::size_t fillers = 515;
    std::vector<std::string> fillerNames;
    for (std::size_t i = 0; i < fillers; ++i) {
        char name[16];
        // The padding makes the order of names the numeric one, F0002 before F0010. A name takes
        // 10 of the 16 bytes, its terminator included.
        std::snprintf(name, sizeof name, "F%04zu.bpl", i);
        fillerNames.emplace_back(name);
        Folder.Write("pkgs/" + fillerNames.back(), "No package " + std::string(i % 7, '.') + "\n");
        expected.push_back(fillerNames.back() + " 2 |Cannot read package " +
                           Folder.File("pkgs/" + fillerNames.back()) + ": not an ELF file");
    }
    // Links: one to a package is listed as the package, one to nothing and one to a folder
    // are not listed.
    std::filesystem::create_symlink(Folder.File("pkgs/Base.bpl"), Folder.File("pkgs/Link.bpl"));
    std::filesystem::create_symlink(Folder.File("pkgs/gone"), Folder.File("pkgs/Dangling.bpl"));
    std::filesystem::create_symlink(Folder.File("pkgs/Folder.bpl"), Folder.File("pkgs/ToFolder.bpl"));
    expected.push_back("Link.bpl 0 1.4.0|Requirement fixture: version 1.4.0, requires nothing");
    std::sort(expected.begin(), expected.end());

    std::size_t read = 0;
    const auto listing = List(&read);
    EXPECT_EQ(read, fillers + 1); // the four of the small folder come from the cache
    EXPECT_EQ(Summary(listing), expected);
    for (const TDiscoveredPackage& p : listing) {
        struct stat st {};
        // stat follows links, so the inode and size expected for Link.bpl are those of Base.bpl.
        ASSERT_EQ(::stat(p.FileName.c_str(), &st), 0) << p.FileName;
        EXPECT_EQ(p.Info.FileId.Inode, static_cast<std::uint64_t>(st.st_ino)) << p.FileName;
        EXPECT_EQ(p.Info.FileId.Size, static_cast<std::uint64_t>(st.st_size)) << p.FileName;
    }

    // The first, one in the middle and the last: each is read again, alone.
    for (const std::size_t changed : {std::size_t{0}, fillers / 2, fillers - 1}) {
        // The indices are 0, 257 and 514. The new text has 36 bytes where the fillers had 12 to
        // 18, so the size alone tells the change.
        const std::string& name = fillerNames[changed];
        Folder.Write("pkgs/" + name, "No package, and longer than before.\n");
        const auto again = List(&read);
        EXPECT_EQ(read, 1u) << name;
        // The summary stays the same because the reason names the file and not its content; only
        // the size checked below shows that the new state was taken in.
        EXPECT_EQ(Summary(again), expected) << name;
        const auto entry = std::find_if(again.begin(), again.end(), [&](const TDiscoveredPackage& p) {
            return p.FileName == Folder.File("pkgs/" + name);
        });
        ASSERT_NE(entry, again.end()) << name;
        EXPECT_EQ(entry->Info.FileId.Size, 36u) << name;
    }
    List(&read);
    EXPECT_EQ(read, 0u);
}

// An empty result would look like a folder without packages, so a missing folder has to raise.
TEST_F(PackageFolder, AFolderThatCannotBeListedRaises) {
    EXPECT_THROW(ListPackageFolder(Folder.File("missing"), Cache), EInOutError);
}

TEST_F(PackageFolder, TheServerKeepsTheCacheBesideItsConfiguration) {
    TDynBPLServer server(nullptr);
    EXPECT_EQ(server.PackageCacheFileName(), "");
    // The cache's name follows from this one: host.ini gives host.pkgcache in the same folder.
    server.SetIniFileName(Folder.File("host.ini"));
    EXPECT_EQ(server.PackageCacheFileName(), Cache);
    EXPECT_EQ(Summary(server.ListPackages(Folder.File("pkgs"))), Summary(List()));
    std::size_t read = 9;
    // The server and the plain function share one cache file, so nothing is left to read.
    List(&read);
    EXPECT_EQ(read, 0u);
}

} // namespace
