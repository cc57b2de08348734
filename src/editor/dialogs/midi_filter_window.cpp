/*
 * Builds the MIDI Filter window: a check box for each controller number from 0 to 127 and a button
 * that stores the current filter as the default. Each box is labelled with its number, plus a name
 * where the table has one. Toggling a box writes its entry of the engine's MidiFilter at once. The
 * window is not modal; the editor calls serve to process its events.
 */
#include "editor/dialogs/midi_filter_window.h"

#include <algorithm>
#include <iterator>

#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_fonts.h"
#include "editor/window/editor_window.h"
#include "engine/engine_state.h"

namespace tk::editor {

namespace {

struct ControllerName {
    int Number;
    const char* Name;
};

constexpr ControllerName kNames[] = {
    {0, "Bank Select MSB"},
    {1, "Modulation"},
    {2, "Breath"},
    {4, "Foot"},
    {5, "Portamento"},
    {6, "Data Entry MSB"},
    {7, "Main Volume"},
    {8, "Balance"},
    {10, "Pan"},
    {11, "Expression"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "Gen Purpose 1"},
    {17, "Gen Purpose 2"},
    {18, "Gen Purpose 3"},
    {19, "Gen Purpose 4"},
    {32, "Bank Select LSB"},
    {33, "Modulation LSB"},
    {34, "Breath LSB"},
    {36, "Foot LSB"},
    {37, "Portamento LSB"},
    {38, "Data Entry LSB"},
    {39, "Main Volume LSB"},
    {40, "Balance LSB"},
    {42, "Pan LSB"},
    {43, "Expression LSB"},
    {64, "Hold Pedal"},
    {65, "Port On/Off"},
    {66, "Sustenuto"},
    {67, "Soft Pedal"},
    {68, "Legato Pedal"},
    {69, "Hold 2 Pedal"},
    {70, "Sound Variation"},
    {71, "Harmonic (Reso)"},
    {72, "Release"},
    {73, "Attack"},
    {74, "Brightness (Cutoff)"},
    {80, "Gen Purpose 5"},
    {81, "Gen Purpose 6"},
    {82, "Gen Purpose 7"},
    {83, "Gen Purpose 8"},
    {84, "Portamento Control"},
    {91, "Effect 1 Depth"},
    {92, "Effect 2 Depth"},
    {93, "Effect 3 Depth"},
    {94, "Effect 4 Depth"},
    {95, "Effect 5 Depth"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
    {98, "NRPN LSB"},
    {99, "NPRN MSB"},
    {100, "RPN LSB"},
    {101, "RPN MSB"},
    {120, "All Sound Off"},
    {121, "Reset Ctrl"},
    {122, "Local Control"},
    {123, "All Notes Off"},
    {124, "Omni Mode Off"},
    {125, "Omni Mode On"},
    {126, "Mono Mode On"},
    {127, "Poly Mode On"},
};

}  // namespace

// A linear search through the table: 7 gives "7 - Main Volume", while 3 has no entry and gives
// just "3".
std::string controller_label(int number)
{
    auto named = std::find_if(std::begin(kNames), std::end(kNames),
                              [number](const ControllerName& n) { return n.Number == number; });
    std::string label = std::to_string(number);
    if (named != std::end(kNames)) label += std::string(" - ") + named->Name;
    return label;
}

DialogCheckBox::DialogCheckBox(ui::Rect area, std::string label, bool checked, std::function<void(bool)> toggled)
    : DialogControl(area), label_(std::move(label)), checked_(checked), toggled_(std::move(toggled))
{}

void DialogCheckBox::draw(ui::Canvas& canvas, bool focused) const
{
    const ui::Rect& a = area();
    // The checked and unchecked states use different face and text colours, and focus adds a white
    // frame.
    ui::Pixel face = checked_ ? ui::rgb(255, 0, 0) : ui::rgb(192, 192, 64);
    ui::Pixel ink = checked_ ? ui::rgb(255, 255, 255) : ui::rgb(0, 0, 0);
    canvas.fill(a, face);
    if (focused) canvas.frame(a, ui::rgb(255, 255, 255));
    const ui::Font& font = editor_font(EditorFont::SansSerif11);
    // Clipping keeps long labels inside the box; the text is centred vertically.
    ui::Canvas::ClipScope clip(canvas, a);
    font.draw(canvas, a.x + 4, a.y + (a.height - font.height()) / 2, label_, ink);
}

bool DialogCheckBox::key_down(int virtualKey)
{
    // Any other key returns false and is left unused by the box.
    if (virtualKey != ui::vk::Space && virtualKey != ui::vk::Return) return false;
    toggle();
    return true;
}

void DialogCheckBox::toggle()
{
    checked_ = !checked_;
    // The callback gets the new state. It is required, because calling an empty std::function
    // throws.
    toggled_(checked_);
}

MidiFilterWindow::MidiFilterWindow(EditorWindow& editor) : dialog_("MIDI Filter", 600, 640, editor.window_id())
{
    EngineState& engine = editor.state().Engine;
    // Four columns of 32 boxes, 150 pixels apart, with rows 18 pixels apart: controller 70 falls
    // in column 2, row 6, at (305, 113).
    for (int n = 0; n < 128; ++n)
        dialog_.add<DialogCheckBox>(ui::Rect{5 + 150 * (n / 32), 5 + 18 * (n % 32), 147, 16}, controller_label(n),
                                    engine.MidiFilter[n] != 0,
                                    [&editor, &engine, n](bool on) {
                                        // The write goes through with_engine_held. The lambda
                                        // keeps references to the editor and its engine state, so
                                        // the window must not outlive the editor.
                                        with_engine_held(editor, [&] { engine.MidiFilter[n] = on ? 1 : 0; });
                                    });
    dialog_.add<DialogButton>(ui::Rect{250, 583, 100, 25}, "Set as Default", [&editor] {
        EngineState& e = editor.state().Engine;
        // Copies the filter as it now stands into the default and writes the settings at once.
        std::copy(std::begin(e.MidiFilter), std::end(e.MidiFilter), e.MidiFilterDefault);
        editor.state().write_settings();
    });
}

bool MidiFilterWindow::show() { return dialog_.show(); }

bool MidiFilterWindow::serve()
{
    // False when the window was closed, never shown, or had no display. Otherwise it processes
    // pending events and reports whether they closed it.
    if (dialog_.closed() || !dialog_.window()) return false;
    dialog_.window()->process_events();
    return !dialog_.closed();
}

}  // namespace tk::editor
