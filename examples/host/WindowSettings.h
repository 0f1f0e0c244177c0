#pragma once

// The demo window's own entries in its configuration file: where the window was when it
// closed. The server's sections of the same file are left as they are.

#include <QRect>

#include <optional>
#include <string>

namespace Tavik::Demo {

/// A window's place as the demo stores it.
struct TWindowGeometry {
    /// The window's geometry while it is not maximised (QWidget::normalGeometry).
    QRect Normal;
    bool Maximized = false;
};

/// The geometry in section [Window] of `iniFile` (keys Left, Top, Width, Height and
/// Maximized); nullopt when the file or the section is missing or Width or Height is not
/// a positive number.
/// @throws EInOutError naming the file when it exists but cannot be read.
std::optional<TWindowGeometry> ReadWindowGeometry(const std::string& iniFile);

/// Writes `geometry` into section [Window] of `iniFile`, over the file's content: every
/// other section, key and comment stays. The file is made when missing.
/// @throws EInOutError naming the file when it cannot be read or written; it then holds
///         what it held before.
void WriteWindowGeometry(const std::string& iniFile, const TWindowGeometry& geometry);

} // namespace Tavik::Demo
