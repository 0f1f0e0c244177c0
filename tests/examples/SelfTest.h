#pragma once

// The demo window's self-test: drives the real window and the "Module List" dialog the
// way a user would, checks that menus, tool bar and docks follow the packages, and writes
// screenshots of the screen. The driver tavik-demo-selftest runs it for test_demo_window.

#include <string>

namespace Tavik::Demo {
class TDemoWindow;
}

namespace DemoTest {

/// Shows `window` (started already), runs the checks, writes the screenshots
/// (<folder>/<n>-<step>.png) and the outcome (<folder>/report.txt, one line per check,
/// "ok - ..." or "not ok - ..."), and shuts the window down. The dialog boxes are
/// scripted meanwhile. Returns 0 when every check passed, 1 otherwise.
int RunSelfTest(Tavik::Demo::TDemoWindow& window, const std::string& folder);

} // namespace DemoTest
