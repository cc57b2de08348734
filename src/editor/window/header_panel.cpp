#include "editor/window/header_panel.h"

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
    editor.state().Held = HeldButton::None;
    editor.repaint(Redraw::Everything);
}

}  // namespace tk::editor
