// The demo's real window on a display server of its own (Xvfb): the self-test
// (SelfTest.cpp, run by the driver tavik-demo-selftest) drives it with the example
// plug-ins, adds and removes packages through the "Module List" dialog and checks that
// menus, tool bar and docks follow; this test reads its report and looks at the
// screenshots it took of the display.

#include "DemoTestSupport.h"

#include <QImage>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace {

using DemoTest::DemoFolder;
using DemoTest::RunProgram;

// An X server on a display number it picks itself (-displayfd), so that tests running at
// the same time do not meet.
class TXvfb {
public:
    TXvfb() {
        int pipe[2];
        if (::pipe(pipe) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(pipe[0]);
            const std::string fd = std::to_string(pipe[1]);
            if (std::FILE* null = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(null), STDOUT_FILENO);
                ::dup2(::fileno(null), STDERR_FILENO);
            }
            ::execl(TAVIK_XVFB, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten",
                    "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(pipe[1]);
        std::string number;
        pollfd wait{pipe[0], POLLIN, 0};
        char c = 0;
        while (::poll(&wait, 1, 20000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(pipe[0]);
        if (!number.empty())
            FDisplay = ":" + number;
    }
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    ~TXvfb() {
        if (FPid > 0) {
            ::kill(FPid, SIGTERM);
            int status = 0;
            ::waitpid(FPid, &status, 0);
        }
    }

    /// ":<n>", or empty when the server did not start.
    const std::string& Display() const { return FDisplay; }

private:
    pid_t FPid = -1;
    std::string FDisplay;
};

// Pixels of the clock face's blue ring in the dock's strip of the window.
int ClockPixels(const QImage& shot) {
    int count = 0;
    for (int y = 60; y < 640 && y < shot.height(); ++y)
        for (int x = 800; x < 1000 && x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0x28468Cu) // RGB 40, 70, 140
                ++count;
    return count;
}

QImage Region(const QImage& shot, int x, int y, int width, int height) {
    return shot.copy(x, y, width, height).convertToFormat(QImage::Format_RGB32);
}

TEST(DemoWindow, FollowsThePackagesOnARealDisplay) {
    if (std::string(TAVIK_XVFB).find("NOTFOUND") != std::string::npos)
        GTEST_SKIP() << "Xvfb is not installed; make deps installs it";
    const TXvfb server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const TavikTest::TTempFolder folder = DemoFolder();

    // The display is the test's own, and so is the (missing) session bus: the host talks to
    // no desktop of the user's. Its texts are the source texts, whatever the user's language.
    const DemoTest::TRun run =
        RunProgram(TAVIK_DEMO_SELFTEST, folder, "tavik-demo.ini shots",
                   "DISPLAY=" + server.Display() + " QT_QPA_PLATFORM=xcb" + " LANGUAGE= LC_ALL=C.UTF-8" +
                       " DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder.File("no-session-bus"));
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;

    // Every check of the self-test, one by one.
    std::istringstream report(folder.Read("shots/report.txt"));
    std::string line;
    int checks = 0;
    std::string last;
    while (std::getline(report, line)) {
        last = line;
        if (line.rfind("ok - ", 0) == 0)
            ++checks;
        else if (line.rfind("not ok - ", 0) == 0)
            ADD_FAILURE() << line;
    }
    EXPECT_EQ(last, "passed") << run.Out << run.Err;
    EXPECT_GT(checks, 0) << "the self-test reported nothing";

    const std::vector<std::string> names = {"1-started",        "2-math-menu", "3-view-menu",
                                            "4-first-use",      "5-dialog",    "6-clock-removed",
                                            "7-packages-added", "8-shut-down"};
    std::vector<QImage> shots;
    for (const std::string& name : names) {
        const QImage shot(QString::fromStdString(folder.File("shots/" + name + ".png")));
        EXPECT_EQ(shot.size(), QSize(1280, 800)) << name;
        shots.push_back(shot.isNull() ? QImage(1280, 800, QImage::Format_RGB32) : shot);
    }
    // What the display showed: the clock's dock while the clock is loaded, and not after.
    EXPECT_GT(ClockPixels(shots[0]), 50) << "the dock at start";
    EXPECT_EQ(ClockPixels(shots[5]), 0) << "the dock after Remove";
    EXPECT_GT(ClockPixels(shots[6]), 50) << "the dock after Add";
    EXPECT_EQ(ClockPixels(shots[7]), 0) << "the dock after the shut-down";
    // The menu bar kept the calculator's menu at its first use; the open menus were drawn.
    EXPECT_EQ(Region(shots[0], 20, 20, 200, 18), Region(shots[3], 20, 20, 200, 18)) << "first use";
    EXPECT_NE(Region(shots[0], 100, 40, 150, 90), Region(shots[1], 100, 40, 150, 90)) << "Math menu open";
    EXPECT_NE(Region(shots[0], 60, 40, 300, 70), Region(shots[2], 60, 40, 300, 70)) << "View menu open";
    EXPECT_NE(Region(shots[0], 268, 146, 413, 220), Region(shots[4], 268, 146, 413, 220))
        << "the dialog shows";

    // The configuration was saved on exit, beside the shipped one.
    EXPECT_NE(folder.Read("tavik-demo.ini").find("[Tavik_Views]"), std::string::npos);
}

} // namespace
