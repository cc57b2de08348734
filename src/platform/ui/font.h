#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/canvas.h"

namespace tk::ui {

// A face as the editor names it. `Height` follows the editor's convention: negative is the
// character height (the em size) in pixels, positive the cell height (ascent + descent).
struct FontSpec {
    std::string Face = "Tahoma";
    int Height = -11;
    bool Bold = false;
    bool Italic = false;
    // False draws monochrome glyphs (no anti-aliasing), as a draft-quality font shows
    // on a display without font smoothing.
    bool Smooth = true;
    bool operator==(const FontSpec&) const = default;
};

// An installed font found for a FontSpec (Tahoma, Verdana and "MS Sans Serif" map to the
// sans-serif faces the set-up installs). [user-interface thread]
class Font {
public:
    virtual ~Font() = default;
    // Never null: an unknown face falls back to the default sans-serif face.
    static std::unique_ptr<Font> open(const FontSpec& request);

    virtual int ascent() const = 0;
    virtual int height() const = 0;  // ascent + descent
    virtual int text_width(std::string_view utf8) const = 0;
    // (x, y) is the top-left corner of the text cell; the baseline lies at y + ascent().
    virtual void draw(Canvas& canvas, int x, int y, std::string_view utf8, Pixel colour) const = 0;
};

}  // namespace tk::ui
