#pragma once

#include <string_view>

#include "platform/ui/canvas.h"

namespace tk::editor {

struct EditorSize {
    int Width = 900;
    int Height = 540;
    bool operator==(const EditorSize&) const = default;
};

constexpr EditorSize kMinimumSize{822, 390};
constexpr EditorSize kDefaultSize{900, 540};
constexpr int kSizeGrid = 6;

// The "Window Resize" menu, in menu order.
struct SizeChoice {
    std::string_view Caption;
    EditorSize Size;
};
extern const SizeChoice kSizeChoices[11];

// A wanted size limited to the screen (40 and 80 pixels of room), rounded down to the
// grid and raised to the minimum.
EditorSize fit_to_screen(EditorSize wanted, const ui::Rect& screen);

// The resize grip: the bottom-right corner, 23 pixels with the status bar, 10 without.
bool on_resize_grip(EditorSize size, bool statusBarShown, int x, int y);

// The size while the grip is dragged from (startX, startY) to (x, y).
EditorSize dragged_size(EditorSize start, int startX, int startY, int x, int y);

}  // namespace tk::editor
