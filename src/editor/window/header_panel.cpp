#include "editor/window/header_panel.h"

#include <utility>

#include "editor/menus/editor_menus.h"
#include "editor/window/editor_window.h"

namespace tk::editor {

bool HeaderPanel::press(EditorWindow& editor, const Pointer& p)
{
    if (p.Y < 7 || p.Y > 41 || p.X < 14 || p.X > 194) return false;
    // Where the two buttons overlap, MULTI wins.
    editor.state().Held = p.X <= 107 ? HeldButton::Multi : HeldButton::Setup;
    editor.repaint(Redraw::Everything);
    return true;
}

void HeaderPanel::release(EditorWindow& editor, const Pointer&)
{
    HeldButton held = std::exchange(editor.state().Held, HeldButton::None);
    editor.repaint(Redraw::Everything);
    if (held == HeldButton::Multi) open_menu(editor, MenuId::File, 15, 40);
    if (held == HeldButton::Setup) open_menu(editor, MenuId::Settings, 102, 40);
}

}  // namespace tk::editor
