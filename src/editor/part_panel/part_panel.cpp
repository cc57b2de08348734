/*
 * Routes the part panel's pointer and key events to its parameter page, part list, step buttons
 * and keyboard handlers. Presses try each area in a fixed order and stop at the first that takes
 * them, while every drag reaches all three drag handlers. Selecting a part clamps it to 0..15,
 * moves key focus here, rebuilds the zone strip and repaints. with_engine_held runs a change only
 * when the engine hold is got.
 */
#include "editor/part_panel/part_panel.h"

#include <utility>

#include "editor/browser/browser_panel.h"
#include "editor/menus/editor_menus.h"

#include <algorithm>

#include "editor/part_panel/panel_input.h"
#include "editor/part_panel/zone_strip.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"

namespace tk::editor {

bool with_engine_held(EditorWindow& editor, const std::function<void()>& change)
{
    EditorState& state = editor.state();
    // When the hold cannot be got, the user is told and `change` never runs; otherwise it runs
    // while `hold` is still in scope.
    EngineHold hold(state.Engine);
    if (!hold) {
        tell_hold_timed_out(state.Plugin.prompts());
        return false;
    }
    change();
    return true;
}

void rebuild_zone_strip(EditorState& state)
{
    state.PartView.Zones = build_zone_strip(state.Engine, state.CurrentPart);
    // No click on the keyboard could release them: nothing there plays.
    const Preset* preset = current_preset(state.Engine, state.CurrentPart);
    if (!preset || preset->Zones.empty()) state.PartView.Keys.Latched[static_cast<std::size_t>(state.CurrentPart)].reset();
}

void select_part(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    // Out-of-range parts are pinned, so Up on part 0 or Down on part 15 reselects the same part.
    state.CurrentPart = std::clamp(part, 0, 15);
    state.KeyFocus = Focus::PartPanel;
    follow_part(editor, state.CurrentPart);
    rebuild_zone_strip(state);
    editor.repaint(Redraw::PanelsWithoutBrowser);
}

void show_drag_cursor(EditorWindow& editor, bool dragging)
{
    if (editor.window()) editor.window()->set_cursor(dragging ? ui::Cursor::SizeVertical : ui::Cursor::Arrow);
}

bool PartPanel::press(EditorWindow& editor, const Pointer& p)
{
    // Short-circuit order sets the priority: the parameter page sees a press first and the
    // keyboard last.
    return press_parameter_page(editor, p) || press_part_list(editor, p) || press_step_buttons(editor, p) ||
           press_keyboard(editor, p);
}

void PartPanel::drag(EditorWindow& editor, const Pointer& p)
{
    drag_parameter_knob(editor, p);
    drag_part_list(editor, p);
    drag_keyboard(editor, p);
}

void PartPanel::release(EditorWindow& editor, const Pointer&)
{
    EditorState& state = editor.state();
    state.PartView.CellDragged = {};
    show_drag_cursor(editor, false);
    // A knob dragged with the right button is left for right_release to end.
    if (!state.PartView.RightKnobDrag) release_parameter_knob(editor);
    release_keyboard(editor);
}

bool PartPanel::right_press(EditorWindow& editor, const Pointer& p)
{
    return right_press_parameter_page(editor, p) || right_press_part_list(editor, p) || right_press_keyboard(editor, p);
}

void PartPanel::right_release(EditorWindow& editor, const Pointer& p)
{
    PartPanelState& view = editor.state().PartView;
    if (view.RightKnobDrag) release_parameter_knob(editor);
    // std::exchange clears the flag as it reads it, so one right press opens the menu at most
    // once.
    if (std::exchange(view.InstrumentMenuPending, false))
        open_menu(editor, MenuId::Instrument, p.X + 2, p.Y + 2, editor.state().CurrentPart);
}

bool PartPanel::key(EditorWindow& editor, int virtualKey)
{
    switch (virtualKey) {
    case ui::vk::Up:
    case ui::vk::Down:
        select_part(editor, editor.state().CurrentPart + (virtualKey == ui::vk::Up ? -1 : 1));
        return true;
    case ui::vk::Add:
        return step_current_preset(editor, 1);
    case ui::vk::Subtract:
        return step_current_preset(editor, -1);
    default:
        return false;
    }
}

}  // namespace tk::editor
