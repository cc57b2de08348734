#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/ui/font.h"
#include "platform/ui/font_lookup.h"

namespace tk::ui {
namespace {

constexpr int kDefaultHeight = -11;
// Heights come from settings files; beyond this a glyph bitmap would be a burden, not text.
constexpr int kLargestHeight = 400;

// One FreeType library for every font; it lives as long as the last font using it.
std::shared_ptr<FT_LibraryRec_> shared_library()
{
    static std::weak_ptr<FT_LibraryRec_> shared;
    if (auto library = shared.lock()) return library;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return nullptr;
    std::shared_ptr<FT_LibraryRec_> owned(library, [](FT_Library l) { FT_Done_FreeType(l); });
    shared = owned;
    return owned;
}

// The next code point of `text` from `pos`. A byte that does not start a valid UTF-8
// sequence stands for itself (Latin-1), so names written in a Windows code page still
// show mostly right.
char32_t next_code_point(std::string_view text, std::size_t& pos)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length <= 1 || pos + static_cast<std::size_t>(length) > text.size()) {
        ++pos;
        return lead;
    }
    char32_t code = lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(pos + static_cast<std::size_t>(i));
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return lead;
        }
        code = (code << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLowest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return lead;
    }
    pos += static_cast<std::size_t>(length);
    return code;
}

struct Glyph {
    int Left = 0;  // from the pen position to the bitmap's first column
    int Top = 0;   // from the baseline up to the bitmap's first row
    int Width = 0;
    int Rows = 0;
    int Advance = 0;
    std::vector<std::uint8_t> Coverage;  // Width × Rows, 0..255
};

// FreeType's bitmap as coverage bytes: monochrome bits become 0 or 255, fewer grey
// levels are stretched to 0..255.
void copy_coverage(const FT_Bitmap& bitmap, Glyph& glyph)
{
    glyph.Width = static_cast<int>(bitmap.width);
    glyph.Rows = static_cast<int>(bitmap.rows);
    glyph.Coverage.assign(static_cast<std::size_t>(glyph.Width) * static_cast<std::size_t>(glyph.Rows), 0);
    int pitch = std::abs(bitmap.pitch);
    int levels = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY ? std::max(bitmap.num_grays - 1, 1) : 255;
    for (int y = 0; y < glyph.Rows; ++y) {
        int sourceRow = bitmap.pitch < 0 ? glyph.Rows - 1 - y : y;
        const unsigned char* in = bitmap.buffer + static_cast<std::ptrdiff_t>(sourceRow) * pitch;
        std::uint8_t* out = glyph.Coverage.data() + static_cast<std::ptrdiff_t>(y) * glyph.Width;
        for (int x = 0; x < glyph.Width; ++x) {
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                out[x] = ((in[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0;
            else
                out[x] = static_cast<std::uint8_t>(std::min(in[x] * 255 / levels, 255));
        }
    }
}

class FreeTypeFont final : public Font {
public:
    explicit FreeTypeFont(const FontSpec& request) : smooth_(request.Smooth)
    {
        int requested =
            request.Height == 0 ? kDefaultHeight : std::clamp(request.Height, -kLargestHeight, kLargestHeight);
        height_ = std::abs(requested);  // the cell of a font that draws nothing
        ascent_ = height_ * 4 / 5;
        FontFile file = find_font_file(request);
        library_ = shared_library();
        if (!library_ || file.Path.empty()) return;
        if (FT_New_Face(library_.get(), file.Path.c_str(), 0, &face_) != 0) {
            face_ = nullptr;
            return;
        }
        bold_ = file.SyntheticBold;
        italic_ = file.SyntheticItalic;
        set_size(requested);
    }

    ~FreeTypeFont() override
    {
        if (face_) FT_Done_Face(face_);
    }

    FreeTypeFont(const FreeTypeFont&) = delete;
    FreeTypeFont& operator=(const FreeTypeFont&) = delete;

    int ascent() const override { return ascent_; }
    int height() const override { return height_; }

    int text_width(std::string_view utf8) const override
    {
        int width = 0;
        for (std::size_t pos = 0; pos < utf8.size();) width += glyph(next_code_point(utf8, pos)).Advance;
        return width;
    }

    void draw(Canvas& canvas, int x, int y, std::string_view utf8, Pixel colour) const override
    {
        int baseline = y + ascent_;
        for (std::size_t pos = 0; pos < utf8.size();) {
            const Glyph& g = glyph(next_code_point(utf8, pos));
            if (!g.Coverage.empty())
                canvas.blend(g.Coverage.data(), g.Width, g.Rows, g.Width, x + g.Left, baseline - g.Top, colour);
            x += g.Advance;
        }
    }

private:
    // Negative heights are the em size in pixels, positive ones the cell height; the cell
    // follows the font's Windows ascent and descent, as the editor's layout expects.
    void set_size(int requested)
    {
        double units = face_->units_per_EM > 0 ? face_->units_per_EM : 2048;
        double above = face_->ascender;
        double below = -face_->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
            os2 && os2->usWinAscent + os2->usWinDescent > 0) {
            above = os2->usWinAscent;
            below = os2->usWinDescent;
        }
        double em = requested < 0 ? -requested : requested * units / (above + below);
        FT_F26Dot6 size = std::lround(em * 64);
        FT_Set_Char_Size(face_, 0, std::max<FT_F26Dot6>(size, 64), 72, 72);
        em = static_cast<double>(std::max<FT_F26Dot6>(size, 64)) / 64;
        ascent_ = static_cast<int>(std::lround(above * em / units));
        height_ = requested > 0 ? requested : static_cast<int>(std::lround((above + below) * em / units));
    }

    const Glyph& glyph(char32_t code) const
    {
        auto [it, inserted] = cache_.try_emplace(code);
        if (inserted) render(code, it->second);
        return it->second;
    }

    // Fixed load flags and no fontconfig rendering settings, so a text looks the same on
    // every machine with the same font files.
    void render(char32_t code, Glyph& out) const
    {
        if (!face_) return;
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (smooth_ ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO);
        if (FT_Load_Glyph(face_, FT_Get_Char_Index(face_, code), flags) != 0) return;
        FT_GlyphSlot slot = face_->glyph;
        if (italic_) FT_GlyphSlot_Oblique(slot);
        if (bold_) FT_GlyphSlot_Embolden(slot);
        out.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (FT_Render_Glyph(slot, smooth_ ? FT_RENDER_MODE_LIGHT : FT_RENDER_MODE_MONO) != 0) return;
        out.Left = slot->bitmap_left;
        out.Top = slot->bitmap_top;
        if (slot->bitmap.pixel_mode == FT_PIXEL_MODE_MONO || slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            copy_coverage(slot->bitmap, out);
            return;
        }
        FT_Bitmap converted;
        FT_Bitmap_Init(&converted);
        if (FT_Bitmap_Convert(library_.get(), &slot->bitmap, &converted, 1) == 0) copy_coverage(converted, out);
        FT_Bitmap_Done(library_.get(), &converted);
    }

    std::shared_ptr<FT_LibraryRec_> library_;
    FT_Face face_ = nullptr;
    bool smooth_ = true;
    bool bold_ = false;
    bool italic_ = false;
    int ascent_ = 0;
    int height_ = 0;
    mutable std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace

std::unique_ptr<Font> Font::open(const FontSpec& request) { return std::make_unique<FreeTypeFont>(request); }

}  // namespace tk::ui
