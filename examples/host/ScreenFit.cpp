/*
 * Fits one rectangle into another, one axis at a time, in integer arithmetic.
 */
#include "examples/host/ScreenFit.h"

#include <algorithm>

namespace Tavik::Demo {

QRect FitIntoScreen(const QRect& window, const QRect& available) {
    if (available.isEmpty())
        return window;
    const int width = std::min(window.width(), available.width());
    const int height = std::min(window.height(), available.height());
    // With the width already cut, the upper bound cannot fall below the lower one, which
    // std::clamp requires.
    const int left =
        std::clamp(window.left(), available.left(), available.left() + available.width() - width);
    const int top = std::clamp(window.top(), available.top(), available.top() + available.height() - height);
    return {left, top, width, height};
}

} // namespace Tavik::Demo
