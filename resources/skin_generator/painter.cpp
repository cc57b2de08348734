/*
 * Rasterises antialiased shapes onto a Canvas for the skin generator. Each shape supplies a
 * bounding box and an inside test in pixel coordinates. shape samples that test on a 4x4 grid per
 * pixel, turns the hit count into 0..255 coverage, and blends the colour through it. The round
 * shapes and lines pad their boxes so that edge pixels are sampled too. The colour mixing,
 * gradient and text helpers draw through Canvas fill and Font draw directly.
 */
#include "painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tk::skin {

// Coverage is row-major with a stride equal to the box width. Full hits give 255 and half give 8 *
// 255 / 16 = 127. An empty box returns before allocating.
void shape(Canvas& canvas, const Rect& bounds, const std::function<bool(double, double)>& inside, Pixel colour)
{
    if (bounds.empty()) return;
    std::vector<std::uint8_t> coverage(static_cast<std::size_t>(bounds.width * bounds.height));
    for (int y = 0; y < bounds.height; ++y)
        for (int x = 0; x < bounds.width; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(bounds.x + x + (sx + 0.5) / 4, bounds.y + y + (sy + 0.5) / 4) ? 1 : 0;
            coverage[static_cast<std::size_t>(y * bounds.width + x)] = static_cast<std::uint8_t>(hits * 255 / 16);
        }
    canvas.blend(coverage.data(), bounds.width, bounds.height, bounds.width, bounds.x, bounds.y, colour);
}

