/*
 * Checks recolour on single pixels and on image areas, and the listing and storing of colour
 * schemes. The pixel cases run as a parameterised suite, with each test named after its case.
 * ColourSchemeTest gives every test a fresh temporary folder and a module path inside it. That way
 * colour_schemes sees only the .color files the test writes there.
 */
#include "editor/skin/colour_adjustment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_names.h"

namespace tk::editor {
namespace {

using ui::rgb;

// The adjustment is given as hue, saturation, luminance and lightness, the order colour_file_text
// writes them in. The name becomes the test's name.
struct RecolourCase {
    const char* name;
    ui::Pixel in;
    ColourAdjustment adjustment;
    ui::Pixel expected;
};

// Expected values worked out by hand from the formulas.
const RecolourCase kRecolourCases[] = {
    // Red in the highest byte sits at 240 degrees; +120 brings it to the lowest byte.
    {"HighByteTurnsIntoLowByte", rgb(255, 0, 0), {120, 0, 0, 0}, rgb(0, 0, 255)},
    // c2 = 200, c1 = 100, c0 = 50: H 220, S 0.6, L 0.4902; +30 gives c0 75, c1 50, c2 200.
    {"HueTurnOfAMixedColour", rgb(200, 100, 50), {30, 0, 0, 0}, rgb(200, 50, 75)},
    {"PureLowByteComesBackUnchanged", rgb(0, 0, 255), {0, 0, 0, 0}, rgb(0, 0, 255)},
    {"FullDesaturationGivesGreyOfTheLightness", rgb(255, 0, 0), {0, -255, 0, 0}, rgb(128, 128, 128)},
    {"LightnessShiftsGrey", rgb(128, 128, 128), {0, 0, 0, 10}, rgb(138, 138, 138)},
    {"LuminanceRaisesGrey", rgb(128, 128, 128), {0, 0, 51, 0}, rgb(179, 179, 179)},
    {"LightnessIsLimitedAbove", rgb(250, 250, 250), {0, 0, 0, 100}, rgb(255, 255, 255)},
    {"LightnessIsLimitedBelow", rgb(20, 40, 60), {0, 0, 0, -128}, rgb(0, 0, 0)},
};

class RecolourTest : public testing::TestWithParam<RecolourCase> {};

TEST_P(RecolourTest, MatchesTheHandComputedPixel)
{
    const RecolourCase& c = GetParam();
    EXPECT_EQ(recolour(c.in, c.adjustment), c.expected);
}

// test_name turns each case's name into the name gtest shows for that parameter.
INSTANTIATE_TEST_SUITE_P(Pixels, RecolourTest, testing::ValuesIn(kRecolourCases),
                         [](const auto& param) { return test::test_name(param.param.name); });

TEST(RecolourImageTest, AllZeroLeavesEveryPixelExactly)
{
    // Colours whose round trip through the formulas would drift by one.
    ui::Image image(3, 1);
    image.at(0, 0) = rgb(13, 77, 201);
    image.at(1, 0) = rgb(1, 2, 3);
    image.at(2, 0) = rgb(254, 100, 99);
    ui::Image before = image;
    recolour(image, {}, ColourAdjustment{});
    EXPECT_EQ(image, before);
}

TEST(RecolourImageTest, OnlyTheGivenAreasChange)
{
    // The area starts at x 1, is 2 wide and 1 high, so only (1, 0) and (2, 0) turn blue; pixels
    // beside it and the row below stay red.
    ui::Image image(4, 2, rgb(255, 0, 0));
    const ui::Rect areas[] = {{1, 0, 2, 1}};
    recolour(image, areas, {120, 0, 0, 0});
    EXPECT_EQ(image.at(0, 0), rgb(255, 0, 0));
    EXPECT_EQ(image.at(1, 0), rgb(0, 0, 255));
    EXPECT_EQ(image.at(2, 0), rgb(0, 0, 255));
    EXPECT_EQ(image.at(3, 0), rgb(255, 0, 0));
    EXPECT_EQ(image.at(1, 1), rgb(255, 0, 0));
}

class ColourSchemeTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = std::filesystem::path(testing::TempDir()) / "colour_schemes";
        // Clearing the folder first keeps files from earlier runs out of the listing.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        // The module file is never written; only its folder and name matter for the listing.
        module_ = (folder_ / "tonekeeper.so").string();
    }
    void write(const std::string& name, const std::string& text)
    {
        // Binary mode writes the text byte for byte, so the CRLF line ends stay as given.
        std::ofstream(folder_ / name, std::ios::binary) << text;
    }

    std::filesystem::path folder_;
    std::string module_;
};

TEST_F(ColourSchemeTest, BuiltInSchemesComeFirst)
{
    std::vector<ColourScheme> schemes = colour_schemes(module_);
    // With no files beside the module, only the five built-in schemes are listed.
    ASSERT_EQ(schemes.size(), 5u);
    EXPECT_EQ(schemes[1], (ColourScheme{"steel blue", {-169, -204, 28, -8}}));
    EXPECT_EQ(schemes[4], (ColourScheme{"olive", {-20, 98, 0, 0}}));
}

TEST_F(ColourSchemeTest, ColourFilesBesideTheModuleFollowAndTheLastOnesWinWhenFull)
{
    write("tonekeeper night.color", colour_file_text({-90, 12, -4, 7}));
    // This file lacks the module's name, so it is not listed.
    write("other.color", colour_file_text({1, 1, 1, 1}));  // another module's
    write("tonekeeper garbage.color", "\x01\x02 not a colour file");
    for (int i = 0; i < 15; ++i)
        write("tonekeeper z" + std::to_string(10 + i) + ".color", "color.Hue=" + std::to_string(i));

    std::vector<ColourScheme> schemes = colour_schemes(module_);
    // Five built-in schemes plus 15 slots make 20. The z files sort after night and garbage, so
    // z10 through z24 fill the slots, and z24 carries hue 14.
    ASSERT_EQ(schemes.size(), 20u);
    // 17 files for 15 slots: the two first in name order give way.
    EXPECT_EQ(schemes[5].Name, "tonekeeper z10");
    EXPECT_EQ(schemes[19].Name, "tonekeeper z24");
    EXPECT_EQ(schemes[19].Adjustment, (ColourAdjustment{14, 0, 0, 0}));
}

TEST_F(ColourSchemeTest, StoredFileReadsBackRounded)
{
    // Halves round away from zero: 12.5 is stored as 13 and −4.5 as −5, while −90.4 goes to −90.
    std::string text = colour_file_text({-90.4f, 12.5f, -4.5f, 7});
    EXPECT_EQ(text, "color.Hue=-90\r\ncolor.Saturation=13\r\ncolor.Luminance=-5\r\ncolor.Lightness=7\r\n");
    write("tonekeeper night.color", text);
    std::vector<ColourScheme> schemes = colour_schemes(module_);
    ASSERT_EQ(schemes.size(), 6u);
    EXPECT_EQ(schemes[5], (ColourScheme{"tonekeeper night", {-90, 13, -5, 7}}));
}

}  // namespace
}  // namespace tk::editor
