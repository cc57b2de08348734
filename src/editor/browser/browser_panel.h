#pragma once

#include "editor/window/editor_panel.h"

namespace tk::editor {

// The file browser: rows, scroll bar, header and step buttons, drags onto the part list.
class BrowserPanel final : public EditorPanel {
public:
    bool press(EditorWindow& editor, const Pointer& pointer) override;
    void drag(EditorWindow& editor, const Pointer& pointer) override;
    void release(EditorWindow& editor, const Pointer& pointer) override;
    bool key(EditorWindow& editor, int virtualKey) override;

private:
    enum class Held { None, Row, FilterButton, DriveButton, LargeButton, StepButton, ScrollBar, Thumb };
    Held held_ = Held::None;
    int button_ = 0;     // which step button
    int thumbGrab_ = 0;  // where in the thumb it was taken
};

// Wheel notches gathered since the last idle call scroll the list.
void take_wheel_steps(EditorWindow& editor);

// Loads the browser's cursor item into `part`; false when it does not load.
bool load_cursor_item(EditorWindow& editor, int part);

// After a part was selected: its remembered browser view comes back. The part list
// calls it when the current part changes.
void follow_part(EditorWindow& editor, int part);

// The part row under (x, y) of the part list, -1 for none.
int part_row_at(const EditorWindow& editor, int x, int y);

}  // namespace tk::editor
