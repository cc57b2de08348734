#pragma once

#include "platform/ui/window.h"

namespace tk::editor {

class EditorWindow;

struct Pointer {
    int X = 0;
    int Y = 0;
    bool DoubleClick = false;
    ui::Modifiers Modifiers;
};

// One region of the editor with its own mouse and key handling: the header, the part
// panel (part list, parameter pages, keyboard) and the browser. The window offers each
// press to the panels in turn; the panel that takes it gets the drags and the release.
class EditorPanel {
public:
    virtual ~EditorPanel() = default;
    // True when the press is this panel's.
    virtual bool press(EditorWindow& editor, const Pointer& pointer) = 0;
    virtual void drag(EditorWindow&, const Pointer&) {}
    virtual void release(EditorWindow&, const Pointer&) {}
    virtual bool right_press(EditorWindow&, const Pointer&) { return false; }
    virtual void right_release(EditorWindow&, const Pointer&) {}
    // A key while this panel has the keyboard focus; true when it was used.
    virtual bool key(EditorWindow&, int) { return false; }
};

}  // namespace tk::editor
