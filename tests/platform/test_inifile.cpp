/*
 * Tests the INI file classes, the one-pass text rewrite and the atomic file replacement, partly on
 * real files and partly on texts in memory. The parameterized tests run once with the class that
 * writes through and once with the one that holds its edits, so they open an object, edit it,
 * finish it and then compare bytes on disk. The reading and editing tables give their texts to a
 * TMemIniFile through SetText and look at the answers or at Text, without saving. The rewrite
 * tests take those same edits, made one by one, as the reference for the result of the single
 * pass.
 */
#include "support/IniTestUtil.h"
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/containers/StringList.h>
#include <tavik/platform/ini/IniFiles.h>

#include "tests/support/ChildWithin.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

using namespace Tavik;
using TavikTest::ReadFile;
using TavikTest::TTempFolder;
using TavikTest::WriteFile;

using TavikTest::Normalised;

namespace {

// The expected bytes are read from the source tree through a path compiled in as TAVIK_SOURCE_DIR,
// so the tree must still be there when the tests run.
std::string Golden(const std::string& name) {
    return ReadFile(std::string(TAVIK_SOURCE_DIR) + "/tests/platform/golden/" + name);
}

// Copies the list into a vector so that a test can compare keys and their order in one
// expectation. A section that is missing or holds no keys gives an empty vector.
std::vector<std::string> Keys(const TCustomIniFile& ini, std::string_view section) {
    TStringList list;
    ini.ReadSection(section, list);
    return list.ToVector();
}

// Turns a thrown EInOutError into its text so that tests can compare whole messages. An action
// that unexpectedly succeeds yields "(no error)", which then shows up in the failed comparison.
// Exceptions of other types pass through and fail the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "(no error)";
}

// The save of the server's configuration: bounds, folder, groups and packages.
void SaveExample(TCustomIniFile& ini) {
    // This section is not erased first, unlike the three below: its five keys are replaced where
    // they stand or added, and other keys a file holds in it stay.
    ini.WriteInteger("Tavik ConfigDialog", "Left", 300);
    ini.WriteInteger("Tavik ConfigDialog", "Top", 200);
    ini.WriteInteger("Tavik ConfigDialog", "Right", 713);
    ini.WriteInteger("Tavik ConfigDialog", "Bottom", 420);
    ini.WriteString("Tavik ConfigDialog", "PackagePath", "../Plugins/");
    // Erasing before writing drops entries of an earlier save that are no longer wanted. It also
    // moves the section to the end of the file, as the next write has to create it anew.
    ini.EraseSection("Tavik Groups");
    ini.WriteString("Tavik Groups", "Packages", "");
    ini.EraseSection("Tavik_Packages");
    ini.WriteString("Tavik_Packages", "../Plugins/Reports.bpl", "Report module");
    // Tavik_Packages already follows by now, yet this key still lands in Tavik Groups, right after
    // "Packages", because a new key goes behind the last key of its section.
    ini.WriteString("Tavik Groups", "Tools", "");
    ini.EraseSection("Tavik_Tools");
    ini.WriteString("Tavik_Tools", "../Plugins/Charts.bpl", "");
    ini.WriteString("Tavik_Tools", "/shared/Export.bpl", "Export filters");
}

// ---- Both classes on real files

enum class Kind { Direct, Memory };

// The parameter picks the class under test, and test bodies see it through TCustomIniFile.
// GoogleTest builds a new fixture for each test, so no test finds files of another one.
class IniOnDisk : public ::testing::TestWithParam<Kind> {
protected:
    // Errors in reading may surface here already: a folder in the file's place makes this call
    // throw for both classes, while a file that does not exist opens without complaint.
    std::unique_ptr<TCustomIniFile> Open(const std::string& fileName) const {
        if (GetParam() == Kind::Direct)
            return std::make_unique<TIniFile>(fileName);
        return std::make_unique<TMemIniFile>(fileName);
    }
    // What the caller does when done: TMemIniFile saves only now.
    void Finish(TCustomIniFile& ini) const {
        // The cast relies on ini coming from Open, which makes a TMemIniFile for this kind. For
        // Direct there is nothing to do, since each write has already reached the file.
        if (GetParam() == Kind::Memory)
            static_cast<TMemIniFile&>(ini).UpdateFile();
    }

    // As a fixture member the folder outlives the objects that a test body opens in it.
    TTempFolder FFolder;
};

// The last argument names the instances after the classes, so a failure reads ".../TIniFile"
// rather than ".../0". GoogleTest accepts letters, digits and underscores in such names.
INSTANTIATE_TEST_SUITE_P(Kinds, IniOnDisk, ::testing::Values(Kind::Direct, Kind::Memory),
                         [](const auto& info) {
                             return info.param == Kind::Direct ? "TIniFile" : "TMemIniFile";
                         });

TEST_P(IniOnDisk, SaveIntoANewFileWritesTheGoldenBytesAndIsStable) {
    const std::string name = FFolder.File("host.ini");
    // Round 0 creates the file, round 1 saves over that result with a new object. The order
    // survives: after Groups, Packages and Tools have each been erased and appended in turn, they
    // stand behind Tavik ConfigDialog in the same sequence as before.
    for (int round = 0; round < 2; ++round) {
        auto ini = Open(name);
        SaveExample(*ini);
        Finish(*ini);
        EXPECT_EQ(ReadFile(name), Golden("ini_save_new.ini")) << "round " << round;
    }
}

