#pragma once

#include <cstdint>
#include <vector>

// Software drawing into 32-bit pixels. A pixel is 0x00RRGGBB: blue in the lowest byte,
// the byte order of device-independent bitmaps and of 24-bit X11 visuals, so the skin
// recolouring and the window copy both read the buffer as it is.
namespace tk::ui {

using Pixel = std::uint32_t;

constexpr Pixel rgb(int red, int green, int blue)
{
    return (static_cast<Pixel>(red & 0xFF) << 16) | (static_cast<Pixel>(green & 0xFF) << 8) |
           static_cast<Pixel>(blue & 0xFF);
}
constexpr int red_of(Pixel p) { return static_cast<int>((p >> 16) & 0xFF); }
constexpr int green_of(Pixel p) { return static_cast<int>((p >> 8) & 0xFF); }
constexpr int blue_of(Pixel p) { return static_cast<int>(p & 0xFF); }

struct Point {
    int x = 0;
    int y = 0;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    bool empty() const { return width <= 0 || height <= 0; }
    bool contains(int px, int py) const { return px >= x && py >= y && px < right() && py < bottom(); }
    Rect intersected(const Rect& other) const;
    bool operator==(const Rect&) const = default;
};

// Pixels of a fixed size: a skin bitmap, a glyph run, or what a canvas holds.
class Image {
public:
    Image() = default;
    Image(int width, int height, Pixel fill = 0);

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    Pixel at(int x, int y) const { return pixels_[index(x, y)]; }
    Pixel& at(int x, int y) { return pixels_[index(x, y)]; }
    const Pixel* row(int y) const { return pixels_.data() + index(0, y); }
    Pixel* row(int y) { return pixels_.data() + index(0, y); }
    const std::vector<Pixel>& pixels() const { return pixels_; }
    std::vector<Pixel>& pixels() { return pixels_; }
    bool operator==(const Image&) const = default;

private:
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Pixel> pixels_;
};

// An image with a clip rectangle and the drawing operations the editor needs. Every
// operation clips to the clip rectangle and to the image, so callers may draw anywhere.
class Canvas {
public:
    Canvas() = default;
    Canvas(int width, int height) : image_(width, height) { reset_clip(); }

    // Contents are lost; the clip becomes the whole canvas.
    void resize(int width, int height);
    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    const Image& image() const { return image_; }
    Image& image() { return image_; }

    void set_clip(const Rect& clip) { clip_ = clip.intersected(image_.bounds()); }
    void reset_clip() { clip_ = image_.bounds(); }
    const Rect& clip() const { return clip_; }

    // Narrows the clip for a scope, then restores it.
    class ClipScope {
    public:
        ClipScope(Canvas& canvas, const Rect& clip) : canvas_(canvas), saved_(canvas.clip())
        {
            canvas.set_clip(clip.intersected(saved_));
        }
        ~ClipScope() { canvas_.set_clip(saved_); }
        ClipScope(const ClipScope&) = delete;
        ClipScope& operator=(const ClipScope&) = delete;

    private:
        Canvas& canvas_;
        Rect saved_;
    };

    void fill(const Rect& area, Pixel colour);
    void frame(const Rect& area, Pixel colour);  // one-pixel outline
    void put(int x, int y, Pixel colour);
    // `source` of `image` to (x, y).
    void blit(const Image& image, const Rect& source, int x, int y);
    // The same, leaving pixels equal to `key` out (the skin's transparent colour).
    void blit_keyed(const Image& image, const Rect& source, int x, int y, Pixel key);
    // Repeats `source` over `area`; the pattern is anchored at the canvas origin, so
    // neighbouring areas tiled separately join without a seam.
    void tile(const Image& image, const Rect& source, const Rect& area);
    // Blends `colour` into the pixels by `coverage` (0..255 per pixel, width × height
    // values): how text and anti-aliased marks are drawn.
    void blend(const std::uint8_t* coverage, int width, int height, int pitch, int x, int y, Pixel colour);

private:
    template <typename Copy>
    void copy_rect(const Image& image, const Rect& source, int x, int y, Copy copy);

    Image image_;
    Rect clip_;
};

}  // namespace tk::ui
