#pragma once

#include <functional>

#include "editor/window/editor_panel.h"

// The part panel's input, by region; each press handler returns true when the press was
// its own. [user-interface thread]
namespace tk::editor {

struct EditorState;

// Runs `change` while the audio path stays out of its block; tells the user and changes
// nothing when it did not leave in time.
bool with_engine_held(EditorWindow& editor, const std::function<void()>& change);
void select_part(EditorWindow& editor, int part);
void show_drag_cursor(EditorWindow& editor, bool dragging);
void rebuild_zone_strip(EditorState& state);

bool press_part_list(EditorWindow& editor, const Pointer& p);
bool right_press_part_list(EditorWindow& editor, const Pointer& p);
void drag_part_list(EditorWindow& editor, const Pointer& p);
bool press_step_buttons(EditorWindow& editor, const Pointer& p);
bool step_current_preset(EditorWindow& editor, int step);

bool press_parameter_page(EditorWindow& editor, const Pointer& p);
bool right_press_parameter_page(EditorWindow& editor, const Pointer& p);
void drag_parameter_knob(EditorWindow& editor, const Pointer& p);
void release_parameter_knob(EditorWindow& editor);

// The key (1..127) under (x, y) of the editor, 0 for none: where a dragged sample lands.
int key_under(const EditorState& state, int x, int y);
bool press_keyboard(EditorWindow& editor, const Pointer& p);
bool right_press_keyboard(EditorWindow& editor, const Pointer& p);
void drag_keyboard(EditorWindow& editor, const Pointer& p);
void release_keyboard(EditorWindow& editor);

}  // namespace tk::editor