TEST_P(IniOnDisk, SaveIntoAForeignFileKeepsEverythingItDoesNotTouch) {
    const std::string name = FFolder.File("host.ini");
    WriteFile(name, Golden("ini_save_foreign.input.ini"));
    {
        // The block ends the first object, so the checks after it go through a new one that knows
        // nothing but the file.
        auto ini = Open(name);
        SaveExample(*ini);
        Finish(*ini);
    }
    EXPECT_EQ(ReadFile(name), Golden("ini_save_foreign.ini"));

    auto ini = Open(name);
    // Both names are in other letter cases than SaveExample wrote them, so this also checks that
    // lookup ignores case.
    EXPECT_EQ(ini->ReadInteger("tavik configdialog", "LEFT", 0), 300);
    EXPECT_EQ(ini->ReadString("Tavik ConfigDialog", "PackagePath", "?"), "../Plugins/");
    EXPECT_EQ(Keys(*ini, "Tavik Groups"), (std::vector<std::string>{"Packages", "Tools"}));
    EXPECT_EQ(Keys(*ini, "Tavik_Tools"),
              (std::vector<std::string>{"../Plugins/Charts.bpl", "/shared/Export.bpl"}));
    // SaveExample never writes this section, so the value can only come from the input file.
    EXPECT_EQ(ini->ReadString("Host Extra", "x", ""), "1");
}

TEST_P(IniOnDisk, AMissingFileReadsAsEmptyAndTheFirstWriteCreatesIt) {
    const std::string name = FFolder.File("new.ini");
    auto ini = Open(name);
    EXPECT_EQ(ini->ReadString("s", "k", "dflt"), "dflt");
    EXPECT_EQ(ini->ReadInteger("s", "k", -4), -4);
    EXPECT_FALSE(ini->SectionExists("s"));
    EXPECT_TRUE(Keys(*ini, "s").empty());
    // Removing what is not there must be no error, and for the direct class it must not count as a
    // write that brings the file into being.
    ini->EraseSection("s");
    ini->DeleteKey("s", "k");
    Finish(*ini);
    // Checked for the direct class alone, because Finish has just called UpdateFile on the memory
    // one, and this test leaves open whether saving without a change creates a file.
    if (GetParam() == Kind::Direct) {
        EXPECT_FALSE(std::filesystem::exists(name)) << "only a write creates the file";
    }
    ini->WriteString("s", "k", "v");
    Finish(*ini);
    EXPECT_EQ(ReadFile(name), "[s]\nk=v\n");
}

TEST_P(IniOnDisk, KeepsThePermissionsOfTheFileItReplaces) {
    const std::string name = FFolder.File("perm.ini");
    // The modes differ in the group, other and execute bits, so a replacement that fell back to
    // one fixed mode would fail in at least three of the four rounds.
    for (const mode_t mode : {0600, 0640, 0604, 0755}) {
        WriteFile(name, "[s]\nk=1\n");
        // chmod is not subject to the umask, unlike the mode given when a file is created, so the
        // file has exactly this mode before the edit.
        ASSERT_EQ(::chmod(name.c_str(), mode), 0);
        auto ini = Open(name);
        ini->WriteString("s", "k", "2");
        Finish(*ini);
        struct stat st {};
        ASSERT_EQ(::stat(name.c_str(), &st), 0);
        // 07777 cuts off the file type bits that st_mode also carries and leaves the permission
        // and special bits.
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(ReadFile(name), "[s]\nk=2\n");
    }
    // umask can be read only by setting it, so it is set to 0 and put back at once. The value
    // belongs to the whole process.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string fresh = FFolder.File("fresh.ini");
    auto ini = Open(fresh);
    ini->WriteString("s", "k", "1");
    Finish(*ini);
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    // A new file starts from 0644 less the umask: a mask of 022 leaves 0644, a mask of 077 leaves
    // 0600.
    EXPECT_EQ(st.st_mode & 07777, 0644 & ~mask);
}

TEST_P(IniOnDisk, WritesThroughASymbolicLinkAndKeepsTheLink) {
    const std::string target = FFolder.File("real.ini");
    const std::string link = FFolder.File("link.ini");
    WriteFile(target, "[s]\nk=1\n");
    // The link holds a relative name, which counts from the folder of the link and not from the
    // working directory, so the writer has to resolve it that way.
    std::filesystem::create_symlink("real.ini", link);
    auto ini = Open(link);
    ini->WriteString("s", "k", "2");
    Finish(*ini);
    // Renaming a new file onto the link's own name would turn the link into a regular file and
    // leave real.ini with its old value. Both checks together rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "[s]\nk=2\n");
}

TEST_P(IniOnDisk, AFailedWriteLeavesTheOldFileWholeAndNoTemporaryFile) {
    const std::string name = FFolder.File("cfg.ini");
    const std::string old = "[s]\nk=old\n; a comment\n";
    WriteFile(name, old);
    auto ini = Open(name);

    // A file size limit makes the write of the new content fail half-way.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with EFBIG instead, the "File too large" of the expected message.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; with the hard limit untouched, a process without privileges
    // can raise it again afterwards. The value of 100000 bytes is far above 4096, so the new
    // content cannot fit.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Finish belongs inside the action: the direct class fails in WriteString already, the memory
    // class not before UpdateFile.
    const std::string error = ErrorOf([&] {
        ini->WriteString("s", "big", std::string(100000, 'x'));
        Finish(*ini);
    });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and signal handler are restored before any check runs, because both apply to the whole
    // process and would also affect what GoogleTest writes.
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, "Cannot write \"" + name + "\": File too large");
    EXPECT_EQ(ReadFile(name), old);
    // The folder must list the old file alone, so whatever the failed write had begun beside it is
    // gone.
    EXPECT_EQ(FFolder.Entries(), std::vector<std::string>{"cfg.ini"});
    if (GetParam() == Kind::Direct) {
        // The failed edit is not in the object either: it shows the file.
        EXPECT_EQ(ini->ReadString("s", "big", "none"), "none");
        // A failed write must not spoil the object: the next edit goes through and still keeps the
        // comment line.
        ini->WriteString("s", "k", "new");
        EXPECT_EQ(ReadFile(name), "[s]\nk=new\n; a comment\n");
    }
}

