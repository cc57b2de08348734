#include "editor/browser/browser_panel.h"

#include "editor/window/editor_window.h"

namespace tk::editor {

bool BrowserPanel::press(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    if (!state.Layout.Browser.contains(p.X, p.Y)) return false;
    if (state.KeyFocus != Focus::Browser) {
        state.KeyFocus = Focus::Browser;
        editor.repaint(Redraw::StatusAndKeyboard);
    }
    return true;
}

}  // namespace tk::editor
