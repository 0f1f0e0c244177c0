/*
 * Turns shapes given in sixteenths of the canvas into antialiased pixels, and composes them into a
 * clock face and a set of named icons. Each shape method hands Fill a bounding box and an inside
 * test; Fill samples that test and blends the colour into the sketch's one bitmap. Calls therefore
 * stack in order, a later shape covering an earlier one. DrawIcon starts a fresh sketch for each
 * call, so nothing carries over between icons.
 */
#include "examples/icons/Sketch.h"

#include <tavik/platform/base/SysUtils.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Tavik::Demo {

namespace {

// Gives 4 x 4 = 16 test points per pixel, so coverage moves in steps of 1/16; the cost grows with
// the square.
constexpr int Samples = 4; // per pixel and direction

// Projects the point onto the line and clamps the foot to the segment, which is what gives strokes
// their round ends. For (0,0)-(4,0) and the point (6,0), t is 1.5, clamped to 1, so the distance
// is 2.
double SegmentDistance(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    // A segment of no length would divide by zero; t = 0 measures to its single point, which
    // Polyline relies on for a dot.
    double t = length2 == 0 ? 0 : ((px - x0) * dx + (py - y0) * dy) / length2;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = px - (x0 + t * dx);
    const double ey = py - (y0 + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

} // namespace

TSketch::TSketch(int size) : FScale(size / 16.0), FBitmap(size, size, Tavik::pf32bit) {
    // Fill blends with the alpha it finds, so it must start at 0 for the first shape to keep its
    // own colour.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            FBitmap.SetAlpha(x, y, 0);
}

// The box, in drawing units, only limits which pixels are tested, while `inside` decides. Too
// large a box costs time, too small a one cuts the shape off.
template <class Inside>
void TSketch::Fill(double left, double top, double right, double bottom, TRgba colour, Inside&& inside) {
    const int size = FBitmap.Width();
    // Rounds outwards to whole pixels and clips to the canvas: at 32 pixels, 0.8 to 15.2 becomes
    // 1.6 to 30.4, so pixels 1 to 31.
    const int x0 = std::max(0, static_cast<int>(std::floor(left * FScale)));
    const int y0 = std::max(0, static_cast<int>(std::floor(top * FScale)));
    const int x1 = std::min(size - 1, static_cast<int>(std::ceil(right * FScale)));
    const int y1 = std::min(size - 1, static_cast<int>(std::ceil(bottom * FScale)));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            int hits = 0;
            // Samples lie at 0.125, 0.375, 0.625 and 0.875 of the pixel, and dividing by FScale
            // takes them back to drawing units.
            for (int sy = 0; sy < Samples; ++sy)
                for (int sx = 0; sx < Samples; ++sx)
                    if (inside((x + (sx + 0.5) / Samples) / FScale, (y + (sy + 0.5) / Samples) / FScale))
                        ++hits;
            if (hits == 0)
                continue;
            // Source over destination, with straight (not premultiplied) alpha.
            const double a = colour.A / 255.0 * hits / (Samples * Samples);
            const Tavik::TColor under = FBitmap.Pixels(x, y);
            const double b = FBitmap.Alpha(x, y) / 255.0;
            const double out = a + b * (1 - a);
            // A colour with alpha 0 over a transparent pixel gets here, and mix would divide by
            // zero.
            if (out <= 0)
                continue;
            // Averages one channel weighted by each layer's share of the alpha. With a and b both
            // 0.5, out is 0.75, and 255 over 0 gives 127.5 / 0.75 = 170.
            const auto mix = [&](double top, double bottom) {
                return static_cast<std::uint8_t>(std::lround((top * a + bottom * b * (1 - a)) / out));
            };
            FBitmap.SetPixels(x, y,
                              Tavik::RGB(mix(colour.R, Tavik::GetRValue(under)),
                                         mix(colour.G, Tavik::GetGValue(under)),
                                         mix(colour.B, Tavik::GetBValue(under))));
            FBitmap.SetAlpha(x, y, static_cast<std::uint8_t>(std::lround(out * 255)));
        }
}

void TSketch::Disc(double cx, double cy, double radius, TRgba colour) {
    Fill(cx - radius, cy - radius, cx + radius, cy + radius, colour,
         [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; });
}

// The radius runs to the middle of the stroke: 6.8 with width 1.1 covers 6.25 to 7.35.
void TSketch::Ring(double cx, double cy, double radius, double width, TRgba colour) {
    const double outer = radius + width / 2;
    const double inner = radius - width / 2;
    Fill(cx - outer, cy - outer, cx + outer, cy + outer, colour, [=](double x, double y) {
        const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d2 <= outer * outer && d2 >= inner * inner;
    });
}

// The box grows by half the width on every side to hold the round ends.
void TSketch::Line(double x0, double y0, double x1, double y1, double width, TRgba colour) {
    const double half = width / 2;
    Fill(std::min(x0, x1) - half, std::min(y0, y1) - half, std::max(x0, x1) + half, std::max(y0, y1) + half,
         colour, [=](double x, double y) { return SegmentDistance(x, y, x0, y0, x1, y1) <= half; });
}

void TSketch::Polyline(const std::vector<std::pair<double, double>>& points, double width, TRgba colour) {
    // The bounds below start from the first point, so an empty list must leave here.
    if (points.empty())
        return;
    double left = points[0].first, right = left, top = points[0].second, bottom = top;
    for (const auto& [x, y] : points) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const double half = width / 2;
    // One fill for the whole line, so that its joints are not blended twice.
    Fill(left - half, top - half, right + half, bottom + half, colour, [&](double x, double y) {
        // Writing i + 1 < size() avoids subtracting from an unsigned size; a single point skips
        // the loop and is drawn as a dot below.
        for (std::size_t i = 0; i + 1 < points.size(); ++i)
            if (SegmentDistance(x, y, points[i].first, points[i].second, points[i + 1].first,
                                points[i + 1].second) <= half)
                return true;
        return points.size() == 1 && SegmentDistance(x, y, points[0].first, points[0].second, points[0].first,
                                                     points[0].second) <= half;
    });
}

// Measures from the nearest point of the rectangle shrunk by the radius, so only corners are
// rounded. The radius must not exceed half the shorter side, or std::clamp gets its bounds
// reversed.
void TSketch::RoundRect(double left, double top, double right, double bottom, double radius, TRgba colour) {
    Fill(left, top, right, bottom, colour, [=](double x, double y) {
        if (x < left || x > right || y < top || y > bottom)
            return false;
        const double nx = std::clamp(x, left + radius, right - radius);
        const double ny = std::clamp(y, top + radius, bottom - radius);
        return (x - nx) * (x - nx) + (y - ny) * (y - ny) <= radius * radius;
    });
}

// Angles run clockwise from twelve; y grows downwards, hence plus sine for x and minus cosine for
// y.
void DrawClock(TSketch& sketch, int hour, int minute, int second) {
    constexpr double pi = std::numbers::pi;
    sketch.Disc(8, 8, 7.3, {255, 255, 255});
    sketch.Ring(8, 8, 6.8, 1.1, {40, 70, 140});
    for (int i = 0; i < 12; i += 3) {
        const double angle = i * pi / 6;
        sketch.Line(8 + 5.2 * std::sin(angle), 8 - 5.2 * std::cos(angle), 8 + 5.8 * std::sin(angle),
                    8 - 5.8 * std::cos(angle), 0.8, {40, 70, 140});
    }
    // The hour hand creeps with the minutes: 10:10 gives 10.17 * 30 = 305 degrees.
    const double hourAngle = ((hour % 12) + minute / 60.0) * pi / 6;
    const double minuteAngle = (minute + second / 60.0) * pi / 30;
    const double secondAngle = second * pi / 30;
    // Hands go from thickest to thinnest so that each stays visible over the last, and the hub
    // covers where they meet.
    sketch.Line(8, 8, 8 + 3.4 * std::sin(hourAngle), 8 - 3.4 * std::cos(hourAngle), 1.3, {20, 20, 20});
    sketch.Line(8, 8, 8 + 5.0 * std::sin(minuteAngle), 8 - 5.0 * std::cos(minuteAngle), 0.9, {20, 20, 20});
    sketch.Line(8, 8, 8 + 5.3 * std::sin(secondAngle), 8 - 5.3 * std::cos(secondAngle), 0.5, {210, 30, 30});
    sketch.Disc(8, 8, 0.9, {210, 30, 30});
}

// Keep in step with the branches of DrawIcon: a name without one makes it throw, which ends the
// icon tool's run.
std::vector<std::string> IconNames() {
    return {"Calculator", "Add",     "Multiply",   "Sqrt", "Math", "Clock",
            "Pause",      "Seconds", "ModuleList", "Save", "Quit"};
}

Tavik::TBitmap DrawIcon(const std::string& name, int size) {
    TSketch s(size);
    const TRgba white{255, 255, 255};
    if (name == "Calculator") {
        s.RoundRect(2.5, 0.5, 13.5, 15.5, 1.5, {60, 64, 72});
        s.RoundRect(4, 2, 12, 5.5, 0.6, {170, 220, 150});
        // Keys 2.2 wide at a pitch of 2.8 leave gaps of 0.6, and the last row ends at 14.8, inside
        // the body's 15.5.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const double x = 4 + column * 2.8;
                const double y = 7 + row * 2.8;
                const TRgba key = column == 2 ? TRgba{240, 150, 40} : TRgba{220, 222, 228};
                s.RoundRect(x, y, x + 2.2, y + 2.2, 0.4, key);
            }
    } else if (name == "Add") {
        s.Disc(8, 8, 7.5, {40, 160, 60});
        s.Line(8, 4, 8, 12, 2.2, white);
        s.Line(4, 8, 12, 8, 2.2, white);
    } else if (name == "Multiply") {
        // The star of a keypad's multiply key on a key: a cross in a disc reads as Cancel.
        s.RoundRect(0.8, 0.8, 15.2, 15.2, 3, {40, 100, 200});
        // Each spoke runs through the centre, so three at 60 degrees make six arms.
        for (int spoke = 0; spoke < 3; ++spoke) {
            const double angle = spoke * std::numbers::pi / 3;
            const double dx = 4.6 * std::sin(angle);
            const double dy = 4.6 * std::cos(angle);
            s.Line(8 - dx, 8 - dy, 8 + dx, 8 + dy, 2.0, white);
        }
    } else if (name == "Sqrt") {
        s.Disc(8, 8, 7.5, {230, 130, 20});
        s.Polyline({{3.5, 8.5}, {5.5, 8}, {7.2, 12}, {9.5, 4}, {12.8, 4}}, 1.6, white);
    } else if (name == "Math") {
        s.RoundRect(0.5, 0.5, 15.5, 15.5, 3, {120, 60, 170});
        s.Polyline({{12, 4}, {4.5, 4}, {8.5, 8}, {4.5, 12}, {12, 12}}, 1.8, white);
    } else if (name == "Clock") {
        DrawClock(s, 10, 10, 30);
    } else if (name == "Pause") {
        s.Disc(8, 8, 7.5, {90, 90, 100});
        s.Line(6, 5, 6, 11, 2.2, white);
        s.Line(10, 5, 10, 11, 2.2, white);
    } else if (name == "Seconds") {
        s.Ring(8, 8, 6.5, 1.5, {40, 70, 140});
        s.Line(8, 8, 8, 3.5, 1.4, {210, 30, 30});
        s.Disc(8, 8, 1.2, {210, 30, 30});
    } else if (name == "ModuleList") {
        s.RoundRect(1, 9, 8, 15, 1, {230, 180, 40});
        s.RoundRect(8, 9, 15, 15, 1, {60, 150, 220});
        s.RoundRect(4.5, 2, 11.5, 8.5, 1, {90, 180, 90});
    } else if (name == "Save") {
        s.RoundRect(1, 1, 15, 15, 1.5, {40, 80, 160});
        s.RoundRect(4, 1, 12, 6.5, 0.5, {230, 232, 236});
        s.RoundRect(3.5, 9, 12.5, 15, 0.5, {250, 250, 250});
    } else if (name == "Quit") {
        // Order matters: the wider white stroke cuts the ring open, then the red bar leaves 0.4 of
        // white on either side.
        s.Ring(8, 8.8, 5.6, 1.8, {200, 40, 40});
        s.Line(8, 1.5, 8, 8, 2.6, white);
        s.Line(8, 1.8, 8, 7.5, 1.8, {200, 40, 40});
    } else {
        throw Tavik::Exception("There is no icon named " + name);
    }
    // Returned by value, since Bitmap() refers to a member of the local sketch.
    return s.Bitmap();
}

} // namespace Tavik::Demo