TEST_P(IniOnDisk, WriteErrorsNameTheFileAndTheReason) {
    WriteFile(FFolder.File("plain"), "x");
    // The folder is given content, so it is not even an empty one that something could remove or
    // replace.
    std::filesystem::create_directories(FFolder.File("folder.ini/inside"));
    struct Case {
        std::string Name;
        std::string Message;
    };
    const Case cases[] = {
        {FFolder.File("missing/cfg.ini"),
         "Cannot write \"" + FFolder.File("missing/cfg.ini") +
             "\": cannot create a file in its folder: No such file or directory"},
        {FFolder.File("plain/cfg.ini"), // a folder replaced by a file
         "Cannot write \"" + FFolder.File("plain/cfg.ini") +
             "\": cannot create a file in its folder: Not a directory"},
        {FFolder.File("folder.ini"), ""}, // a folder in the file's place: see below
        {"", "Cannot write a file without a name"},
    };
    for (const auto& c : cases) {
        // An empty Message marks the case that fails on opening. It is checked here with the read
        // error and never gets as far as a write.
        if (c.Message.empty()) {
            EXPECT_EQ(ErrorOf([&] { Open(c.Name); }), "Cannot read \"" + c.Name + "\": Is a directory");
            continue;
        }
        auto ini = Open(c.Name);
        // A path whose folder is missing, or is really a file, reads like a missing file, so the
        // default comes back and the error appears only with the write.
        EXPECT_EQ(ini->ReadString("s", "k", "d"), "d");
        EXPECT_EQ(ErrorOf([&] {
                      ini->WriteString("s", "k", "v");
                      Finish(*ini);
                  }),
                  c.Message);
    }
    EXPECT_EQ(FFolder.Entries(), (std::vector<std::string>{"folder.ini", "plain"}));
}

TEST_P(IniOnDisk, RefusedWritesNameTheCulpritAndWriteNothing) {
    const std::string name = FFolder.File("cfg.ini");
    const std::string old = "[s]\nk=1\n";
    WriteFile(name, old);
    // The start that all messages share, kept apart so that the table shows just the part naming
    // the culprit.
    const std::string prefix = "Cannot write to \"" + name + "\": ";
    struct Case {
        const char* Section;
        const char* Key;
        const char* Value;
        std::string Message;
    };
    // Each refused name or value would read back as something else: a line break starts a new
    // line, "]" ends a section name early, and a key starting with "[" or ";" can become a header
    // or a comment. Blanks before the key do not help, since " \t;k" is trimmed to ";k". Messages
    // show control characters as escapes, so they stay on one line.
    const Case cases[] = {
        {"a\nb", "k", "v", "the section name \"a\\nb\" holds a line break"},
        {"a\rb", "k", "v", "the section name \"a\\rb\" holds a line break"},
        {"a]b", "k", "v", "the section name \"a]b\" holds \"]\""},
        {"s", "k\n[x]", "v", "the key \"k\\n[x]\" of section \"s\" holds a line break"},
        {"s", "k\r", "v", "the key \"k\\r\" of section \"s\" holds a line break"},
        {"s", "[k", "v", "the key \"[k\" of section \"s\" begins with \"[\""},
        {"s", "[k]", "v", "the key \"[k]\" of section \"s\" begins with \"[\""},
        {"s", " \t;k", "v", "the key \" \\t;k\" of section \"s\" begins with \";\""},
        {"s", "k", "v\n[evil]\nx=1", "the value of key \"k\" of section \"s\" holds a line break"},
        {"s", "k", "v\r", "the value of key \"k\" of section \"s\" holds a line break"},
    };
    for (const auto& c : cases) {
        auto ini = Open(name);
        // Finish is left out of this action on purpose: both classes must refuse in WriteString
        // itself, before the edit enters the object.
        EXPECT_EQ(ErrorOf([&] { ini->WriteString(c.Section, c.Key, c.Value); }), prefix + c.Message)
            << c.Section << "/" << c.Key;
        EXPECT_EQ(ini->ReadString("s", "k", ""), "1");
        // For the memory class this saves the object after the refusal, which shows that no part
        // of the refused edit was kept for a later save.
        Finish(*ini);
        EXPECT_EQ(ReadFile(name), old);
    }
}

TEST_P(IniOnDisk, ADirectFileSeesOtherWritersAndAMemoryFileReadsOnce) {
    const std::string name = FFolder.File("shared.ini");
    // Both objects are opened while the file does not exist, so a class that reads once starts
    // with two separate empty texts.
    auto first = Open(name);
    auto second = Open(name);
    first->WriteString("host", "a", "1");
    Finish(*first);
    second->WriteString("tavik", "b", "2");
    Finish(*second);
    if (GetParam() == Kind::Direct) {
        // The second object's write was built on the file as the first had left it, so both
        // sections are there.
        EXPECT_EQ(ReadFile(name), "[host]\na=1\n[tavik]\nb=2\n");
        // A change made in place (same file, new length) is seen too.
        WriteFile(name, "[host]\na=10\n");
        EXPECT_EQ(first->ReadString("host", "a", ""), "10");
    } else {
        // The second object never saw the first one's change and replaced it.
        EXPECT_EQ(ReadFile(name), "[tavik]\nb=2\n");
        // The first object goes on answering from its own text, which has no such section.
        EXPECT_EQ(first->ReadString("tavik", "b", "unseen"), "unseen");
    }
}

