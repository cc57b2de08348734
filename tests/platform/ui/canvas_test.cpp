/*
 * Checks the software canvas: fills and blits cut to both the canvas and its clip rectangle,
 * source rectangles cut to their image, colour-keyed blits, tiling that joins across separate
 * areas, and coverage blending.
 */
#include "platform/ui/canvas.h"

#include <gtest/gtest.h>

namespace tk::ui {
namespace {

constexpr Pixel kRed = rgb(255, 0, 0);
constexpr Pixel kKey = rgb(255, 0, 255);

// A 4 × 3 image whose pixel values name their position: 0x00YYXX + 1.
Image numbered(int width, int height)
{
    // Example: (x 2, y 1) stores 0x0102 + 1 = 0x0103; the + 1 keeps every pixel nonzero, unlike an
    // untouched canvas pixel.
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = static_cast<Pixel>((y << 8) | x) + 1;
    return image;
}

TEST(CanvasTest, FillAndBlitClipToCanvasAndClipRectangle)
{
    Canvas canvas(8, 6);
    // The clip covers x 2 to 11 and rows 1 to 3; cut to the 8-wide canvas, only columns 2 to 7 of
    // those rows turn red.
    canvas.set_clip({2, 1, 10, 3});  // reaches past the right edge
    canvas.fill({-5, -5, 100, 100}, kRed);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(canvas.image().at(x, y), (x >= 2 && y >= 1 && y < 4) ? kRed : 0u) << x << "," << y;

    canvas.reset_clip();
    Image source = numbered(4, 3);
    // Source columns 1 to 3 land at x -1 to 1, so column 1 is dropped, canvas column 0 shows
    // source column 2, and canvas column 2 stays 0.
    canvas.blit(source, {1, 1, 3, 2}, -1, 4);  // one column off the left, one row off the bottom
    EXPECT_EQ(canvas.image().at(0, 4), source.at(2, 1));
    EXPECT_EQ(canvas.image().at(1, 4), source.at(3, 1));
    EXPECT_EQ(canvas.image().at(0, 5), source.at(2, 2));
    EXPECT_EQ(canvas.image().at(2, 4), 0u);
}

TEST(CanvasTest, SourceRectangleOutsideTheImageIsClippedToIt)
{
    Canvas canvas(4, 4);
    Image source = numbered(2, 2);
    // The destination shifts with the cut, so source (0,0) lands at (1,1).
    canvas.blit(source, {-1, -1, 4, 4}, 0, 0);
    EXPECT_EQ(canvas.image().at(0, 0), 0u);
    EXPECT_EQ(canvas.image().at(1, 1), source.at(0, 0));
    EXPECT_EQ(canvas.image().at(2, 2), source.at(1, 1));
    EXPECT_EQ(canvas.image().at(3, 3), 0u);
}

TEST(CanvasTest, KeyedBlitLeavesTheKeyColourOut)
{
    Canvas canvas(2, 1);
    canvas.fill(canvas.image().bounds(), kRed);
    Image source(2, 1);
    source.at(0, 0) = kKey;
    source.at(1, 0) = rgb(1, 2, 3);
    canvas.blit_keyed(source, source.bounds(), 0, 0, kKey);
    EXPECT_EQ(canvas.image().at(0, 0), kRed);
    EXPECT_EQ(canvas.image().at(1, 0), rgb(1, 2, 3));
}

TEST(CanvasTest, TilesJoinWithoutSeamAcrossSeparateAreas)
{
    Image pattern = numbered(3, 2);
    Canvas whole(7, 5);
    // Tiling is anchored at the canvas origin, not each area's corner: (4,3) gets pattern (4 mod
    // 3, 3 mod 2) = (1,1).
    whole.tile(pattern, pattern.bounds(), whole.image().bounds());
    Canvas pieces(7, 5);
    pieces.tile(pattern, pattern.bounds(), {0, 0, 4, 5});
    pieces.tile(pattern, pattern.bounds(), {4, 0, 3, 5});
    EXPECT_EQ(whole.image(), pieces.image());
    EXPECT_EQ(whole.image().at(4, 3), pattern.at(1, 1));
}

TEST(CanvasTest, BlendMixesByCoverage)
{
    Canvas canvas(3, 1);
    canvas.fill(canvas.image().bounds(), rgb(0, 0, 0));
    const std::uint8_t coverage[] = {0, 128, 255};
    canvas.blend(coverage, 3, 1, 3, 0, 0, rgb(255, 255, 255));
    EXPECT_EQ(canvas.image().at(0, 0), rgb(0, 0, 0));
    EXPECT_EQ(canvas.image().at(1, 0), rgb(128, 128, 128));
    EXPECT_EQ(canvas.image().at(2, 0), rgb(255, 255, 255));
}

}  // namespace
}  // namespace tk::ui
