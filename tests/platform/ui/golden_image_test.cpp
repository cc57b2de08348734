/*
 * Checks the PNG round trip and the golden-image comparison: a match, then a one-pixel change that
 * must fail with a message naming the first differing pixel, the count and where the actual image
 * was written. Pixels vary by position so any shift shows.
 */
#include "support/golden_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/png_image.h"

namespace tk::test {
namespace {

ui::Image pattern()
{
    ui::Image image(5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) image.at(x, y) = ui::rgb(x * 50, y * 100, 255 - x * 7 - y);
    return image;
}

TEST(PngImageTest, WrittenImageReadsBackUnchanged)
{
    auto path = std::filesystem::temp_directory_path() / "tk_png_image_test" / "pattern.png";
    ASSERT_TRUE(write_png(path, pattern()));
    EXPECT_EQ(read_png(path), pattern());
    std::string error;
    EXPECT_EQ(read_png(path.parent_path() / "missing.png", &error).width(), 0);
    EXPECT_FALSE(error.empty());
    std::filesystem::remove_all(path.parent_path());
}

TEST(GoldenImageTest, MismatchNamesTheFirstDifferenceAndWritesTheActualImage)
{
    ui::Image changed = pattern();
    // The unchanged image must match first; under TK_UPDATE_GOLDEN the mismatch check is skipped,
    // since golden images are then being rewritten.
    ASSERT_TRUE(matches_golden(changed, "platform/ui", "png_pattern"));
    if (std::getenv("TK_UPDATE_GOLDEN"))
        GTEST_SKIP() << "the mismatch cannot be checked while golden images are rewritten";
    changed.at(3, 2) = ui::rgb(1, 2, 3);
    testing::AssertionResult result = matches_golden(changed, "platform/ui", "png_pattern");
    ASSERT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(message.find("(3, 2)"), std::string::npos) << message;
    EXPECT_NE(message.find("1 pixels differ"), std::string::npos) << message;
    auto actual = actual_image_path("platform/ui", "png_pattern");
    EXPECT_NE(message.find(actual.string()), std::string::npos) << message;
    EXPECT_EQ(read_png(actual), changed);
    EXPECT_FALSE(matches_golden(ui::Image(4, 3), "platform/ui", "png_pattern")) << "a different size never matches";
}

}  // namespace
}  // namespace tk::test