// What is read at all: a regular file within MaxIniFileSize. A FIFO would block the open,
// /dev/zero would never end, so each runs in a child with a time and a memory limit.
TEST_P(IniOnDisk, OnlyARegularFileWithinTheSizeLimitIsRead) {
    const std::string fifo = FFolder.File("pipe.ini");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // truncate stretches the small file to the wanted size with a hole that reads as NUL bytes, so
    // a large file costs hardly any disk space. The section and key at its start stay readable.
    const auto sparse = [&](const std::string& name, std::uint64_t size) {
        TavikTest::WriteFile(name, "[s]\nk=v\n");
        ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(size)), 0);
    };
    const std::string over = FFolder.File("over.ini");
    // One byte over the limit is refused here, while exactly MaxIniFileSize is accepted at the end
    // of the test: the bound is inclusive.
    sparse(over, MaxIniFileSize + 1);
    const std::string limit = std::to_string(MaxIniFileSize);
    const std::pair<std::string, std::string> refused[] = {
        {fifo, "it is a FIFO, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {over, "the file holds " + std::to_string(MaxIniFileSize + 1) + " bytes, more than the " + limit +
                   " bytes it may hold"},
    };
    for (const auto& [name, why] : refused) {
        SCOPED_TRACE(name);
        // The init capture copies the name into a plain variable, as lambdas cannot capture
        // structured bindings before C++20. The memory limit is 2 << 30 = 2147483648, too large
        // for an int, hence the 64-bit operand.
        const TavikTest::ChildResult run = TavikTest::RunInChildWithin(
            10, [&, n = name] { return ErrorOf([&] { Open(n)->ReadString("s", "k", "d"); }); },
            std::uint64_t{2} << 30);
        EXPECT_TRUE(run.Finished) << run.Output;
        EXPECT_EQ(run.Output, "Cannot read \"" + name + "\": " + why);
    }

    const std::string exact = FFolder.File("exact.ini");
    sparse(exact, MaxIniFileSize);
    EXPECT_EQ(Open(exact)->ReadString("s", "k", "d"), "v");
}

TEST(TIniFile, EveryWriteReachesTheFileAtOnce) {
    TTempFolder folder;
    const std::string name = folder.File("a.ini");
    TIniFile ini(name);
    ini.WriteString("s", "k", "1");
    EXPECT_EQ(ReadFile(name), "[s]\nk=1\n");
    ini.WriteInteger("s", "n", -5);
    EXPECT_EQ(ReadFile(name), "[s]\nk=1\nn=-5\n");
    // "K" removes the line "k=1", since deleting ignores letter case just as reading does.
    ini.DeleteKey("s", "K");
    EXPECT_EQ(ReadFile(name), "[s]\nn=-5\n");
    ini.EraseSection("S");
    // Erasing the last section takes its header line along, which leaves an empty text.
    EXPECT_EQ(ReadFile(name), "");
}

TEST(TMemIniFile, EditsStayInMemoryUntilUpdateFile) {
    TTempFolder folder;
    const std::string name = folder.File("a.ini");
    WriteFile(name, "[s]\nk=1\n");
    TMemIniFile ini(name);
    for (int i = 0; i < 1000; ++i)
        ini.WriteInteger("many", "key" + IntToStr(i), i);
    ini.EraseSection("s");
    // After a thousand writes and an erase the file still has its first content; a save hidden in
    // one of the edits would show here.
    EXPECT_EQ(ReadFile(name), "[s]\nk=1\n");
    ini.UpdateFile();
    // A second object reads the saved file, so equal texts mean that the save lost and added
    // nothing.
    TMemIniFile back(name);
    EXPECT_EQ(back.Text(), ini.Text());
    EXPECT_EQ(Keys(back, "many").size(), 1000u);
    EXPECT_EQ(back.ReadInteger("many", "key999", 0), 999);
    EXPECT_FALSE(back.SectionExists("s"));
}

// ---- Reading

struct ReadCase {
    // Printed when the case fails, to tell which rule broke.
    const char* What;
    std::string Content;
    const char* Section;
    const char* Key;
    const char* Expected; // nullptr: the default
};

