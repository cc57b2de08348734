/*
 * Handles presses and drags on the part list's sixteen rows and on the four preset step buttons.
 * row_hit turns the pointer into a part row and a cell, and press_part_list dispatches on that
 * cell. Mute and solo toggle, and an instrument press selects the part (a double click also loads
 * an instrument). Channel and output presses open menus. Volume and pan presses reset the value or
 * start a drag. The drag lives in PartView.CellDragged, and drag_part_list applies each move to
 * it. Engine changes run inside with_engine_held.
 */
#include <algorithm>

#include "editor/part_panel/panel_input.h"
#include "editor/part_panel/part_list_cells.h"
#include "editor/part_panel/preset_steps.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "engine/voice_allocation.h"

#include "editor/menus/editor_menus.h"

namespace tk::editor {

namespace {

// Indexed by the button's position in Layout.StepButton, 0..3.
constexpr PresetStep kStepOfButton[] = {PresetStep::PreviousPreset, PresetStep::NextPreset, PresetStep::PreviousBank,
                                        PresetStep::NextBank};

struct RowHit {
    int Part = 0;
    PartCell Cell = PartCell::None;
};

bool row_hit(const EditorState& state, const Pointer& p, RowHit& hit)
{
    const ui::Rect& panel = state.Layout.PartPanel;
    ui::Rect rows{panel.x, panel.y + kPartRowsTop, panel.width, 16 * kPartRowHeight};
    if (!rows.contains(p.X, p.Y)) return false;
    // Rows start 25 px below the panel's top, at 16 px each, so p.Y = panel.y + 65 hits row 2. The
    // cell may be None when x falls outside the cell edges.
    hit = {std::clamp((p.Y - rows.y) / kPartRowHeight, 0, 15), part_cell_at(p.X - panel.x)};
    return true;
}

void toggle_mute(EditorWindow& editor, int part)
{
    EditorState& state = editor.state();
    with_engine_held(editor, [&] {
        EngineState& engine = state.Engine;
        PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
        slot.Mute = slot.Mute ? 0 : 1;
        // Besides toggling Mute, this clears the part's held-key mark and refreshes the key
        // display. It also stops the part's sound, recomputes silencing and drops the panel's
        // latched keys, so nothing keeps sounding or shows as held after the toggle.
        engine.PartKeyHeld[part] = 0;
        engine.notify(kNotifyKeyDisplay, part);
        all_sound_off(engine, part, 0);
        apply_silencing(engine);
        state.PartView.Keys.Latched[static_cast<std::size_t>(part)].reset();
    });
}

void toggle_solo(EditorWindow& editor, int part)
{
    with_engine_held(editor, [&] {
        EngineState& engine = editor.state().Engine;
        PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
        slot.Solo = slot.Solo ? 0 : 1;
        // Solo only flips its flag; apply_silencing works out which parts it affects.
        apply_silencing(engine);
    });
}

// Ctrl-click on the volume or pan cell resets it; a plain click starts its drag.
void press_level_cell(EditorWindow& editor, const Pointer& p, int part, bool volume)
{
    EditorState& state = editor.state();
    PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(part)];
    // Ctrl-click sets the value back to 0, shown as "---", and pushes it to the engine.
    if (p.Modifiers.Control) {
        with_engine_held(editor, [&] {
            if (volume) {
                slot.VolGain = 0;
                update_gain(state.Engine, part, 7);
            } else {
                slot.Panning = 0;
                update_pan(state.Engine, part);
            }
        });
        return;
    }
    // Both Y marks start at the press. The value at the press is kept as the pan drag's base.
    state.PartView.CellDragged = {volume ? CellDrag::Volume : CellDrag::Pan, part, p.Y, p.Y,
                                  volume ? slot.VolGain : slot.Panning};
    show_drag_cursor(editor, true);
}

void step_preset(EditorWindow& editor, PresetStep step)
{
    EditorState& state = editor.state();
    int part = state.CurrentPart;
    PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(part)];
    // Nothing happens with no instrument loaded, or when the step leaves the preset unchanged;
    // then there is no hold and no repaint.
    if (!slot.Instrument) return;
    int result = stepped_preset(slot.Instrument->Presets, slot.PresetNr, step);
    if (result == slot.PresetNr) return;
    with_engine_held(editor, [&] {
        slot.PresetNr = result;
        // A new preset drops the part's overrides and shows the zones' values. The zone strip is
        // rebuilt after the hold ends.
        clear_part_overrides(state.Engine, part);
        show_zone_values_on_part(state.Engine, part);
    });
    rebuild_zone_strip(state);
    editor.repaint(Redraw::PanelsWithoutBrowser);
}

}  // namespace

