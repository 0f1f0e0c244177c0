#pragma once

#include <QApplication>
#include <QByteArray>
#include <QFont>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace TavikTest {

/// One QApplication for a whole test program, on the offscreen platform, so that ctest runs
/// without a display. Register it once per test program:
///   ::testing::AddGlobalTestEnvironment(new TavikTest::OffscreenQtApplication("name"));
class OffscreenQtApplication : public ::testing::Environment {
public:
    explicit OffscreenQtApplication(const char* name) { std::strncpy(Name, name, sizeof Name - 1); }
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // The texts the tests compare are the source texts, whatever language the user has:
        // the library would install its translation for it at its first window.
        qputenv("LANGUAGE", "");
        qputenv("LC_ALL", "C.UTF-8");
        App = std::make_unique<QApplication>(Argc, Argv);
        // Qt 5's offscreen platform starts at 12 pt and Qt 6's at 9 pt: the tests that hold the
        // "Module List" to its designed size run at the font it was designed at, in both.
        QApplication::setFont(QFont(QStringLiteral("Sans Serif"), 8));
    }
    void TearDown() override { App.reset(); }

private:
    int Argc = 1;
    char Name[32] = {};
    char* Argv[2] = {Name, nullptr};
    std::unique_ptr<QApplication> App;
};

} // namespace TavikTest
