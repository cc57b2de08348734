/*
 * Checks the embedded skin. Every bitmap listed in kSkinBitmaps must decode at its listed size,
 * and cut or altered data must throw runtime_error. An adjustment must recolour both bitmaps and
 * named colours, and an all-zero adjustment must bring back the drawn images.
 */
#include "editor/skin/skin.h"

#include <gtest/gtest.h>

#include <vector>

#include "editor/skin/skin_table.h"

namespace tk::editor {
namespace {

TEST(SkinTest, EmbeddedSkinHoldsEveryBitmapAtItsListedSize)
{
    const Skin& skin = Skin::shared();
    for (const SkinBitmapSize& size : kSkinBitmaps) {
        const ui::Image& image = skin.bitmap(size.Id);
        EXPECT_EQ(image.width(), size.Width) << size.Id;
        EXPECT_EQ(image.height(), size.Height) << size.Id;
    }
    EXPECT_EQ(skin.bitmap(1193).width(), 195);
    // An id not in the skin throws out_of_range.
    EXPECT_THROW(skin.bitmap(120), std::out_of_range);
}

TEST(SkinTest, DamagedDataIsRefused)
{
    std::span<const unsigned char> good = embedded_skin_data();
    std::vector<unsigned char> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    EXPECT_THROW(Skin{cut}, std::runtime_error);
    std::vector<unsigned char> wrongSize(good.begin(), good.end());
    // Flipping one bit of the stored width makes it disagree with the listed size.
    wrongSize[8 + 4 + 4] ^= 1;  // the first bitmap's width
    EXPECT_THROW(Skin{wrongSize}, std::runtime_error);
}

TEST(SkinTest, AdjustmentRecoloursAndAllZeroRestoresTheDrawnSkin)
{
    // A local skin is used, so the adjustment does not reach the shared one.
    Skin skin(embedded_skin_data());
    ui::Image drawn = skin.bitmap(102);
    ui::Pixel text = skin.colour(SkinColour::Text);
    skin.adjust({-169, -204, 28, -8});
    EXPECT_NE(skin.bitmap(102), drawn);
    EXPECT_EQ(skin.colour(SkinColour::Text), recolour(text, {-169, -204, 28, -8}));
    // White is not recoloured.
    EXPECT_EQ(skin.colour(SkinColour::White), ui::rgb(255, 255, 255));
    skin.adjust({});
    EXPECT_EQ(skin.bitmap(102), drawn);
    EXPECT_EQ(skin.colour(SkinColour::Text), text);
}

}  // namespace
}  // namespace tk::editor
