#pragma once

/// \file
/// The Qt side of the framework's modal boxes (platform/dialogs/Dialogs.h).

#include <tavik/platform/base/Export.h>
#include <tavik/platform/dialogs/Dialogs.h>

#include <string>

namespace Tavik {

/// The backend that shows the boxes as Qt dialogs (QMessageBox, QInputDialog,
/// QFileDialog, and a window of its own for the summary of a start's failures) over the
/// active window, every text as plain text, never as rich text. While no QApplication exists, each box falls
/// back to one line on standard error and the answer that changes nothing, as the default backend gives. The
/// object lives as long as the process.
TAVIK_API TDialogBackend& QtDialogBackend();

/// True when the platform's default backend is the one in use.
TAVIK_API bool DefaultDialogBackendInUse();

/// Makes the Qt dialogs the backend, unless a backend other than the default one is
/// installed (a test's, or a host's own), which stays. Returns true when it installed
/// the Qt backend. Hosts call it once they have created their QApplication;
/// ConfigDialog does it for its own duration.
TAVIK_API bool InstallQtDialogBackend();

/// "Description|pattern" pairs as a Qt file dialog filter: "A|*.a|B|*.b;*.c" gives
/// "A (*.a);;B (*.b *.c)". An odd last description gets the pattern "*".
TAVIK_API std::string QtFileFilter(const std::string& filter);

/// A text with the framework's line breaks ("\r\n" or a lone "\r") as Qt shows them ("\n").
TAVIK_API std::string QtLineBreaks(const std::string& text);

} // namespace Tavik
