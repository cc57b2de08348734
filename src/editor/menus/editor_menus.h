#pragma once

#include "editor/menus/menu_model.h"

namespace tk::editor {

class EditorWindow;
struct EditorState;

// `id` prepared for the state: choices and toggles checked, texts and disabled items as
// the state has them. `part` is the part a part-list menu was opened on.
Menu prepared_menu(const EditorState& state, MenuId id, int part);

// [user-interface thread] Shows the prepared menu with its corner at (x, y) of the editor
// and returns the chosen command, None when dismissed.
CommandId show_menu(EditorWindow& editor, MenuId id, int x, int y, int part = -1);

// [user-interface thread] Shows the menu and carries out the chosen command.
void open_menu(EditorWindow& editor, MenuId id, int x, int y, int part = -1);

// [user-interface thread] The one handler of every menu command: carries it out, writes
// the settings file when a stored setting changed, and repaints. `part` is the part a
// part-list menu was opened on (-1: the current part).
void run_command(EditorWindow& editor, CommandId command, int part = -1);

}  // namespace tk::editor
