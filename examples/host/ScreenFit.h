#pragma once

// Where a window opens: never larger than the screen's available area, and never out of it.

#include <QRect>

namespace Tavik::Demo {

/// `window` (a frame's geometry) moved and shrunk as little as needed to lie inside
/// `available` (a screen's available geometry): each side is cut to the available one when
/// longer, then the rectangle is shifted in until it is inside. A window inside already comes
/// back unchanged; an empty `available` leaves it as it is.
QRect FitIntoScreen(const QRect& window, const QRect& available);

} // namespace Tavik::Demo
