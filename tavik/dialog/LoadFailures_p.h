#pragma once

// The window that sums up the packages a start did not load (TDialogBackend::ShowLoadFailures
// of the Qt backend).

#include <tavik/platform/dialogs/Dialogs.h>

class QWidget;

namespace Tavik {

/// Shows `summary` modally over `parent` (nullptr: a window of its own): a list of the
/// packages with their groups and reasons, the start-up guard's problems in it too, a
/// "Details" part with the whole messages, and a button that asks for the "Module List".
/// Returns true when the user pressed that button. Needs a QApplication.
bool ShowLoadFailureWindow(const TLoadFailureSummary& summary, QWidget* parent);

} // namespace Tavik
