#pragma once

#include "editor/window/editor_panel.h"

namespace tk::editor {

// The MULTI and SETUP buttons of the header.
class HeaderPanel final : public EditorPanel {
public:
    bool press(EditorWindow& editor, const Pointer& pointer) override;
    void release(EditorWindow& editor, const Pointer& pointer) override;
};

}  // namespace tk::editor
