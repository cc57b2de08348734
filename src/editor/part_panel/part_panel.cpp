#include "editor/part_panel/part_panel.h"

#include <algorithm>

#include "editor/window/editor_window.h"

namespace tk::editor {

namespace {

constexpr ui::Rect kPageButtons[] = {{408, 61, 60, 15}, {467, 61, 60, 15}, {437, 75, 60, 15}};
constexpr int kRowTop = 25;
constexpr int kRowHeight = 16;

void select_part(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    state.CurrentPart = std::clamp(part, 0, 15);
    state.KeyFocus = Focus::PartPanel;
    editor.repaint(Redraw::PanelsWithoutBrowser);
}

}  // namespace

bool PartPanel::press(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    for (int page = 0; page < 3; ++page)
        if (kPageButtons[page].contains(p.X, p.Y)) {
            state.Page = page;
            editor.repaint(Redraw::ParameterPage);
            return true;
        }
    const ui::Rect& panel = state.Layout.PartPanel;
    ui::Rect rows{panel.x, panel.y + kRowTop, panel.width, 16 * kRowHeight};
    if (!rows.contains(p.X, p.Y)) return false;
    select_part(editor, (p.Y - rows.y) / kRowHeight);
    return true;
}

bool PartPanel::key(EditorWindow& editor, int virtualKey)
{
    if (virtualKey != ui::vk::Up && virtualKey != ui::vk::Down) return false;
    select_part(editor, editor.state().CurrentPart + (virtualKey == ui::vk::Up ? -1 : 1));
    return true;
}

}  // namespace tk::editor
