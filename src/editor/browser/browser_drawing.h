#pragma once

#include "platform/ui/canvas.h"

namespace tk::editor {

struct EditorState;

// The browser's frame, header and buttons; the item list comes with the browser.
void draw_browser(const EditorState& state, ui::Canvas& canvas);

}  // namespace tk::editor
