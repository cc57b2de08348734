/*
 * Checks how the MIDI monitor turns raw messages into text, and that the window opened from the
 * editor lists live messages. Channel messages show the channel taken from the status byte's low
 * nibble, counted from 1, so 0x8F reads Ch 16. A system byte such as 0xF8 is shown as plain hex
 * bytes.
 */
#include "editor/dialogs/midi_monitor_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/menus/editor_menus.h"
#include "support/editor_on_screen.h"
#include "support/golden_image.h"

namespace tk::editor {
namespace {

TEST(MidiMonitorText, EachKindOfMessage)
{
    struct Case {
        std::uint8_t bytes[3];
        const char* text;
    };
    // Pitch bend joins the two data bytes as LSB plus MSB times 128, minus 8192. An MSB of 0x40
    // gives 8192 and so +0, while two zero bytes give -8192.
    const Case cases[] = {
        {{0x90, 60, 100}, "Ch  1  Note On        C3    60  100"},
        {{0x8F, 61, 0}, "Ch 16  Note Off       C#3   61    0"},
        {{0xA2, 48, 7}, "Ch  3  Poly Pressure  C2    48    7"},
        {{0xB1, 7, 127}, "Ch  2  Controller       7  127"},
        {{0xC9, 5, 0}, "Ch 10  Program          5"},
        {{0xD0, 64, 0}, "Ch  1  Chan Pressure   64"},
        {{0xE0, 0, 0x40}, "Ch  1  Pitch Bend        +0"},
        {{0xE0, 0, 0}, "Ch  1  Pitch Bend     -8192"},
        {{0xF8, 0, 0}, "F8 00 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(midi_message_text(c.bytes, 0), c.text);
}

class MidiMonitorTest : public EditorOnScreenTest {};

// Opened from the SETUP menu's command, it lists what the host sends while it is open.
TEST_F(MidiMonitorTest, ListsTheHostsMessagesWhileOpen)
{
    test::HostedPlugin plugin(&create_plugin);
    EditorWindow& editor = open(plugin);
    plugin.midi(0, 0x90, 30, 1);  // before the window: not shown
    run_command(editor, CommandId::MidiMonitor);
    ASSERT_TRUE(editor.state().MidiMonitor);
    MidiMonitorWindow& monitor = *editor.state().MidiMonitor;
    extra_ = monitor.dialog().window();
    ASSERT_TRUE(extra_);
    plugin.midi(0, 0x90, 60, 100);
    plugin.midi(0, 0xB0, 7, 127);
    plugin.midi(0, 0x80, 60, 0);
    // Pumps until all three messages are listed rather than waiting a fixed time.
    ASSERT_TRUE(pump_until(plugin, [&] { return monitor.lines().size() == 3; }));
    // The first message sent is at the front, so the lines keep the order in which the messages
    // arrived.
    EXPECT_EQ(monitor.lines().front(), "Ch  1  Note On        C4    60  100");
    pump(plugin, 150);
    EXPECT_TRUE(test::matches_golden(test::screenshot(extra_->id()), "editor/dialogs", "midi_monitor"));
    // Cleared before the editor closes, because closing the editor also removes the monitor, as
    // the last check confirms.
    extra_ = nullptr;
    plugin.call(vst::effEditClose);
    EXPECT_FALSE(editor.state().MidiMonitor);
}

}  // namespace
}  // namespace tk::editor
