#pragma once

// Small antialiased drawings on a bitmap with alpha: the icons of the demo host and its
// plug-ins. The build draws the plug-ins' icons into BMP files that the packages carry
// as resources; the host draws its own at start-up, the clock its face as time goes by.

#include <tavik/platform/graphics/Graphics.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tavik::Demo {

struct TRgba {
    std::uint8_t R = 0, G = 0, B = 0, A = 255;
};

/// A square canvas drawn in units of 1/16 of its side, whatever its size in pixels, so one
/// drawing serves 16 and 32 pixel icons. Shapes are blended over what is there.
class TSketch {
public:
    /// A fully transparent canvas of `size` x `size` pixels.
    explicit TSketch(int size);

    void Disc(double cx, double cy, double radius, TRgba colour);
    void Ring(double cx, double cy, double radius, double width, TRgba colour);
    /// A stroke with round ends.
    void Line(double x0, double y0, double x1, double y1, double width, TRgba colour);
    /// Strokes through the points, in order.
    void Polyline(const std::vector<std::pair<double, double>>& points, double width, TRgba colour);
    void RoundRect(double left, double top, double right, double bottom, double radius, TRgba colour);

    /// The drawing: a pf32bit bitmap whose alpha says where it is transparent.
    const Tavik::TBitmap& Bitmap() const { return FBitmap; }

private:
    template <class Inside>
    void Fill(double left, double top, double right, double bottom, TRgba colour, Inside&& inside);

    double FScale;
    Tavik::TBitmap FBitmap;
};

/// A clock face showing that time, as the clock plug-in's glyph and package icon.
void DrawClock(TSketch& sketch, int hour, int minute, int second);

/// The names DrawIcon knows.
std::vector<std::string> IconNames();

/// The icon `name` at `size` pixels. @throws Tavik::Exception for a name it does not know.
Tavik::TBitmap DrawIcon(const std::string& name, int size);

} // namespace Tavik::Demo
