#pragma once

#include "editor/window/editor_panel.h"

namespace tk::editor {

// The file browser.
class BrowserPanel final : public EditorPanel {
public:
    bool press(EditorWindow& editor, const Pointer& pointer) override;
};

}  // namespace tk::editor
