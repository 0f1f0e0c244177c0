#pragma once

/// \file
/// Rectangles.

#include <cstdint>

namespace Tavik {

/// A rectangle by its four edges.
struct TRect {
    /// The left edge: the first column inside.
    std::int32_t Left = 0;
    /// The top edge: the first row inside.
    std::int32_t Top = 0;
    /// The right edge: the first column past the rectangle.
    std::int32_t Right = 0;
    /// The bottom edge: the first row below the rectangle.
    std::int32_t Bottom = 0;
    /// Right - Left.
    std::int32_t Width() const { return Right - Left; }
    /// Bottom - Top.
    std::int32_t Height() const { return Bottom - Top; }
    /// The same four edges.
    bool operator==(const TRect&) const = default;
};

/// The rectangle of that position and size.
inline TRect Bounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return TRect{left, top, left + width, top + height};
}

} // namespace Tavik
