#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>
#include <tavik/platform/ini/IniFiles.h>

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

using namespace Tavik;
using TavikTest::ReadFile;
using TavikTest::TTempFolder;

namespace {

// About 6 MB in long lines, whose values tell the two contents apart.
std::string BigContent(char fill) {
    std::string text = "; written by the crash test\n[data]\n";
    for (int i = 0; i < 6000; ++i)
        text += "/opt/plugins/package" + IntToStr(i) + ".bpl=" + std::string(1000, fill) + "\n";
    text += "[tail]\nend=" + std::string(1, fill) + "\n";
    return text;
}

TEST(IniCrash, AKillAtAnyMomentOfASaveLeavesTheOldOrTheNewFile) {
    TTempFolder folder;
    const std::string name = folder.File("big.ini");
    const std::string contentA = BigContent('a');
    const std::string contentB = BigContent('b');
    WriteFileAtomically(name, contentA);

    // Both objects are ready before the fork, so the child does nothing but save.
    TMemIniFile iniA(name);
    TMemIniFile iniB(name);
    iniB.SetText(contentB);

    const auto start = std::chrono::steady_clock::now();
    iniA.UpdateFile();
    const auto saveTime = std::chrono::steady_clock::now() - start;
    const auto saveMicros = std::max<long>(
        1000, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count()));

    std::mt19937 rng(7);
    int killedMidSave = 0;
    constexpr int rounds = 30;
    for (int round = 0; round < rounds; ++round) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            try {
                for (bool first = true;; first = false) {
                    iniB.UpdateFile();
                    if (first && ::write(ready[1], "x", 1) != 1)
                        ::_exit(2);
                    iniA.UpdateFile();
                }
            } catch (...) {
                ::_exit(1);
            }
        }
        ::close(ready[1]);
        pollfd pfd{ready[0], POLLIN, 0};
        ASSERT_EQ(::poll(&pfd, 1, 20000), 1) << "the saving child never got going";
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % (2 * saveMicros)));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself, status " << status;

        const std::string content = ReadFile(name);
        EXPECT_TRUE(content == contentA || content == contentB)
            << "round " << round << ": " << content.size() << " bytes of neither content";
        TMemIniFile check(name);
        // The first and the last key come from the same save.
        const std::string tail = check.ReadString("tail", "end", "?");
        EXPECT_EQ(check.ReadString("data", "/opt/plugins/package0.bpl", ""), std::string(1000, tail.at(0)))
            << "round " << round;

        // A killed save leaves its temporary file behind; nothing else appears.
        for (const auto& entry : folder.Entries()) {
            if (entry == "big.ini")
                continue;
            EXPECT_EQ(entry.rfind(".big.ini.tmp-", 0), 0u) << entry;
            std::filesystem::remove(folder.File(entry));
            ++killedMidSave;
        }
    }
    EXPECT_GT(killedMidSave, 0) << "no kill landed inside a save";
}

// A save killed in the middle leaves its temporary file; the next save of the same file
// removes it, but not the one a living save holds locked.
TEST(IniCrash, TheNextSaveRemovesWhatAKilledSaveLeftButNotALiveOne) {
    const TavikTest::TTempFolder folder;
    const std::string name = folder.File("host.ini");
    WriteFileAtomically(name, "[s]\nk=old\n");

    // The child dies in its write: the file size limit ends it with SIGXFSZ, after its
    // temporary file was created and before the rename.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            TMemIniFile ini(name);
            ini.SetText(BigContent('k'));
            ini.UpdateFile();
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    std::vector<std::string> entries = folder.Entries();
    ASSERT_EQ(entries.size(), 2u);
    const std::string left = entries[0];
    EXPECT_EQ(left.rfind(".host.ini.tmp-", 0), 0u) << left;
    EXPECT_EQ(TavikTest::ReadFile(name), "[s]\nk=old\n");

    // A living save's temporary file, held locked by another process.
    const std::string live = folder.File(".host.ini.tmp-live0001");
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        const int fd = ::open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1)
            ::_exit(1);
        char c;
        [[maybe_unused]] const ssize_t n = ::read(done[0], &c, 1); // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(done[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the writer could not lock its file";
    ::close(ready[0]);

    TMemIniFile ini(name);
    ini.WriteString("s", "k", "new");
    ini.UpdateFile();
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{".host.ini.tmp-live0001", "host.ini"}));
    EXPECT_EQ(TavikTest::ReadFile(name), "[s]\nk=new\n");

    // Once its writer is gone, the file is a dead one like any other.
    ::close(done[1]);
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    TIniFile direct(name);
    direct.WriteString("s", "k", "third");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"host.ini"});
}

} // namespace
