/*
 * Checks font look-up and text drawing on a Canvas: requested faces map to installed families and
 * files, negative heights size the em and positive ones the cell, widths add up, absurd heights
 * stay bounded, drawing stays inside the text cell and the clip, and a golden image pins the
 * overall look. The helpers draw black text on white with a 4-pixel margin and find the inked
 * rows, which tests compare with the font's metrics.
 */
#include "platform/ui/font.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/ui/font_lookup.h"
#include "support/golden_image.h"

namespace tk::ui {
namespace {

constexpr Pixel kWhite = rgb(255, 255, 255);
constexpr Pixel kBlack = rgb(0, 0, 0);

// The rows of `canvas` that differ from `background`, as [first, last + 1).
std::pair<int, int> inked_rows(const Canvas& canvas, Pixel background)
{
    // first starts past the last row and end at 0, so a canvas with no ink returns {height, 0};
    // callers test second != 0 for any ink.
    int first = canvas.height(), end = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (canvas.image().at(x, y) != background) {
                first = std::min(first, y);
                end = y + 1;
            }
    return {first, end};
}

Canvas text_on_white(const Font& font, std::string_view text, int x = 4, int y = 4)
{
    // Width and height plus 8 leave a 4-pixel margin around text drawn at the default (4,4), which
    // the tests' cells assume.
    Canvas canvas(font.text_width(text) + 8, font.height() + 8);
    canvas.fill(canvas.image().bounds(), kWhite);
    font.draw(canvas, x, y, text, kBlack);
    return canvas;
}

TEST(FontLookupTest, EditorFacesMapToFixedInstalledFamilies)
{
    struct Case {
        FontSpec Request;
        const char* Family;
        const char* File;
    };
    const Case cases[] = {
        {{"Tahoma", -11, true}, "DejaVu Sans", "DejaVuSans-Bold.ttf"},
        {{"tahoma", -13, false}, "DejaVu Sans", "DejaVuSans.ttf"},
        {{"Verdana", -9, true}, "DejaVu Sans", "DejaVuSans-Bold.ttf"},
        {{"MS Sans Serif", -11, false}, "Liberation Sans", "LiberationSans-Regular.ttf"},
        {{"MS Sans Serif", -11, true}, "Liberation Sans", "LiberationSans-Bold.ttf"},
        {{"Liberation Sans", -11, false}, "Liberation Sans", "LiberationSans-Regular.ttf"},
        {{"No Such Face 7", -11, false}, "DejaVu Sans", "DejaVuSans.ttf"},
        {{"", -11, false}, "DejaVu Sans", "DejaVuSans.ttf"},
    };
    // Bold requests get a real Bold file, never a synthesised one, and unknown or empty faces fall
    // back to the family used for Tahoma.
    for (const Case& c : cases) {
        FontFile file = find_font_file(c.Request);
        EXPECT_EQ(file.Family, c.Family) << c.Request.Face;
        EXPECT_TRUE(file.Path.ends_with(std::string("/") + c.File)) << c.Request.Face << ": " << file.Path;
        EXPECT_FALSE(file.SyntheticBold) << c.Request.Face;
    }
}

// Negative heights are the em, so capitals are about 0.73 of it in DejaVu Sans (cap height
// 1493 of 2048 units) and the cell is larger; positive heights are the cell itself.
TEST(FontTest, HeightsFollowTheCharacterAndCellConventions)
{
    struct Case {
        int Height;
        int Cell;
        int CapitalRows;
    };
    // {-11,13,8} reads: an 11-pixel em gives a 13-row cell and capitals 8 rows tall, about 0.73 ×
    // 11; the positive heights 13, 26 and 47 ask for those cells directly and so draw the same
    // capitals.
    const Case cases[] = {{-11, 13, 8}, {-22, 26, 16}, {-40, 47, 29}, {13, 13, 8}, {26, 26, 16}, {47, 47, 29}};
    for (const Case& c : cases) {
        auto font = Font::open({"Tahoma", c.Height, false, false, false});  // monochrome: no grey fringe rows
        EXPECT_EQ(font->height(), c.Cell) << c.Height;
        EXPECT_GT(font->ascent(), font->height() / 2) << c.Height;
        EXPECT_LT(font->ascent(), font->height()) << c.Height;
        Canvas canvas = text_on_white(*font, "H");
        auto [first, end] = inked_rows(canvas, kWhite);
        EXPECT_EQ(end - first, c.CapitalRows) << c.Height;
        // Drawn at y 4, the baseline is at row 4 + ascent, so the last inked row of H must end
        // exactly there.
        EXPECT_EQ(end, 4 + font->ascent()) << c.Height << ": capitals sit on the baseline";
    }
}

TEST(FontTest, WidthsAddUpAndGrowWithTheText)
{
    auto font = Font::open({"Tahoma", -11, true});
    EXPECT_GT(font->text_width("O"), 0);
    EXPECT_EQ(font->text_width(""), 0);
    // Widths must be plain sums of their parts; any adjustment between neighbouring characters
    // fails these checks.
    EXPECT_EQ(font->text_width("OO"), 2 * font->text_width("O"));
    EXPECT_EQ(font->text_width("Voices: 12"), font->text_width("Voices:") + font->text_width(" 12"));
    EXPECT_GT(font->text_width("\xC3\x84"), 0) << "UTF-8 A with diaeresis is one glyph";
    EXPECT_EQ(font->text_width("\xC3\x84"), font->text_width("\xC4")) << "a stray Latin-1 byte stands for itself";
}

// Heights come from settings files, so absurd ones must still give a usable font.
TEST(FontTest, AbsurdHeightsAreBounded)
{
    // INT_MIN has no positive counterpart in int; every height must still give a cell of 1 to 500
    // rows and a nonzero width.
    for (int height : {std::numeric_limits<int>::min(), -100000, 100000, std::numeric_limits<int>::max()}) {
        auto font = Font::open({"Tahoma", height, true});
        EXPECT_GT(font->height(), 0) << height;
        EXPECT_LE(font->height(), 500) << height;
        EXPECT_GT(font->text_width("O"), 0) << height;
    }
    EXPECT_EQ(Font::open({"Tahoma", 0, true})->height(), Font::open({"Tahoma", -11, true})->height())
        << "0 is the default size";
}

class FontDrawTest : public testing::TestWithParam<bool> {};

// Every changed pixel lies inside the text's cell, there are changed pixels, and a
// monochrome font uses only the two colours while a smooth one mixes them.
TEST_P(FontDrawTest, BlackOnWhiteStaysInsideTheTextCell)
{
    const bool smooth = GetParam();
    for (const FontSpec& request :
         {FontSpec{"Tahoma", -11, true, false, smooth}, FontSpec{"MS Sans Serif", -11, false, false, smooth},
          FontSpec{"Verdana", -9, true, false, smooth}, FontSpec{"Tahoma", -17, true, false, smooth}}) {
        auto font = Font::open(request);
        const std::string text = "Ram: 3.4 MB (Qgjy)";
        Canvas canvas = text_on_white(*font, text);
        // The cell runs the text width from the drawing origin and one font height down; a
        // descender of Q, g, j or y below it fails the test.
        Rect cell{4, 4, font->text_width(text), font->height()};
        int inked = 0, mixed = 0;
        for (int y = 0; y < canvas.height(); ++y)
            for (int x = 0; x < canvas.width(); ++x) {
                Pixel p = canvas.image().at(x, y);
                if (p == kWhite) continue;
                ++inked;
                if (p != kBlack) ++mixed;
                EXPECT_TRUE(cell.contains(x, y)) << request.Face << " " << request.Height << " at " << x << "," << y;
            }
        // More than 40 inked pixels shows the text was really drawn, not kept inside the cell by
        // drawing nothing.
        EXPECT_GT(inked, 40) << request.Face;
        if (smooth)
            EXPECT_GT(mixed, 0) << request.Face;
        else
            EXPECT_EQ(mixed, 0) << request.Face;
    }
}

INSTANTIATE_TEST_SUITE_P(Rendering, FontDrawTest, testing::Bool(), [](const testing::TestParamInfo<bool>& param) {
    return std::string(param.param ? "Smooth" : "Monochrome");
});

TEST(FontTest, DrawingClipsToTheCanvasClip)
{
    auto font = Font::open({"Tahoma", -17, true});
    Canvas canvas(120, 40);
    canvas.fill(canvas.image().bounds(), kWhite);
    // Only the first 20 columns may change; ASSERT stops at the first stray pixel instead of
    // reporting every one.
    canvas.set_clip({0, 0, 20, 40});
    font.get()->draw(canvas, -5, -3, "WWWWWWWW", kBlack);  // starts off the canvas, runs past the clip
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 20; x < canvas.width(); ++x) ASSERT_EQ(canvas.image().at(x, y), kWhite) << x << "," << y;
    EXPECT_NE(inked_rows(canvas, kWhite).second, 0);
}

// The editor's fonts, smooth and monochrome, dark on light and light on dark: any change
// in look-up, sizing, hinting or blending shows here.
TEST(FontTest, EditorFontsMatchTheGoldenImage)
{
    const FontSpec specs[] = {
        {"Tahoma", -11, true},
        {"Tahoma", -9, true},
        {"Tahoma", -17, true},
        {"Tahoma", -13, true},
        {"MS Sans Serif", -11},
        {"Verdana", -9, true},
        {"MS Sans Serif", -11, false, false, false},
    };
    // Zero height at first, because the rows needed are known only after opening each font: each
    // line takes its font height plus 2.
    Canvas canvas(640, 0);
    int rows = 0;
    for (const FontSpec& request : specs) rows += Font::open(request)->height() + 2;
    canvas.resize(640, rows);
    // Dark text on a light left half and light text on a dark right half check blending in both
    // directions.
    canvas.fill({0, 0, 320, rows}, rgb(240, 236, 228));
    canvas.fill({320, 0, 320, rows}, rgb(28, 32, 40));
    int y = 1;
    for (const FontSpec& request : specs) {
        auto font = Font::open(request);
        const char* text = "Voices: 12  Ram: 3.4 MB  \xC3\x84\xC3\xB6\xC3\xBC \xE2\x82\xAC";
        font->draw(canvas, 4, y, text, rgb(20, 20, 20));
        font->draw(canvas, 324, y, text, rgb(255, 192, 0));
        y += font->height() + 2;
    }
    EXPECT_TRUE(test::matches_golden(canvas.image(), "platform/ui", "editor_fonts"));
}

}  // namespace
}  // namespace tk::ui
