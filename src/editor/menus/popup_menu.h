#pragma once

#include <functional>

#include "editor/menus/menu_model.h"

namespace tk::editor {

// [user-interface thread] Shows `menu` with its top-left corner at (x, y) on the screen
// and tracks the mouse and keys until an item is chosen (its command is returned) or the
// menu is dismissed by Escape or a click outside (0). `idle` runs between events so the
// windows behind stay painted.
int run_popup_menu(const Menu& menu, int x, int y, const std::function<void()>& idle);

}  // namespace tk::editor
