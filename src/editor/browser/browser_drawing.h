#pragma once

#include <string>

#include "platform/ui/canvas.h"

namespace tk::editor {

struct EditorState;
struct BrowserItem;

// Where the browser's list, scroll bar and buttons lie for the current layout.
struct BrowserGeometry {
    ui::Rect Frame;  // the framed list with its header
    ui::Rect List;   // the rows, sizes included
    int RowHeight = 1;
    int Rows = 1;  // visible rows
    ui::Rect ScrollUp;
    ui::Rect ScrollDown;
    ui::Rect Track;  // between the arrows
    ui::Rect Thumb;
    ui::Rect FilterButton;
    ui::Rect DriveButton;
    ui::Rect LargeButton;
    ui::Rect Buttons[4];  // previous, next, load, root folder
};

BrowserGeometry browser_geometry(const EditorState& state);
// The row under (x, y), -1 for none (past the last line, or in the sizes and scroll bar).
int browser_row_at(const EditorState& state, int x, int y);

// The browser's frame, header, item list, scroll bar and buttons.
void draw_browser(const EditorState& state, ui::Canvas& canvas);

}  // namespace tk::editor
