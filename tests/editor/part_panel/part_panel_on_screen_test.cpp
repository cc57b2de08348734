/*
 * Drives a real editor window through xdotool and checks what the part panel does to the plug-in's
 * audio and to screenshots. Each test opens the editor of a hosted plug-in and installs a looped
 * sine instrument on a part. It then sends mouse input and pumps the plug-in until the editor
 * state shows the input was handled. Finally it renders audio or compares a screenshot with a
 * golden image, and closes the editor with effEditClose.
 */
#include <gtest/gtest.h>

#include "editor/part_panel/keyboard_geometry.h"
#include "editor/part_panel/keyboard_view.h"
#include "editor/window/editor_window.h"
#include "engine/midi_input.h"
#include "support/editor_on_screen.h"
#include "support/engine_fixtures.h"
#include "support/golden_image.h"

namespace tk::editor {
namespace {

using test::xdotool;

// Measures only the first channel, across every frame of the rendered block.
double rms_of(const std::vector<std::vector<float>>& out) { return test::rms(out[0], 0, out[0].size()); }

// Part 2 plays a steady looped sine over the whole keyboard.
void give_part_an_instrument(EditorWindow& editor, int part)
{
    EngineState& engine = editor.state().Engine;
    // The engine stays held until the function returns, so the instrument is installed completely
    // under the hold.
    EngineHold hold(engine);
    Zone zone = test::full_zone();
    // A continuous loop keeps the note sounding through the long renders that follow.
    zone.LoopMode = kLoopContinuous;
    test::install_instrument(
        engine, part,
        test::samples_of(test::make_sample({.Frames = 8000, .LoopStart = 0, .LoopEnd = 8000}, test::sine(0.01))),
        {zone});
}

TEST_F(EditorOnScreenTest, VolumeDragOnAPartRowChangesAHeldNotesLevel)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    EditorState& state = editor.state();
    unsigned long id = editor.window()->id();
    give_part_an_instrument(editor, 2);
    // By the MIDI standard, 0x92 is a note-on on the third channel; 127 is full velocity.
    plugin.midi(0, 0x92, 60, 127);  // part 2 listens on channel 3
    // The first block is thrown away, so the measured block starts well after the note's onset.
    plugin.render(4096);
    double before = rms_of(plugin.render(2048));
    ASSERT_GT(before, 0.01);

    // Row 2 sits two 16-pixel rows down, and the extra 8 puts the point mid-row.
    const int rowY = 50 + 25 + 16 * 2 + 8;
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "200", std::to_string(rowY), "click", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.CurrentPart == 2; }));
    // Pressing, moving 60 pixels down and releasing makes a volume drag, which is expected to end
    // at −60.
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "285", std::to_string(rowY), "mousedown", "1"}));
    pump(plugin, 100);
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", "285", std::to_string(rowY + 60)}));
    pump(plugin, 100);
    ASSERT_TRUE(xdotool(id, {"mouseup", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.Engine.Parts[2].VolGain == -60; }));
    // The block rendered after the change is skipped, so the measured level reflects the new gain.
    // −60 tenths is −6 dB, and 10^(−6/20) ≈ 0.501 in amplitude.
    plugin.render(8192);
    EXPECT_NEAR(rms_of(plugin.render(2048)) / before, 0.501, 0.02);
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, ClickingAKeySoundsTheCurrentPart)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    EditorState& state = editor.state();
    give_part_an_instrument(editor, 0);
    const ui::Rect& kb = state.Layout.Keyboard;
    ASSERT_TRUE(state.Layout.KeyboardShown);
    unsigned long id = editor.window()->id();
    // The y of 80 lies below the 56-pixel black faces, so the press lands on a white key.
    std::string x = std::to_string(kb.x + 60), y = std::to_string(kb.y + 80);
    ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", x, y, "mousedown", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return state.PartView.Keys.Held; }));
    EXPECT_GT(rms_of(plugin.render(4096)), 0.01);
    ASSERT_TRUE(xdotool(id, {"mouseup", "1"}));
    EXPECT_TRUE(pump_until(plugin, [&] { return !state.PartView.Keys.Held; }));
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, AHeldKeyIsNamedAsTheKeyboardLabelsIt)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    EditorState& state = editor.state();
    give_part_an_instrument(editor, 0);
    editor.repaint(Redraw::Everything);
    const ui::Rect& kb = state.Layout.Keyboard;
    // Key 60's face position, shifted by the keyboard's scroll offset and moved 8 pixels into the
    // face, gives a point on middle C.
    const int middleC = kb.x + key_face(60, kKeyboardHeight).x - keyboard_offset(state.PartView, state.Layout) + 8;
    unsigned long id = editor.window()->id();
    ASSERT_TRUE(xdotool(
        id, {"mousemove", "--window", "{id}", std::to_string(middleC), std::to_string(kb.y + 60), "mousedown", "1"}));
    ASSERT_TRUE(pump_until(plugin, [&] { return state.PartView.Keys.HeldKey == 60; }));
    // The extra pumping lets the repaint finish before the screenshot.
    pump(plugin, 200);
    const ui::Image shot = test::screenshot(id);
    ASSERT_TRUE(xdotool(id, {"mouseup", "1"}));
    pump(plugin, 100);
    // The keyboard with its octave labels, and the status bar naming the held key.
    const ui::Rect& bar = state.Layout.StatusBar;
    // The image runs from the keyboard's top to the status bar's bottom, cut 400 pixels wide
    // around middle C, with its left edge limited at 0.
    ui::Image strip(400, bar.bottom() - kb.y);
    for (int y = 0; y < strip.height(); ++y)
        for (int x = 0; x < strip.width(); ++x) strip.at(x, y) = shot.at(std::max(middleC - 200, 0) + x, kb.y + y);
    for (int y = 0; y < bar.height; ++y)  // the status text from its start
        for (int x = 0; x < strip.width(); ++x)
            strip.at(x, kb.height + (bar.y - kb.bottom()) + y) = shot.at(x, bar.y + y);
    EXPECT_TRUE(test::matches_golden(strip, "editor/part_panel", "held_key_named"));
    plugin.call(vst::effEditClose);
}

TEST_F(EditorOnScreenTest, PageButtonsSwitchPagesAsTheGoldenImagesShow)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    EditorState& state = editor.state();
    give_part_an_instrument(editor, 0);
    editor.repaint(Redraw::Everything);
    unsigned long id = editor.window()->id();
    const char* const points[][2] = {{"438", "68"}, {"497", "68"}, {"467", "82"}};
    // Each point clicks one page button; going 2, 1, 0 ends the test on page 0.
    for (int page : {2, 1, 0}) {
        ASSERT_TRUE(xdotool(id, {"mousemove", "--window", "{id}", points[page][0], points[page][1], "click", "1"}));
        EXPECT_TRUE(pump_until(plugin, [&] { return state.Page == page; }));
        pump(plugin, 100);
        EXPECT_TRUE(test::matches_golden(test::screenshot(id), "editor/part_panel", "page_" + std::to_string(page)));
    }
    plugin.call(vst::effEditClose);
}

}  // namespace
}  // namespace tk::editor
