/*
 * Holds the Window Resize menu's sizes and the sizing rules shared by menu choices, screen fitting
 * and grip drags. Width and height are rounded down to the 6-pixel grid and never go below
 * kMinimumSize.
 */
#include "editor/window/editor_size.h"

#include <algorithm>

namespace tk::editor {

const SizeChoice kSizeChoices[11] = {
    {"Panoramic 1", {840, 524}},
    {"Panoramic 2", {1008, 629}},
    {"Panoramic 3", {1175, 734}},
    {"Panoramic 4", {1344, 839}},
    {"Panoramic 5", {1511, 944}},
    {"S", kMinimumSize},
    {"M", {800, 600}},
    {"L", {1024, 768}},
    {"XL", {1280, 1024}},
    {"XXL", {1600, 1200}},
    {"Default", kDefaultSize},
};

namespace {

// Rounds down to a multiple of 6 for positive values: 1600 gives 1596.
int grid_floor(int value) { return value / kSizeGrid * kSizeGrid; }

}  // namespace

EditorSize fit_to_screen(EditorSize wanted, const ui::Rect& screen)
{
    // On a 1920x1080 screen, a wanted 1600x1200 becomes 1596x996: 1600 fits and is snapped to the
    // grid, and the height is limited to 1000 and then snapped.
    int width = grid_floor(std::min(wanted.Width, screen.width - 40));
    int height = grid_floor(std::min(wanted.Height, screen.height - 80));
    return {std::max(width, kMinimumSize.Width), std::max(height, kMinimumSize.Height)};
}

bool on_resize_grip(EditorSize size, bool statusBarShown, int x, int y)
{
    int corner = statusBarShown ? 23 : 10;
    // The upper bounds keep the test inside the window.
    return x >= size.Width - corner && y >= size.Height - corner && x < size.Width && y < size.Height;
}

EditorSize dragged_size(EditorSize start, int startX, int startY, int x, int y)
{
    // The height keeps the status bar's 24 pixels out of the grid, as the layout does.
    int width = grid_floor(start.Width + x - startX);
    // Dragging from 900x540 by (10, 7) gives width 910, rounded to 906, and height 24 + the
    // rounded 523, that is 24 + 522 = 546.
    int height = 24 + grid_floor(start.Height - 24 + y - startY);
    return {std::max(width, kMinimumSize.Width), std::max(height, kMinimumSize.Height)};
}

}  // namespace tk::editor