bool press_part_list(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    RowHit hit;
    if (!row_hit(state, p, hit)) return false;
    switch (hit.Cell) {
    case PartCell::Mute:
        toggle_mute(editor, hit.Part);
        break;
    case PartCell::Solo:
        toggle_solo(editor, hit.Part);
        break;
    case PartCell::Instrument:
        select_part(editor, hit.Part);
        // A double click on the instrument cell first selects the part, then runs the load command
        // for that row.
        if (p.DoubleClick) run_command(editor, CommandId::LoadInstrument, hit.Part);
        return true;
    case PartCell::Channel:
        open_menu(editor, MenuId::Channel, p.X + 2, p.Y + 2, hit.Part);
        return true;
    case PartCell::Output:
        open_menu(editor, MenuId::Outputs, p.X + 2, p.Y + 2, hit.Part);
        return true;
    case PartCell::Volume:
    case PartCell::Pan:
        press_level_cell(editor, p, hit.Part, hit.Cell == PartCell::Volume);
        break;
    default:
        // Presses outside every cell are taken without any repaint.
        return true;
    }
    editor.repaint(Redraw::PartRows);
    return true;
}

bool right_press_part_list(EditorWindow& editor, const Pointer& p)
{
    RowHit hit;
    if (!row_hit(editor.state(), p, hit) || hit.Cell != PartCell::Instrument) return false;
    select_part(editor, hit.Part);
    // The press selects the part and only sets a flag; no menu is opened in this handler.
    editor.state().PartView.InstrumentMenuPending = true;
    return true;
}

void drag_part_list(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    CellDrag& drag = state.PartView.CellDragged;
    if (drag.What == CellDrag::None) return;
    PartSlot& slot = state.Engine.Parts[static_cast<std::size_t>(drag.Part)];
    if (drag.What == CellDrag::Volume) {
        // Volume moves by the pixels since LastY, and LastY advances only when the value changes:
        // with LastY 200, moving to 195 adds 5. At a clamp limit the value stays the same and
        // LastY stays put.
        int value = dragged_volume(slot.VolGain, drag.LastY - p.Y);
        if (value == slot.VolGain) return;
        drag.LastY = p.Y;
        with_engine_held(editor, [&] {
            slot.VolGain = value;
            update_gain(state.Engine, drag.Part, 7);
        });
    } else {
        // Pan is measured from the press: with Start 0, moving 12 px up gives 120, shown "+12", or
        // 12 with Shift.
        int value = dragged_pan(drag.Start, drag.StartY - p.Y, p.Modifiers.Shift);
        if (value == slot.Panning) return;
        with_engine_held(editor, [&] {
            slot.Panning = value;
            update_pan(state.Engine, drag.Part);
        });
    }
    editor.repaint(Redraw::PartRows);
}

bool press_step_buttons(EditorWindow& editor, const Pointer& p)
{
    const EditorLayout& layout = editor.state().Layout;
    for (int b = 0; b < 4; ++b) {
        if (!layout.StepButton[static_cast<std::size_t>(b)].contains(p.X, p.Y)) continue;
        PresetStep step = kStepOfButton[b];
        step_preset(editor, step);
        // The first step happens at once, and start_repeat then repeats the same step.
        editor.start_repeat([&editor, step] {
            step_preset(editor, step);
            return true;
        });
        return true;
    }
    return false;
}

bool step_current_preset(EditorWindow& editor, int step)
{
    // Only the sign of `step` matters: a positive step moves to the next preset, and zero or a
    // negative step moves to the previous one.
    step_preset(editor, step > 0 ? PresetStep::NextPreset : PresetStep::PreviousPreset);
    return true;
}

}  // namespace tk::editor
