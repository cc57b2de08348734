/*
 * Rectangle arithmetic and the canvas drawing operations over a row-major pixel buffer. Each
 * operation first intersects its target with clip_, which set_clip and reset_clip keep inside the
 * image, so the loops index rows without further checks; copies also intersect the source with the
 * source image.
 */
#include "platform/ui/canvas.h"

#include <algorithm>

namespace tk::ui {

Rect Rect::intersected(const Rect& other) const
{
    int left = std::max(x, other.x);
    int top = std::max(y, other.y);
    int r = std::min(right(), other.right());
    int b = std::min(bottom(), other.bottom());
    // Disjoint rectangles give an empty result at the far corner instead of negative sizes:
    // {0,0,5,5} with {10,0,5,5} gives {10,0,0,0}, and callers' loops then run zero times.
    if (r <= left || b <= top) return {left, top, 0, 0};
    return {left, top, r - left, b - top};
}

Image::Image(int width, int height, Pixel fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill)
{}

void Canvas::resize(int width, int height)
{
    image_ = Image(width, height);
    reset_clip();
}

void Canvas::fill(const Rect& area, Pixel colour)
{
    Rect r = area.intersected(clip_);
    for (int y = r.y; y < r.bottom(); ++y) std::fill_n(image_.row(y) + r.x, r.width, colour);
}

void Canvas::frame(const Rect& area, Pixel colour)
{
    // Each edge is a one-pixel fill clipped on its own; corners are written twice with the same
    // colour.
    if (area.empty()) return;
    fill({area.x, area.y, area.width, 1}, colour);
    fill({area.x, area.bottom() - 1, area.width, 1}, colour);
    fill({area.x, area.y, 1, area.height}, colour);
    fill({area.right() - 1, area.y, 1, area.height}, colour);
}

void Canvas::put(int x, int y, Pixel colour)
{
    if (clip_.contains(x, y)) image_.at(x, y) = colour;
}

template <typename Copy>
void Canvas::copy_rect(const Image& image, const Rect& source, int x, int y, Copy copy)
{
    Rect from = source.intersected(image.bounds());
    // Where the clipped source lands, then clipped again by the canvas.
    Rect to = Rect{x + from.x - source.x, y + from.y - source.y, from.width, from.height}.intersected(clip_);
    // These reduce to source.x - x and source.y - y, mapping a canvas pixel back to the image:
    // source at (4,4) drawn at (10,10) gives dx = -6, so canvas column 12 reads image column 6.
    int dx = from.x - (x + from.x - source.x);
    int dy = from.y - (y + from.y - source.y);
    for (int row = to.y; row < to.bottom(); ++row) {
        const Pixel* in = image.row(row + dy) + to.x + dx;
        copy(in, image_.row(row) + to.x, to.width);
    }
}

void Canvas::blit(const Image& image, const Rect& source, int x, int y)
{
    copy_rect(image, source, x, y, [](const Pixel* in, Pixel* out, int n) { std::copy_n(in, n, out); });
}

void Canvas::blit_keyed(const Image& image, const Rect& source, int x, int y, Pixel key)
{
    copy_rect(image, source, x, y, [key](const Pixel* in, Pixel* out, int n) {
        for (int i = 0; i < n; ++i)
            if (in[i] != key) out[i] = in[i];
    });
}

void Canvas::tile(const Image& image, const Rect& source, const Rect& area)
{
    Rect from = source.intersected(image.bounds());
    Rect to = area.intersected(clip_);
    if (from.empty() || to.empty()) return;
    for (int y = to.y; y < to.bottom(); ++y) {
        // Canvas coordinate modulo the source size anchors the pattern at the origin; clip_ keeps
        // y and x non-negative, so the modulo never goes negative.
        const Pixel* in = image.row(from.y + y % from.height) + from.x;
        Pixel* out = image_.row(y);
        for (int x = to.x; x < to.right(); ++x) out[x] = in[x % from.width];
    }
}

namespace {

Pixel mix(Pixel under, Pixel over, int coverage)
{
    auto channel = [&](int shift) {
        int a = static_cast<int>((under >> shift) & 0xFF);
        int b = static_cast<int>((over >> shift) & 0xFF);
        // Per-channel interpolation rounded by +127: under 0, over 255, coverage 128 gives (32640
        // + 127) / 255 = 128. The top byte is dropped.
        return static_cast<Pixel>((a * (255 - coverage) + b * coverage + 127) / 255) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

}  // namespace

void Canvas::blend(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y, Pixel colour)
{
    Rect to = Rect{x, y, width, height}.intersected(clip_);
    for (int row = to.y; row < to.bottom(); ++row) {
        // Offset by -x so indexing with canvas column col reads coverage column col - x of this
        // row.
        const std::uint8_t* in = coverage + static_cast<std::ptrdiff_t>(row - y) * pitch - x;
        Pixel* out = image_.row(row);
        for (int col = to.x; col < to.right(); ++col) {
            int c = in[col];
            if (c == 255)
                out[col] = colour;
            else if (c != 0)
                out[col] = mix(out[col], colour, c);
        }
    }
}

}  // namespace tk::ui