namespace {

// Returns a square box around the circle with a pixel of margin. For example, cx 10 and radius 3
// give left 6 and size 9, covering 6..14 around a circle that spans 7..13.
Rect around(double cx, double cy, double radius)
{
    int left = static_cast<int>(std::floor(cx - radius)) - 1;
    int top = static_cast<int>(std::floor(cy - radius)) - 1;
    int size = static_cast<int>(std::ceil(2 * radius)) + 3;
    return {left, top, size, size};
}

// Returns degrees clockwise from straight up, with y growing downward. Right gives 90, down gives
// 180, and left gives -90 + 360 = 270.
double angle_of(double dx, double dy)
{
    double degrees = std::atan2(dx, -dy) * 180 / std::numbers::pi;
    return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

void disc(Canvas& canvas, double cx, double cy, double radius, Pixel colour)
{
    shape(
        canvas, around(cx, cy, radius),
        [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius; }, colour);
}

void ring(Canvas& canvas, double cx, double cy, double inner, double outer, Pixel colour)
{
    shape(
        canvas, around(cx, cy, outer),
        [=](double x, double y) {
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            return d <= outer * outer && d >= inner * inner;
        },
        colour);
}

// The limits may be passed in either order. A point to the left, at 270, folds to -90 before the
// comparison.
void arc(Canvas& canvas, double cx, double cy, double inner, double outer, double from, double to, Pixel colour)
{
    double low = std::min(from, to);
    double high = std::max(from, to);
    shape(
        canvas, around(cx, cy, outer),
        [=](double x, double y) {
            double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            if (d > outer * outer || d < inner * inner) return false;
            double a = angle_of(x - cx, y - cy);
            if (a > 180) a -= 360;  // the knob's sweep runs through the top, -135..135
            return a >= low && a <= high;
        },
        colour);
}

// Covers every point within half the width of the segment, so the ends are round. The box spans
// both endpoints plus the width, with margin.
void line(Canvas& canvas, double x0, double y0, double x1, double y1, double width, Pixel colour)
{
    double r = width / 2;
    Rect bounds{static_cast<int>(std::floor(std::min(x0, x1) - r)) - 1,
                static_cast<int>(std::floor(std::min(y0, y1) - r)) - 1,
                static_cast<int>(std::ceil(std::abs(x1 - x0) + width)) + 3,
                static_cast<int>(std::ceil(std::abs(y1 - y0) + width)) + 3};
    double lengthSquared = (x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0);
    shape(
        canvas, bounds,
        [=](double x, double y) {
            // Projects the point onto the segment and clamps it to the ends. A zero-length segment
            // falls back to a disc at the start point.
            double t = lengthSquared > 0 ? ((x - x0) * (x1 - x0) + (y - y0) * (y1 - y0)) / lengthSquared : 0;
            t = std::clamp(t, 0.0, 1.0);
            double px = x0 + t * (x1 - x0) - x;
            double py = y0 + t * (y1 - y0) - y;
            return px * px + py * py <= r * r;
        },
        colour);
}

// A point is inside if it lies within the radius of the box shrunk by the radius. A radius of 0
// gives a plain box. The test box is the box itself, without padding.
void rounded_box(Canvas& canvas, const Rect& box, double radius, Pixel colour)
{
    double left = box.x;
    double top = box.y;
    double right = box.right();
    double bottom = box.bottom();
    shape(
        canvas, box,
        [=](double x, double y) {
            double cx = std::clamp(x, left + radius, right - radius);
            double cy = std::clamp(y, top + radius, bottom - radius);
            return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
        },
        colour);
}

// Draws the edge first and then the fill inset by one pixel, which leaves a one-pixel border.
// Reversing the order would hide the fill.
void panel(Canvas& canvas, const Rect& box, double radius, Pixel fill, Pixel edge)
{
    rounded_box(canvas, box, radius, edge);
    rounded_box(canvas, {box.x + 1, box.y + 1, box.width - 2, box.height - 2}, std::max(radius - 1, 0.0), fill);
}

// Interpolates each channel linearly and rounds it. Amount 0 gives a and 1 gives b. For example,
// red from 0 to 255 at 0.5 rounds 127.5 to 128.
Pixel mixed(Pixel a, Pixel b, double amount)
{
    auto channel = [&](int va, int vb) { return static_cast<int>(std::lround(va + (vb - va) * amount)); };
    return ui::rgb(channel(ui::red_of(a), ui::red_of(b)), channel(ui::green_of(a), ui::green_of(b)),
                   channel(ui::blue_of(a), ui::blue_of(b)));
}

void vertical_gradient(Canvas& canvas, const Rect& box, Pixel top, Pixel bottom)
{
    // The first row is exactly top and the last is exactly bottom. A one-row box takes top.
    for (int y = 0; y < box.height; ++y)
        canvas.fill({box.x, box.y + y, box.width, 1}, mixed(top, bottom, box.height > 1 ? y / (box.height - 1.0) : 0));
}

// A point is inside if it lies on the same side of all three edges, which holds for either
// winding. The box adds one to its size so that the ceiling edge is sampled.
void triangle(Canvas& canvas, double x0, double y0, double x1, double y1, double x2, double y2, Pixel colour)
{
    int left = static_cast<int>(std::floor(std::min({x0, x1, x2})));
    int top = static_cast<int>(std::floor(std::min({y0, y1, y2})));
    int right = static_cast<int>(std::ceil(std::max({x0, x1, x2})));
    int bottom = static_cast<int>(std::ceil(std::max({y0, y1, y2})));
    auto side = [](double ax, double ay, double bx, double by, double x, double y) {
        return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    };
    shape(
        canvas, {left, top, right - left + 1, bottom - top + 1},
        [=](double x, double y) {
            double a = side(x0, y0, x1, y1, x, y);
            double b = side(x1, y1, x2, y2, x, y);
            double c = side(x2, y2, x0, y0, x, y);
            return (a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0);
        },
        colour);
}

void centred_text(Canvas& canvas, const ui::Font& font, const Rect& box, std::string_view text, Pixel colour)
{
    // Integer division floors the offset. For example, a box width of 100 and a text width of 31
    // give an offset of 34.
    int x = box.x + (box.width - font.text_width(text)) / 2;
    int y = box.y + (box.height - font.height()) / 2;
    font.draw(canvas, x, y, text, colour);
}

void left_text(Canvas& canvas, const ui::Font& font, int x, const Rect& row, std::string_view text, Pixel colour)
{
    // The caller fixes x, and only the vertical position is centred in the row.
    font.draw(canvas, x, row.y + (row.height - font.height()) / 2, text, colour);
}

}  // namespace tk::skin
