#pragma once

#include <array>
#include <string>

#include "editor/browser/browser_items.h"

namespace tk {
struct EditorSettings;
}

namespace tk::editor {

// A browser view a part remembers: where its instrument was loaded from.
struct BrowserMemory {
    bool Stored = false;
    std::string Root;
    BrowserItems Items;
    int FirstVisible = 0;
    int Cursor = -1;
    int HScroll = 0;
};

// A press on a row that may become a drag onto a part row or a key.
struct BrowserDrag {
    bool Armed = false;
    bool Dragging = false;
    int X = 0;
    int Y = 0;
};

// The browser's tree and view; the root folder is in the settings. [user-interface thread]
struct BrowserView {
    BrowserItems Items;
    int Cursor = -1;  // -1: none
    int FirstVisible = 0;
    int VisibleRows = 1;
    int HScroll = 0;
    BrowserDrag Drag;
    std::array<BrowserMemory, 16> Memory;

    int line_count() const { return static_cast<int>(Items.size()); }
};

// What a key asks of the browser's owner.
enum class BrowserKeyResult { Unused, Moved, Load, FocusToParts };

BrowserFilter browser_filter(const EditorSettings& settings);

// The root scanned afresh; the cursor goes.
void rescan_root(BrowserView& view, const EditorSettings& settings);
// A root change: the folder ends with a separator, the tree is rescanned.
void set_root(BrowserView& view, EditorSettings& settings, const std::string& folder);

// The cursor to `line`; when it leaves the visible rows the view moves by half a page,
// then as far as needed.
void move_cursor(BrowserView& view, int line);
// The first visible line moves by `lines`, within the list.
void scroll_by(BrowserView& view, int lines);
BrowserKeyResult browser_key(BrowserView& view, int virtualKey, const EditorSettings& settings);

// Lines one wheel notch scrolls for the mouse wheel speed setting.
int wheel_lines(int speed, int visibleRows);

// The folder the browser opens at: the root chosen, else the folder of the last
// instrument loaded through the load dialog, else the user's home.
std::string start_root(const EditorSettings& settings);

// The cursor to the next line after it (wrapping) whose name starts with `letter`, in
// either case; false when none does.
bool find_by_letter(BrowserView& view, char letter);

void store_memory(BrowserView& view, int part, const std::string& root);
// The part's stored view comes back, root included; false when it has none.
bool restore_memory(BrowserView& view, int part, EditorSettings& settings);

// The status bar's text for the cursor line.
std::string browser_status_text(const BrowserView& view, const std::string& root);

}  // namespace tk::editor