TEST(IniRead, ReadStringFollowsTheReadingRules) {
    // Two rows depend on where a line is cut. "k=a=b" splits at the first "=", into key "k" and
    // value "a=b". The caller's key "k=a" is cut the same way to "k" and therefore finds that
    // value.
    const ReadCase cases[] = {
        {"names ignore case", "[Tavik Groups]\nPackages=x\n", "tavik groups", "PACKAGES", "x"},
        {"blanks around names and value", " [ s ] \n  k  =  v w  \n", "s", "k", "v w"},
        {"caller's blanks too", "[s]\nk=v\n", " s ", "\tk ", "v"},
        {"CRLF", "[s]\r\nk=v\r\nj=w\r\n", "s", "j", "w"},
        {"empty value is a value", "[s]\nk=\n", "s", "k", ""},
        {"missing key", "[s]\nk=v\n", "s", "j", nullptr},
        {"missing section", "[s]\nk=v\n", "t", "k", nullptr},
        {"first duplicate key wins", "[s]\nk=1\nK=2\n", "s", "k", "1"},
        {"duplicate sections read as one", "[s]\na=1\n[t]\n[S]\nb=2\n", "s", "b", "2"},
        {"first wins across duplicate sections", "[s]\nk=1\n[s]\nk=2\n", "s", "k", "1"},
        {"comment line", "[s]\n;k=v\n", "s", ";k", nullptr},
        {"indented comment", "[s]\n  ; k=v\n", "s", "; k", nullptr},
        {"no comments inside values", "[s]\nk=v ; not a comment\n", "s", "k", "v ; not a comment"},
        {"value holds =", "[s]\nk=a=b\n", "s", "k", "a=b"},
        {"a key holding = is looked up by its part before =", "[s]\nk=a=b\n", "s", "k=a", "a=b"},
        {"quotes are kept", "[s]\nk=\"v\"\n", "s", "k", "\"v\""},
        {"keys before any section are in none", "k=v\n[s]\n", "", "k", nullptr},
        {"empty section name", "[]\nk=v\n", "", "k", "v"},
        {"empty key", "[s]\n=v\n", "s", "", "v"},
        {"a line without = is no key", "[s]\nk\n", "s", "k", nullptr},
        {"[ without ] opens no section", "[s]\n[broken\nk=v\n", "s", "k", "v"},
        {"text after ] is ignored", "[s] ; note\nk=v\n", "s", "k", "v"},
        {"last line without its end", "[s]\nk=v", "s", "k", "v"},
        {"bytes beyond ASCII are not folded", "[s]\n\xC3\x84=1\n", "s", "\xC3\xA4", nullptr},
    };
    for (const auto& c : cases) {
        TMemIniFile ini("");
        ini.SetText(c.Content);
        // The default is a text that no case contains, so an empty value, which counts as found,
        // can be told from a missing key.
        const std::string got = ini.ReadString(c.Section, c.Key, "<default>");
        EXPECT_EQ(got, c.Expected ? c.Expected : "<default>") << c.What;
    }
    // A NUL inside a name is a byte like any other.
    TMemIniFile ini("");
    // The explicit length of 12 bytes is needed, because building the string from the bare literal
    // would stop at the first NUL. The same goes for the lengths of 3 below.
    ini.SetText(std::string("[s\0x]\nk=a\0b\n", 12));
    EXPECT_EQ(ini.ReadString(std::string_view("s\0x", 3), "k", ""), std::string("a\0b", 3));
}

TEST(IniRead, ReadIntegerTakesOnlyWholeDecimalNumbersWithinRange) {
    // Every -1 here is the default given to ReadInteger. 2147483647 is still taken, but 2147483648
    // gives the default rather than a clamped or wrapped number. The smallest int is written as a
    // difference because 2147483648 alone does not fit an int.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+5", 5},
        {"  12  ", 12},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", -1},
        {"-2147483649", -1},
        {"99999999999999999999", -1},
        {"12a", -1},
        {"", -1},
        {"0x10", -1},
        {"1.5", -1},
        {"1e3", -1},
        {"--1", -1},
        {"+-1", -1},
        {"+", -1},
        {"-", -1},
        {"1 2", -1},
    };
    for (const auto& [text, expected] : cases) {
        TMemIniFile ini("");
        ini.SetText(std::string("[s]\nn=") + text + "\n");
        EXPECT_EQ(ini.ReadInteger("s", "n", -1), expected) << "value: \"" << text << "\"";
    }
    // Columns are text, default and result. Any number but 0 is true, and for the numbers the
    // default is the opposite of the result, so it cannot pass for the answer. "yes" is no number
    // and returns either default.
    const std::tuple<const char*, bool, bool> bools[] = {{"1", false, true},
                                                         {"0", true, false},
                                                         {"-3", false, true},
                                                         {"yes", true, true},
                                                         {"yes", false, false}};
    for (const auto& [text, dflt, expected] : bools) {
        TMemIniFile ini("");
        ini.SetText(std::string("[s]\nb=") + text + "\n");
        EXPECT_EQ(ini.ReadBool("s", "b", dflt), expected) << text;
    }
}

TEST(IniRead, ReadSectionListsKeysInFileOrderOnceAndReplacesTheList) {
    struct Case {
        const char* Content;
        const char* Section;
        std::vector<std::string> Keys;
        bool Exists;
    };
    // A name occurring again in another case or in a repeated section is listed once, at its first
    // place and in its first spelling: b, then c and b under [G] gives b, c. SectionExists is true
    // exactly where the list has an entry, and an empty key name counts as one.
    const Case cases[] = {
        {"[g]\nb=\na=\nc=\n", "g", {"b", "a", "c"}, true},
        {"[g]\nb=\nB=\na=\n", "G", {"b", "a"}, true},
        {"[g]\nb=\n[h]\nx=\n[G]\nc=\nb=\n", "g", {"b", "c"}, true},
        {"[g]\n; c\n\nfoo\n", "g", {}, false}, // a section without keys does not exist
        {"[g]\n=\n", "g", {""}, true},
        {"[g]\nk=v\n", "h", {}, false},
        {"", "g", {}, false},
    };
    for (const auto& c : cases) {
        TMemIniFile ini("");
        ini.SetText(c.Content);
        // The list starts with entries so that a ReadSection that appends, or leaves the list
        // alone when nothing is found, fails.
        TStringList list{"stale", "entries"};
        ini.ReadSection(c.Section, list);
        EXPECT_EQ(list.ToVector(), c.Keys) << c.Content;
        EXPECT_EQ(ini.SectionExists(c.Section), c.Exists) << c.Content;
    }
}

