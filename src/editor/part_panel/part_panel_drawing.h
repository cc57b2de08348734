#pragma once

#include "platform/ui/canvas.h"

namespace tk::editor {

struct EditorState;

// The part list with its step buttons, the parameter column, and the on-screen keyboard
// with its zone strip and scroll bar.
void draw_part_panel(const EditorState& state, ui::Canvas& canvas);
void draw_parameter_page(const EditorState& state, ui::Canvas& canvas);
void draw_keyboard(const EditorState& state, ui::Canvas& canvas);

}  // namespace tk::editor
