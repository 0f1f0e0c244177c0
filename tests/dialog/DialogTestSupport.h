#pragma once

// Shared by the dialog's tests: the Qt application on the offscreen platform,
// fixture packages, the temporary folder and a way to act inside a modal loop.

#include "support/DialogRecorder.h"
#include "tests/support/CaseNames.h"
#include "tests/support/TempFolder.h"
#include <tavik/dialog/BPLForm.h>
#include <tavik/server/BPLServer.h>

#include <gtest/gtest.h>
#include <ostream>

#include <QRect>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Readable failures for the geometry the tests compare.
inline void PrintTo(const QPoint& p, std::ostream* out) {
    *out << "(" << p.x() << ", " << p.y() << ")";
}
inline void PrintTo(const QSize& s, std::ostream* out) {
    *out << s.width() << "x" << s.height();
}
inline void PrintTo(const QRect& r, std::ostream* out) {
    *out << "(" << r.x() << ", " << r.y() << ") " << r.width() << "x" << r.height();
}

namespace Tavik {
inline void PrintTo(const TRect& r, std::ostream* out) {
    *out << "{" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << "}";
}
} // namespace Tavik

namespace DialogTest {

using TavikTest::PrintTo;

/// The full name of fixture package `name` (without ".bpl").
std::string Fixture(const std::string& name);

/// The file names of Packages, without folders, in registry order.
std::vector<std::string> PackageNames();

/// The file name without its folder and ".bpl".
std::string Stem(const std::string& fileName);

/// The texts of the form's list items, in list order.
std::vector<std::string> ItemTexts(const Tavik::TDynBPLForm& form);
/// The state words the form's list items show beside their texts, in list order.
std::vector<std::string> ItemStates(const Tavik::TDynBPLForm& form);

/// A server with recorded boxes and a form over it, shown (not modally), so that
/// FormShow has run as it does when the dialog opens.
class FormTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Loads fixture `name` into `group` through the server.
    Tavik::PPackageRec Load(const std::string& name, const std::string& group);
    /// Creates the form as ConfigDialog does, with these groups, and shows it.
    Tavik::TDynBPLForm& Open(const std::vector<std::string>& groups);
    /// The user picks tab `index` / selects list item `index`.
    void PickTab(int index);
    void SelectItem(int index);

    TavikTest::DialogRecorder Boxes;
    Tavik::TDynBPLServer* Server = nullptr;
    std::unique_ptr<Tavik::TDynBPLForm> Form;
};

/// Runs `action` on the open TDynBPLForm as soon as a modal loop shows it, then
/// closes the form if `action` left it open. Call it before ConfigDialog. A form
/// that never shows fails the test.
void WhenDialogOpens(std::function<void(Tavik::TDynBPLForm&)> action);

/// Runs `action` on the active modal widget of type T (a message box, a file dialog)
/// as soon as one shows, then rejects it if `action` left it open.
void WhenModal(const char* className, std::function<void(QWidget&)> action);

} // namespace DialogTest