TEST(IniRead, GarbageNeverBreaksReadingAndComesBackUnchanged) {
    // The standard fixes the numbers mt19937 yields for a seed, so the same bytes come in every
    // run. Taking % instead of a distribution keeps that across standard libraries.
    std::mt19937 rng(20240611);
    std::string random(200000, '\0');
    for (char& c : random)
        c = static_cast<char>(rng() % 256);
    // Made of nothing but the characters that shape the format, this text meets far more headers,
    // keys and line ends than evenly random bytes do.
    std::string brackets;
    for (int i = 0; i < 20000; ++i)
        brackets += "[]=;\r\n"[rng() % 6];
    // 5000 sections of one name, with k from 0 to 4999; by the rule that the first key wins, k
    // must read as 0 below.
    std::string dupes;
    for (int i = 0; i < 5000; ++i)
        dupes += "[d]\nk=" + IntToStr(i) + "\n";
    const std::string hugeLine = "[s]\nbig=" + std::string(6 << 20, 'x') + "\n";
    // Five million opening brackets without a closing one form a line that is neither header nor
    // key, so the section after it must still be found.
    const std::string hugeGarbageLine = std::string(5 << 20, '[') + "\n[s]\nbig=1\n";
    const std::pair<const char*, std::string> cases[] = {
        {"random bytes", random},
        {"brackets and line ends", brackets},
        {"NUL bytes", std::string(1000, '\0') + std::string("\n[s]\n\0=\0\n", 9)},
        {"no sections", "a=1\nb=2\n; x\n"},
        {"duplicate sections", dupes},
        {"a line of 6 MB", hugeLine},
        {"5 MB of [", hugeGarbageLine},
        {"only line ends", std::string(100000, '\n') + std::string(1000, '\r')},
        {"empty", ""},
    };
    for (const auto& [what, content] : cases) {
        TMemIniFile ini("");
        ini.SetText(content);
        // Compared with Normalised(content) rather than the content itself, since Text does not
        // keep line ends as given: CRLF becomes LF and an unfinished last line gets its end.
        EXPECT_EQ(ini.Text(), Normalised(content)) << what;
        TStringList keys;
        // The results of these two calls are not looked at; they must merely return for any
        // content without throwing.
        ini.ReadSection("s", keys);
        ini.ReadString("d", "k", "");
        // An edit adds its line and leaves the rest as it was.
        ini.WriteString("Tavik test", "k", "v");
        EXPECT_EQ(ini.Text(), Normalised(content) + "[Tavik test]\nk=v\n") << what;
    }
    TMemIniFile ini("");
    ini.SetText(hugeLine);
    EXPECT_EQ(ini.ReadString("s", "big", "").size(), std::size_t{6 << 20});
    // SetText replaces the whole content, so the huge line from before is gone and the same object
    // can be used again.
    ini.SetText(dupes);
    EXPECT_EQ(ini.ReadInteger("d", "k", -1), 0);
    EXPECT_EQ(Keys(ini, "d"), std::vector<std::string>{"k"});
}

// ---- Editing

struct EditCase {
    const char* What;
    std::string Before;
    // Takes the base class, so the generic lambdas of the table are instantiated with
    // TCustomIniFile& and use just what both classes share.
    std::function<void(TCustomIniFile&)> Edit;
    std::string After;
};

