#include <cstdlib>

#include "editor/part_panel/knobs.h"
#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

// The page's switch: its place, and what a click does to the part.
struct PageSwitch {
    ui::Rect Place;
    void (*Click)(PartSlot&);
};

constexpr PageSwitch kSwitches[] = {
    {{463, 172, 48, 15}, [](PartSlot& p) { p.DrumMode = p.DrumMode ? 0 : 1; }},
    {{414, 310, 48, 15},
     [](PartSlot& p) {
         p.ModOff = (p.ModOff + 1) % 3;
         p.Flags.ModOff = 1;
     }},
    {{491, 124, 48, 15}, [](PartSlot& p) { p.NoFilter = p.NoFilter ? 0 : 1; }},
};

constexpr ui::Rect kPageButtons[] = {{408, 61, 60, 15}, {467, 61, 60, 15}, {437, 75, 60, 15}};

PartSlot& current_slot(EditorState& state) { return state.Engine.Parts[static_cast<std::size_t>(state.CurrentPart)]; }

void start_knob_drag(EditorWindow& editor, Knob knob, const Pointer& p, bool right)
{
    EditorState& state = editor.state();
    state.PartView.KnobDragged = begin_knob_drag(knob, current_slot(state), p.X, p.Y);
    state.PartView.RightKnobDrag = right;
    show_drag_cursor(editor, true);
    editor.repaint(Redraw::ParameterPage);
}

// "Transp" steps by one with each click and arms a drag from the new value.
void click_midi_transpose(EditorWindow& editor, const Pointer& p, int step)
{
    EditorState& state = editor.state();
    with_engine_held(editor, [&] { step_midi_transpose(current_slot(state), step); });
    start_knob_drag(editor, Knob::MidiTranspose, p, step < 0);
}

}  // namespace

bool press_parameter_page(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    for (int page = 0; page < 3; ++page)
        if (kPageButtons[page].contains(p.X, p.Y)) {
            state.Page = page;
            editor.repaint(Redraw::ParameterPage);
            return true;
        }
    const PageSwitch& button = kSwitches[state.Page];
    if (button.Place.contains(p.X, p.Y)) {
        with_engine_held(editor, [&] { button.Click(current_slot(state)); });
        editor.repaint(Redraw::ParameterPage);
        return true;
    }
    Knob knob = knob_at(state.Page, p.X, p.Y);
    if (knob == Knob::None) return false;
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
    if (knob_at(state.Page, p.X, p.Y) != Knob::MidiTranspose) return false;
    click_midi_transpose(editor, p, -1);
    return true;
}

void drag_parameter_knob(EditorWindow& editor, const Pointer& p)
{
    EditorState& state = editor.state();
    KnobDrag& drag = state.PartView.KnobDragged;
    if (drag.Id == Knob::None) return;
    KnobChange change = KnobChange::None;
    with_engine_held(editor, [&] {
        change = drag_knob(drag, current_slot(state), p.X, p.Y, p.Modifiers.Shift);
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
    drag = {};
    state.PartView.RightKnobDrag = false;
    show_drag_cursor(editor, false);
    editor.repaint(Redraw::ParameterPage);
}

}  // namespace tk::editor
