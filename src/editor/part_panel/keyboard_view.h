#pragma once

#include "editor/part_panel/keyboard_geometry.h"
#include "editor/part_panel/part_panel_state.h"
#include "editor/window/editor_layout.h"

namespace tk::editor {

inline KeyboardScroller keyboard_scroller(const EditorLayout& layout)
{
    return {layout.Keyboard.width, layout.KeyboardScroll.width};
}

// The scroll offset shown: centred until the user scrolls, and within the range of the
// keyboard's current width.
inline int keyboard_offset(const PartPanelState& view, const EditorLayout& layout)
{
    KeyboardScroller scroller = keyboard_scroller(layout);
    return view.ScrollOffset < 0 ? scroller.centred() : scroller.limited(view.ScrollOffset);
}

}  // namespace tk::editor