TEST(IniEdit, EditsChangeOnlyTheirLines) {
    const EditCase cases[] = {
        {"a rewritten key keeps its place", "[s]\na=1\nb=2\n", [](auto& f) { f.WriteString("s", "a", "9"); },
         "[s]\na=9\nb=2\n"},
        {"... and takes the caller's spelling", "[s]\na=1\nb=2\n",
         [](auto& f) { f.WriteString("S", "A", "9"); }, "[s]\nA=9\nb=2\n"},
        {"a new key goes after the section's last key", "[s]\na=1\n\n; about t\n[t]\nx=1\n",
         [](auto& f) { f.WriteString("s", "b", "2"); }, "[s]\na=1\nb=2\n\n; about t\n[t]\nx=1\n"},
        {"a new key in a section without keys", "[s]\n; c\n", [](auto& f) { f.WriteString("s", "k", "v"); },
         "[s]\nk=v\n; c\n"},
        {"a new section goes at the end", "; top\nx=1\n[s]\na=1",
         [](auto& f) { f.WriteString("t", "k", "v"); }, "; top\nx=1\n[s]\na=1\n[t]\nk=v\n"},
        {"a new key of a duplicated section goes into its last one", "[s]\na=1\n[t]\n[S]\nb=2\n; end\n",
         [](auto& f) { f.WriteString("s", "c", "3"); }, "[s]\na=1\n[t]\n[S]\nb=2\nc=3\n; end\n"},
        {"a write changes the first of duplicate keys", "[s]\na=1\na=2\n",
         [](auto& f) { f.WriteString("s", "a", "9"); }, "[s]\na=9\na=2\n"},
        {"other lines keep their bytes", "[s]\n  x = 1  \nk=1\n; c\n",
         [](auto& f) { f.WriteString("s", "k", "2"); }, "[s]\n  x = 1  \nk=2\n; c\n"},
        {"CRLF lines are written with LF", "[s]\r\na=1\r\n", [](auto& f) { f.WriteString("s", "b", "2"); },
         "[s]\na=1\nb=2\n"},
        {"names lose their blanks, values keep them", "",
         [](auto& f) {
             // The second write finds the first one's line, as " k " and "k\t" both trim to "k".
             // Names are trimmed in the file too, while the value goes in with its blanks: "k= w
             // ".
             f.WriteString(" s ", " k ", " v ");
             f.WriteString("s", "k\t", " w ");
         },
         "[s]\nk= w \n"},
        {"a key holding = is written as given and found again", "[s]\n",
         [](auto& f) {
             // The line "a=b=v" reads back as key "a", so the second write must look for "a" to
             // find it. Searching for the whole "a=b" would add a second line instead of replacing
             // the first.
             f.WriteString("s", "a=b", "v");
             f.WriteString("s", "a=b", "w");
         },
         "[s]\na=b=w\n"},
        {"names that a read would trim or cut are allowed", "",
         [](auto& f) {
             // The header becomes "[[x]", which reads back as section "[x" because the name ends
             // at the first "]". A "]" in a key does no harm, as a header has to begin with "[".
             f.WriteString("[x", "k]", "v");
             f.WriteString("s", "k", ";v");
         },
         "[[x]\nk]=v\n[s]\nk=;v\n"},
        {"WriteInteger and WriteBool", "",
         [](auto& f) {
             f.WriteInteger("s", "n", -2147483647 - 1);
             f.WriteBool("s", "b", true);
             f.WriteBool("s", "c", false);
         },
         "[s]\nn=-2147483648\nb=1\nc=0\n"},
        {"EraseSection keeps the comments and blank lines in it", "[a]\nx=1\n[g]\n; note\np=1\n\n[b]\ny=2\n",
         [](auto& f) { f.EraseSection("G"); }, "[a]\nx=1\n; note\n\n[b]\ny=2\n"},
        {"EraseSection removes every section of the name", "[g]\np=1\n[a]\nx=1\n[G]\nq=2\n",
         [](auto& f) { f.EraseSection("g"); }, "[a]\nx=1\n"},
        {"EraseSection then a write puts the section at the end", "[g]\np=1\n[a]\nx=1\n",
         [](auto& f) {
             f.EraseSection("g");
             f.WriteString("g", "q", "");
         },
         "[a]\nx=1\n[g]\nq=\n"},
        {"the section before an erased one takes new keys before the comments left",
         "[a]\nx=1\n[g]\n; note\np=1\n[b]\ny=2\n",
         [](auto& f) {
             // With the header of g gone, its comment now lies within a. The new key goes right
             // after x=1, the last key of a, and so stands before "; note".
             f.EraseSection("g");
             f.WriteString("a", "z", "2");
         },
         "[a]\nx=1\nz=2\n; note\n[b]\ny=2\n"},
        {"erasing most sections one by one keeps every comment in its place",
         "; top\n[a]\n;1\nx=1\n[b]\n;2\ny=2\n[c]\n;3\nz=3\n[d]\nw=4\n",
         [](auto& f) {
             // After these three erasures the text is "; top", ";1", ";2", ";3" and then [d] with
             // w=4. Sections b and a were erased, so their later writes append them anew, in the
             // order of writing, while d disappears with both its keys.
             f.EraseSection("a");
             f.EraseSection("c");
             f.EraseSection("b");
             f.WriteString("d", "v", "5");
             f.WriteString("b", "n", "1");
             f.EraseSection("d");
             f.WriteString("a", "x", "0");
         },
         "; top\n;1\n;2\n;3\n[b]\nn=1\n[a]\nx=0\n"},
        {"EraseSection of a missing section", "[a]\nx=1\n", [](auto& f) { f.EraseSection("zz"); },
         "[a]\nx=1\n"},
        {"DeleteKey removes every occurrence", "[s]\na=1\nb=2\nA=3\n[s]\na=4\n",
         [](auto& f) { f.DeleteKey("s", "a"); }, "[s]\nb=2\n[s]\n"},
        {"DeleteKey of a missing key", "[s]\na=1\n", [](auto& f) { f.DeleteKey("s", "z"); }, "[s]\na=1\n"},
    };
    for (const auto& c : cases) {
        TMemIniFile ini("");
        ini.SetText(c.Before);
        c.Edit(ini);
        EXPECT_EQ(ini.Text(), c.After) << c.What;
        // The object holds what reading back its file gives.
        TMemIniFile back("");
        // Reading the text back must change nothing more, and the object must answer as the file
        // would: after a write of " w " it has to return "w", because a read trims the value.
        back.SetText(ini.Text());
        EXPECT_EQ(back.Text(), ini.Text()) << c.What;
        for (const std::string section : {"s", "g", "a", "[x"}) {
            EXPECT_EQ(Keys(back, section), Keys(ini, section)) << c.What;
            // The two defaults differ, so a key that is listed but found by neither object still
            // fails instead of comparing equal.
            for (const auto& key : Keys(ini, section))
                EXPECT_EQ(back.ReadString(section, key, "?"), ini.ReadString(section, key, "!")) << c.What;
        }
    }
}

