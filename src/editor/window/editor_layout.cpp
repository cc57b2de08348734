/*
 * Works out every panel's rectangle for one editor size and set of view options. The header and
 * counters are placed against the top and the right edge, the part panel, step buttons and
 * parameter column at fixed places, then the status bar and keyboard are stacked up from the
 * bottom. The browser fills the remaining width from x 550 and ends above whatever the keyboard
 * placement left below it.
 */
#include "editor/window/editor_layout.h"

#include <algorithm>

#include "editor/part_panel/keyboard_geometry.h"

namespace tk::editor {

namespace {

constexpr int kBrowserLeft = 550;
constexpr int kPanelTop = 50;
constexpr int kZoneStripHeight = 17;
constexpr int kScrollBarHeight = 20;
constexpr int kKeyboardAreaHeight = 113;  // keys, scroll bar and their margins
constexpr int kLowestKeyboardTop = 364;   // a keyboard reaching higher is hidden
constexpr int kLargeBrowserKeyboardWidth = 537;

void place_header(EditorLayout& layout)
{
    int w = layout.Size.Width;
    layout.Header = {0, 0, w, kPanelTop};
    // Centred in the space beside the fixed parts and snapped to the size grid; at a width of 900,
    // (900-242-95)/2 + 89 = 370 rounds down to 366, giving x 368.
    int logoX = ((w - kLogoWidth - 95) / 2 + 89) / kSizeGrid * kSizeGrid + 2;
    layout.Logo = {logoX, 8, kLogoWidth, kLogoHeight};
    // Where the two buttons' pictures overlap, MULTI has the press.
    layout.MultiButton = {14, 7, 94, 35};
    layout.SetupButton = {108, 7, 87, 35};
    layout.Counters = {w - 150, 0, 150, 51};
    layout.VoiceCounter = {w - 136, 7, 95, 14};
    layout.QualityButton = {w - 36, 7, 22, 14};
    layout.MemoryCounter = {w - 136, 26, 120, 13};
    layout.ProgressBar = {w - 135, 27, 119, 12};
}

void place_keyboard(EditorLayout& layout, const LayoutOptions& options, int bottom)
{
    int w = layout.Size.Width;
    // With the default 540 height and the status bar on, bottom is 516 and top 403; the zone strip
    // takes 18 more, and 385 >= 364 keeps the keyboard shown. At the 390 minimum height, top is
    // 253 and it is hidden.
    int top = bottom - kKeyboardAreaHeight;
    int zones = options.KeyboardZones ? kZoneStripHeight + 1 : 0;
    layout.KeyboardShown = options.Keyboard && top - zones >= kLowestKeyboardTop;
    if (!layout.KeyboardShown) return;
    int x = 7;
    int width = std::min(w - 15, kStripWidth);
    // The large browser uses a fixed 537-pixel keyboard, whose right end (7 + 537 = 544) stays
    // left of the browser at x 550.
    if (options.LargeBrowser)
        width = kLargeBrowserKeyboardWidth;
    else if (w >= 1290)
        x = (w - kStripWidth) / 2;
    layout.Keyboard = {x, top, width, kKeyboardHeight};
    layout.KeyboardScroll = {x - 1, top + kKeyboardHeight + 1, width + 2, kScrollBarHeight};
    if (options.KeyboardZones) layout.ZoneStrip = {x, top - kZoneStripHeight, width, kZoneStripHeight};
}

}  // namespace

EditorLayout compute_layout(EditorSize size, const LayoutOptions& options, int folderTextHeight, int fileTextHeight)
{
    EditorLayout layout;
    layout.Size = size;
    place_header(layout);
    // The part panel is placed at the 374x290 size of bitmap 103.
    layout.PartPanel = {5, kPanelTop, 374, 290};
    layout.StepButtons = {12, 341, 360, 20};
    int stepX[] = {12, 78, 246, 312};
    for (std::size_t b = 0; b < layout.StepButton.size(); ++b) layout.StepButton[b] = {stepX[b], 341, 60, 20};
    layout.Parameters = {385, kPanelTop, 160, 312};

    layout.StatusBarShown = options.StatusBar;
    int bottom = size.Height;
    if (layout.StatusBarShown) {
        // The status bar is taken off the bottom first so that the keyboard is placed above it.
        bottom -= kStatusBarHeight;
        layout.StatusBar = {0, bottom, size.Width, kStatusBarHeight};
    }
    place_keyboard(layout, options, bottom);

    layout.BrowserRowHeight = std::max(folderTextHeight, fileTextHeight) + 1;
    // At a width of 900: 350 rounds down to 348 on the 6-pixel grid, minus 2 gives 346.
    int browserWidth = (size.Width - kBrowserLeft) / kSizeGrid * kSizeGrid - 2;
    int browserBottom = bottom - 4;
    // A small browser must end 6 pixels above the zone strip, or above the keyboard without one; a
    // large browser runs down beside the keyboard.
    if (layout.KeyboardShown && !options.LargeBrowser)
        browserBottom = (layout.ZoneStrip.empty() ? layout.Keyboard.y : layout.ZoneStrip.y) - 6;
    layout.Browser = {kBrowserLeft, kPanelTop, browserWidth, browserBottom - kPanelTop};
    return layout;
}

}  // namespace tk::editor
