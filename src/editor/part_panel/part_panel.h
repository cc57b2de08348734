#pragma once

#include "editor/window/editor_panel.h"

namespace tk::editor {

// The part list, the parameter pages and the on-screen keyboard.
class PartPanel final : public EditorPanel {
public:
    bool press(EditorWindow& editor, const Pointer& pointer) override;
    void drag(EditorWindow& editor, const Pointer& pointer) override;
    void release(EditorWindow& editor, const Pointer& pointer) override;
    bool right_press(EditorWindow& editor, const Pointer& pointer) override;
    void right_release(EditorWindow& editor, const Pointer& pointer) override;
    bool key(EditorWindow& editor, int virtualKey) override;
};

}  // namespace tk::editor
