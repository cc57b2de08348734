/*
 * Checks the editor window's pure size and layout functions against fixed numbers: fit_to_screen
 * turns a wanted size into one that suits a screen, on_resize_grip and dragged_size handle the
 * resize corner, and compute_layout places every rectangle of the editor. Each expected size shown
 * here, fitted or dragged, is a multiple of 6. The layout tests pin exact rectangles at the
 * default size and check shared edges at several sizes, because drawing and hit tests read the
 * same EditorLayout.
 */
#include <gtest/gtest.h>

#include "editor/window/editor_layout.h"
#include "editor/window/editor_size.h"
#include "support/test_names.h"

namespace tk::editor {
namespace {

// One table row: the size asked for, the screen rectangle it must fit, and the size fit_to_screen
// must return; name becomes the generated test name.
struct FitCase {
    const char* name;
    EditorSize wanted;
    ui::Rect screen;
    EditorSize expected;
};

// The rows show the limits acting: 1600x1200 on a 1280x1024 screen shrinks to 1236x942, 1175x734
// rounds down to 1170x732, a width of 800 is raised to 822, and 822x390 is kept even on a 640x480
// screen.
const FitCase kFitCases[] = {
    {"XxlOnSxgaIsLimitedAndRounded", {1600, 1200}, {0, 0, 1280, 1024}, {1236, 942}},
    {"SmallStaysMinimumOnATinyScreen", {822, 390}, {0, 0, 640, 480}, {822, 390}},
    {"DefaultOnFullHdIsKept", {900, 540}, {0, 0, 1920, 1080}, {900, 540}},
    {"PanoramicThreeRoundsDownToTheGrid", {1175, 734}, {0, 0, 1920, 1080}, {1170, 732}},
    {"MediumIsRaisedToTheMinimumWidth", {800, 600}, {0, 0, 1920, 1080}, {822, 600}},
};

class FitToScreenTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitToScreenTest, GivesTheSize)
{
    EXPECT_EQ(fit_to_screen(GetParam().wanted, GetParam().screen), GetParam().expected);
}

// The lambda turns each row's name into the suffix of its test name through test::test_name.
INSTANTIATE_TEST_SUITE_P(Sizes, FitToScreenTest, testing::ValuesIn(kFitCases),
                         [](const auto& param) { return test::test_name(param.param.name); });

TEST(ResizeGripTest, CornerIsLargerWithTheStatusBar)
{
    EditorSize size{900, 540};
    // With the status bar the grip still answers 23 pixels in from both edges, but not 24 pixels
    // in from the right.
    EXPECT_TRUE(on_resize_grip(size, true, 900 - 23, 540 - 23));
    EXPECT_FALSE(on_resize_grip(size, true, 900 - 24, 539));
    // Without the status bar the same point 23 pixels in is outside, while (899, 530) near the
    // corner is still inside.
    EXPECT_FALSE(on_resize_grip(size, false, 900 - 23, 540 - 23));
    EXPECT_TRUE(on_resize_grip(size, false, 899, 530));
}

TEST(ResizeGripTest, DragMovesInGridStepsAndStopsAtTheMinimum)
{
    EditorSize start{900, 540};
    // The pointer moves from (890, 530); a move of (+5, +5) gives no step, so the size stays put.
    EXPECT_EQ(dragged_size(start, 890, 530, 895, 535), (EditorSize{900, 540}));
    // A move of (+11, +13) gives +6 and +12: moves are taken in steps of 6, rounded down.
    EXPECT_EQ(dragged_size(start, 890, 530, 901, 543), (EditorSize{906, 552}));
    // Negative moves round down too: -7 becomes -12 and -1 becomes -6, giving 888x534.
    EXPECT_EQ(dragged_size(start, 890, 530, 890 - 7, 530 - 1), (EditorSize{888, 534}));
    // Dragging to the window origin would give a negative size; the result stops at kMinimumSize.
    EXPECT_EQ(dragged_size(start, 890, 530, 0, 0), kMinimumSize);
}

TEST(EditorLayoutTest, DefaultSizeShowsKeyboardWithZonesAboveTheStatusBar)
{
    // At 900x540 the status bar takes the bottom 24 rows (516 to 540); the keyboard runs from 403
    // to 493, its scroll bar from 494 to 514, and the 17-pixel zone strip ends exactly where the
    // keyboard starts.
    EditorLayout layout = compute_layout(kDefaultSize, {.LargeBrowser = false}, 13, 13);
    EXPECT_EQ(layout.StatusBar, (ui::Rect{0, 516, 900, 24}));
    ASSERT_TRUE(layout.KeyboardShown);
    EXPECT_EQ(layout.Keyboard, (ui::Rect{7, 403, 885, 90}));
    EXPECT_EQ(layout.ZoneStrip, (ui::Rect{7, 386, 885, 17}));
    EXPECT_EQ(layout.KeyboardScroll, (ui::Rect{6, 494, 887, 20}));
    EXPECT_EQ(layout.Browser.x, 550);
    // The browser's right edge is 550 + 346 = 896, four pixels in from the 900-pixel width.
    EXPECT_EQ(layout.Browser.width, 346);
    EXPECT_LT(layout.Browser.bottom(), layout.ZoneStrip.y);
    EXPECT_EQ(layout.Logo.x, 368);
    EXPECT_EQ(layout.BrowserRowHeight, 14);
    EXPECT_EQ(layout.ProgressBar, (ui::Rect{765, 27, 119, 12}));
}

TEST(EditorLayoutTest, KeyboardHidesWhenItWouldReachIntoThePanels)
{
    // kMinimumSize is too short for the keyboard with default options.
    EXPECT_FALSE(compute_layout(kMinimumSize, {}, 13, 13).KeyboardShown);
    // 18 pixels of zone strip decide it at this height.
    EditorSize size{900, 507};
    EXPECT_FALSE(compute_layout(size, {.KeyboardZones = true}, 13, 13).KeyboardShown);
    // At height 507 the zone strip alone decides it: with zones the keyboard is hidden, without
    // them it is shown.
    EXPECT_TRUE(compute_layout(size, {.KeyboardZones = false}, 13, 13).KeyboardShown);
}

TEST(EditorLayoutTest, LargeBrowserRunsToTheStatusBarAndNarrowsTheKeyboard)
{
    // The last two arguments change the browser row height: 16 here against 14 with 13 and 13 in
    // the default-size test.
    EditorLayout layout = compute_layout({1600, 900}, {.LargeBrowser = true}, 11, 15);
    EXPECT_EQ(layout.Keyboard.x, 7);
    EXPECT_EQ(layout.Keyboard.width, 537);
    EXPECT_EQ(layout.Browser.bottom(), layout.StatusBar.y - 4);
    EXPECT_EQ(layout.BrowserRowHeight, 16);
}

TEST(EditorLayoutTest, WideEditorCentresTheWholeKeyboard)
{
    EditorLayout layout = compute_layout({1600, 900}, {.LargeBrowser = false, .StatusBar = false}, 13, 13);
    // The keyboard is centred: (1600 - 1275) / 2 = 162.5, placed at 162.
    EXPECT_EQ(layout.Keyboard, (ui::Rect{162, 787, 1275, 90}));
    EXPECT_TRUE(layout.StatusBar.empty());
}

// Drawing and presses read the same rectangles, so they must hold together: the header
// buttons meet without a gap or overlap, the counters stay in their corner at any width,
// the step buttons sit in their row.
TEST(EditorLayoutTest, ButtonsAndCountersLieWhereTheyAreDrawn)
{
    // Minimum, default and a large size, so the shared-edge rules hold across widths.
    for (EditorSize size : {kMinimumSize, kDefaultSize, EditorSize{1600, 1200}}) {
        EditorLayout layout = compute_layout(size, {}, 11, 15);
        EXPECT_EQ(layout.MultiButton.right(), layout.SetupButton.x);
        EXPECT_EQ(layout.MultiButton.y, layout.SetupButton.y);
        EXPECT_EQ(layout.Counters.right(), size.Width);
        for (const ui::Rect& r : {layout.VoiceCounter, layout.QualityButton, layout.MemoryCounter, layout.ProgressBar})
            EXPECT_EQ(r.intersected(layout.Counters), r) << size.Width;
        EXPECT_TRUE(layout.VoiceCounter.intersected(layout.MemoryCounter).empty());
        for (std::size_t b = 0; b < layout.StepButton.size(); ++b) {
            EXPECT_EQ(layout.StepButton[b].intersected(layout.StepButtons), layout.StepButton[b]) << b;
            if (b > 0) {
                // Each step button must start strictly right of the one before, so neighbouring
                // buttons never touch or overlap.
                EXPECT_GT(layout.StepButton[b].x, layout.StepButton[b - 1].right()) << b;
            }
        }
    }
}

}  // namespace
}  // namespace tk::editor
