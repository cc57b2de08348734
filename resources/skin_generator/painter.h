#pragma once

#include <functional>
#include <string_view>

#include "platform/ui/canvas.h"
#include "platform/ui/font.h"

// Anti-aliased shapes and centred text for drawing the skin.
namespace tk::skin {

using ui::Canvas;
using ui::Pixel;
using ui::Rect;

// Coverage of `bounds` by `inside`, sampled 4 × 4 per pixel, blended in `colour`.
void shape(Canvas& canvas, const Rect& bounds, const std::function<bool(double x, double y)>& inside, Pixel colour);

void disc(Canvas& canvas, double cx, double cy, double radius, Pixel colour);
void ring(Canvas& canvas, double cx, double cy, double inner, double outer, Pixel colour);
// The part of a ring between two angles (degrees, 0 pointing up, clockwise).
void arc(Canvas& canvas, double cx, double cy, double inner, double outer, double from, double to, Pixel colour);
// A thick line from (x0, y0) to (x1, y1) with round ends.
void line(Canvas& canvas, double x0, double y0, double x1, double y1, double width, Pixel colour);
void rounded_box(Canvas& canvas, const Rect& box, double radius, Pixel colour);
// A rounded box with a one-pixel border in `edge`.
void panel(Canvas& canvas, const Rect& box, double radius, Pixel fill, Pixel edge);
void vertical_gradient(Canvas& canvas, const Rect& box, Pixel top, Pixel bottom);
void triangle(Canvas& canvas, double x0, double y0, double x1, double y1, double x2, double y2, Pixel colour);

Pixel mixed(Pixel a, Pixel b, double amount);

void centred_text(Canvas& canvas, const ui::Font& font, const Rect& box, std::string_view text, Pixel colour);
void left_text(Canvas& canvas, const ui::Font& font, int x, const Rect& row, std::string_view text, Pixel colour);

}  // namespace tk::skin
