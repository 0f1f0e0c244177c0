// tavik-demo-selftest CONFIG FOLDER: the demo's window, built from the same host library
// as tavik-demo, on the display it is given; the self-test drives it and writes its
// screenshots and report into FOLDER (made when missing). Exit code 0 when every check
// passed, 1 when one failed or the window could not start, 2 on wrong arguments.

#include "SelfTest.h"

#include "examples/host/DemoWindow.h"
#include <tavik/platform/base/FileNames.h>

#include <QApplication>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CONFIG FOLDER\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Tavik demo"));
    try {
        // The self-test scripts the boxes itself: no Qt dialog backend, so that a box
        // about a failed load cannot wait for a user.
        Tavik::Demo::TDemoWindow window(Tavik::ExpandFileName(argv[1]));
        window.Start();
        std::error_code error;
        std::filesystem::create_directories(argv[2], error);
        return DemoTest::RunSelfTest(window, argv[2]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
}