// RewriteIniText makes in one pass what the file object's edits make one by one: texts with
// comments, blank lines, CRLF ends, a last line without its end, repeated sections and keys
// in other letter cases, against edits that meet each other (a section named twice, keys
// that read back as one, a section that is the one whose keys are set).
TEST(IniRewrite, GivesWhatTheEditsOneByOneGive) {
    const std::string texts[] = {
        "",
        "; top\n\n[Conf]\nLeft=1\n;c\nTop = 2\n\n[Groups]\nA=\n[G_A]\nx=1\n; kept\ny=2\n[Other]\nk=v\n",
        "[conf]\r\nleft=9\r\n[CONF]\r\nLEFT=8\r\nz=1\r\n[groups]\r\nb=\r\n  [ g_a ]  \r\nq=1\r\nno key line",
        "pre=1\n[Other]\nx\n[G_B]\n=empty key\n[x\nnot=a section\n[Conf]\n[Conf]\nTop=3\n;tail",
        "[G_A]\na=1\n[Conf]\n[G_A]\nb=2\n\n",
    };
    struct TEdits {
        const char* What;
        // The keys are views, which holds here because they point at string literals that live as
        // long as the program.
        std::vector<std::pair<std::string_view, std::string>> Values;
        std::vector<TIniSectionText> Sections;
    };
    // Some rows rest on the order of edits. The second " g_a " erases the a=1 of the first,
    // leaving b=2 alone. " key=x" looks up "key", finds "Key=1" and turns it into "key=x=2". Where
    // "conf" is also the section of the values, the erase removes Left, and just Top=5 remains.
    const TEdits cases[] = {
        {"values and sections apart",
         {{"Left", "10"}, {"Top", "20"}, {"Path", "../p/"}},
         {{"Groups", {{"A", ""}, {"B", ""}}}, {"G_A", {{"../a.bpl", "d a"}, {"b.bpl", ""}}}, {"G_B", {}}}},
        {"no values", {}, {{"G_A", {{"k", "v"}}}}},
        {"a section named twice", {{"Left", "1"}}, {{"G_A", {{"a", "1"}}}, {" g_a ", {{"b", "2"}}}}},
        {"keys that read back as one", {{"Left", "1"}}, {{"G_A", {{"Key", "1"}, {" key=x", "2"}}}}},
        {"values set twice", {{"Left", "1"}, {"LEFT", "2"}}, {}},
        {"a section that is the one of the values", {{"Left", "1"}}, {{"conf", {{"Top", "5"}}}}},
        {"keys with blanks and equals", {{" Top ", "7"}}, {{"Other", {{" a=b ", " c "}, {"", "e"}}}}},
    };
    for (const std::string& text : texts)
        for (const TEdits& c : cases) {
            TMemIniFile ini("");
            ini.SetText(text);
            // This order is what RewriteIniText has to match: first all values, then section by
            // section an erase followed by its keys. Setting the values last would keep Left in
            // the row whose section is "conf".
            for (const auto& [key, value] : c.Values)
                ini.WriteString("Conf", key, value);
            for (const TIniSectionText& section : c.Sections) {
                ini.EraseSection(section.Name);
                for (const auto& [key, value] : section.Keys)
                    ini.WriteString(section.Name, key, value);
            }
            // The first argument is the file name that appears in error messages, as the next test
            // shows. Text and edits go in and the new text is returned.
            EXPECT_EQ(RewriteIniText("f.ini", text, {"Conf", c.Values, c.Sections}), ini.Text())
                << c.What << " over " << QuotedForMessage(text);
        }
}

TEST(IniRewrite, RefusesTheFirstEditThatCannotBeWritten) {
    // The first two fields of a case are the edits and a part of the expected message. Where two
    // edits are wrong, the earlier counts: the value of Left comes before section "G[x]", and key
    // ";c" of section G before the name "H\n".
    const struct {
        TIniRewrite Edits;
        const char* Why;
    } cases[] = {
        {{"Conf", {{"Left", "1\n"}}, {{"G[x]", {{"a", "b"}}}}}, "the value of key \"Left\""},
        {{"Conf", {}, {{"G]", {{"a", "b"}}}}}, "the section name \"G]\" holds \"]\""},
        {{"Conf", {}, {{"G", {{"a", "b"}, {";c", "d"}}}, {"H\n", {{"a", "b"}}}}}, "begins with \";\""},
    };
    for (const auto& c : cases) {
        try {
            RewriteIniText("f.ini", "[Conf]\n", c.Edits);
            // Reached only when nothing was thrown; without it, a case that is wrongly accepted
            // would pass unnoticed.
            ADD_FAILURE() << c.Why;
        } catch (const EInOutError& error) {
            EXPECT_NE(error.Message.find("Cannot write to \"f.ini\": "), std::string::npos) << error.Message;
            EXPECT_NE(error.Message.find(c.Why), std::string::npos) << error.Message;
        }
    }
    // A section without keys is only erased: its name is never written.
    EXPECT_EQ(RewriteIniText("f.ini", "[G]]\nx=1\n", {"Conf", {}, {{"G]", {}}}}), "[G]]\nx=1\n");
}

TEST(WriteFileAtomically, ReplacesTheWholeContent) {
    TTempFolder folder;
    const std::string name = folder.File("f.txt");
    // The order matters: a short text after a megabyte, and an empty one in between, would reveal
    // bytes left over from the longer content. The last text holds a NUL and so needs its length
    // of 3.
    const std::string contents[] = {"first", std::string(1 << 20, 'z'), "", std::string("a\0b", 3)};
    for (const auto& content : contents) {
        WriteFileAtomically(name, content);
        std::string back;
        ASSERT_TRUE(ReadWholeFile(name, back));
        EXPECT_EQ(back, content);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"f.txt"});
    }
    // Starts with content to show that a failed read returns false and also empties the caller's
    // string, so no old text can be taken for the file's.
    std::string none = "stale";
    EXPECT_FALSE(ReadWholeFile(folder.File("missing"), none));
    EXPECT_TRUE(none.empty());
}

} // namespace
