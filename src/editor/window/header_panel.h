#pragma once

#include "editor/window/editor_panel.h"

namespace tk::editor {

// The header: MULTI and SETUP buttons, logo (the about view), voice and memory counters
// and the quality button.
class HeaderPanel final : public EditorPanel {
public:
    bool press(EditorWindow& editor, const Pointer& pointer) override;
    void release(EditorWindow& editor, const Pointer& pointer) override;
    bool right_press(EditorWindow& editor, const Pointer& pointer) override;
};

// The resampling quality after a click on its button: left 0 → 2 → 1 → 0 (Normal,
// Medium, High), right the other way.
int next_quality(int quality, bool left);

}  // namespace tk::editor
