#pragma once

#include "editor/window/editor_state.h"
#include "platform/ui/canvas.h"

namespace tk::editor {

// Draws `what` of the editor into `canvas` (as large as the editor).
void draw_editor(const EditorState& state, ui::Canvas& canvas, Redraw what);
// The header's voice and memory counters, or the progress bar while a loader runs.
void draw_counters(const EditorState& state, ui::Canvas& canvas);
// The 16 activity lamps of the part list.
void draw_activity_lamps(const EditorState& state, ui::Canvas& canvas);

// "%i.%i MB" (tenths truncated), or "%i B" in memory display mode.
std::string memory_text(long long bytes, bool inBytes);
// The progress bar's filled width for 0..1000.
int progress_width(int permille);

}  // namespace tk::editor
