/*
 * Turns presses, moves and releases on the parameter page into part changes. A press tries the
 * page buttons first, then the current page's switch, then a knob. On a knob, Ctrl resets it,
 * "Transp" steps it and arms a drag, and any other knob just arms a drag. PartView.KnobDragged
 * holds the drag from press to release. Each move goes through drag_knob, and apply_knob runs only
 * when the value was stored. The release lets finish_knob_drag store the crossfade, then clears
 * the drag. Every part change runs inside with_engine_held.
 */
#include <cstdlib>

#include "editor/part_panel/knobs.h"
#include "editor/part_panel/parameter_page_layout.h"
#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

// What a click on each page's switch does to the part.
using SwitchClick = void (*)(PartSlot&);
// Indexed by state.Page. The modulation switch cycles ModOff 0, 1, 2, 0 and sets Flags.ModOff on
// every click.
constexpr SwitchClick kSwitchClicks[kParameterPageCount] = {
    [](PartSlot& p) { p.DrumMode = p.DrumMode ? 0 : 1; },
    [](PartSlot& p) {
        p.ModOff = (p.ModOff + 1) % 3;
        p.Flags.ModOff = 1;
    },
    [](PartSlot& p) { p.NoFilter = p.NoFilter ? 0 : 1; },
};

PartSlot& current_slot(EditorState& state) { return state.Engine.Parts[static_cast<std::size_t>(state.CurrentPart)]; }

void start_knob_drag(EditorWindow& editor, Knob knob, const Pointer& p, bool right)
{
    EditorState& state = editor.state();
    // begin_knob_drag records the press position and the knob's starting value from the part as it
    // is now.
    state.PartView.KnobDragged = begin_knob_drag(knob, current_slot(state), p.X, p.Y);
    state.PartView.RightKnobDrag = right;
    show_drag_cursor(editor, true);
    editor.repaint(Redraw::ParameterPage);
}

// "Transp" steps by one with each click and arms a drag from the new value.
void click_midi_transpose(EditorWindow& editor, const Pointer& p, int step)
{
    EditorState& state = editor.state();
    // The step is applied before the drag starts, so the drag begins from the new value. A
    // right-button step (step < 0) marks the drag as a right drag.
    with_engine_held(editor, [&] { step_midi_transpose(current_slot(state), step); });
    start_knob_drag(editor, Knob::MidiTranspose, p, step < 0);
}

}  // namespace

bool press_parameter_page(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    // Page buttons are tested first, so a press on one never reaches the switch or a knob.
    for (int page = 0; page < kParameterPageCount; ++page)
        if (kPageButtons[page].contains(p.X, p.Y)) {
            state.Page = page;
            editor.repaint(Redraw::ParameterPage);
            return true;
        }
    if (kPageSwitches[state.Page].contains(p.X, p.Y)) {
        with_engine_held(editor, [&] { kSwitchClicks[state.Page](current_slot(state)); });
        editor.repaint(Redraw::ParameterPage);
        return true;
    }
    Knob knob = knob_at(state.Page, p.X, p.Y);
    if (knob == Knob::None) return false;
    // Ctrl takes precedence on every knob, so Ctrl-click on "Transp" resets it rather than
    // stepping it.
    if (p.Modifiers.Control) {
        with_engine_held(editor, [&] { reset_knob(state.Engine, state.CurrentPart, knob); });
        editor.repaint(Redraw::ParameterPage);
    } else if (knob == Knob::MidiTranspose) {
        click_midi_transpose(editor, p, 1);
    } else {
        start_knob_drag(editor, knob, p, false);
    }
    return true;
}

bool right_press_parameter_page(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    // Only "Transp" takes the right button; any other right press returns false and is left to
    // other handlers.
    if (knob_at(state.Page, p.X, p.Y) != Knob::MidiTranspose) return false;
    click_midi_transpose(editor, p, -1);
    return true;
}

void drag_parameter_knob(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    KnobDrag& drag = state.PartView.KnobDragged;
    // Moves with no drag in progress do nothing.
    if (drag.Id == Knob::None) return;
    KnobChange change = KnobChange::None;
    with_engine_held(editor, [&] {
        change = drag_knob(drag, current_slot(state), p.X, p.Y, p.Modifiers.Shift);
        // The engine update runs under the same hold as the stored value, so the engine sees both
        // together. A Shown change only repaints.
        if (change == KnobChange::Stored) apply_knob(state.Engine, state.CurrentPart, drag.Id);
    });
    if (change != KnobChange::None) editor.repaint(Redraw::ParameterPage);
}

void release_parameter_knob(EditorWindow& editor)
{
    EditorState& state = editor.state();
    KnobDrag& drag = state.PartView.KnobDragged;
    if (drag.Id == Knob::None) return;
    with_engine_held(editor, [&] { finish_knob_drag(state.Engine, state.CurrentPart, drag); });
    // The drag goes back to Knob::None after it finishes, so later moves and releases are ignored.
    drag = {};
    state.PartView.RightKnobDrag = false;
    show_drag_cursor(editor, false);
    editor.repaint(Redraw::ParameterPage);
}

}  // namespace tk::editor
