/*
 * Formats and lists the MIDI messages that the plug-in hands to its monitor. The window turns
 * monitoring on in its constructor and off in its destructor. Each serve call drains the plug-in's
 * monitored queue into a deque capped at kLinesKept lines, refreshes the list, then processes the
 * window's events.
 */
#include "editor/dialogs/midi_monitor_window.h"

#include <cstdio>

#include "editor/part_panel/keyboard_geometry.h"
#include "editor/window/editor_window.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

std::string midi_message_text(const std::uint8_t bytes[3], int middleC)
{
    static constexpr const char* kKinds[] = {"Note Off", "Note On",       "Poly Pressure",    "Controller",
                                             "Program",  "Chan Pressure", "Pitch Bend"};
    const int status = bytes[0], d1 = bytes[1], d2 = bytes[2];
    char text[96];
    // A data byte in the status position, or a system message (0xF0 and up), has no kind here and
    // is shown as three hex bytes.
    if (status < 0x80 || status >= 0xF0) {
        std::snprintf(text, sizeof text, "%02X %02X %02X", status, d1, d2);
        return text;
    }
    // Statuses 0x80 to 0xE0 map to indices 0 to 6 of kKinds, so 0x93 gives "Note On" on channel 4.
    const int kind = (status >> 4) - 8;
    const int channel = (status & 0x0F) + 1;
    const char* name = kKinds[kind];
    switch (status & 0xF0) {
    case 0x80:
    case 0x90:
    case 0xA0:
        std::snprintf(text, sizeof text, "Ch %2d  %-14s %-4s %3d  %3d", channel, name, key_name(d1, middleC).c_str(), d1, d2);
        break;
    case 0xC0:
    case 0xD0:
        std::snprintf(text, sizeof text, "Ch %2d  %-14s %3d", channel, name, d1);
        break;
    case 0xE0:
        // A 14-bit bend centred on zero: d1 = 0, d2 = 64 gives 0, and d1 = d2 = 127 gives 8191.
        std::snprintf(text, sizeof text, "Ch %2d  %-14s %+5d", channel, name, (d1 | d2 << 7) - 8192);
        break;
    // Only controller messages (0xB0) reach this case.
    default:
        std::snprintf(text, sizeof text, "Ch %2d  %-14s %3d  %3d", channel, name, d1, d2);
        break;
    }
    return text;
}

MidiMonitorWindow::MidiMonitorWindow(EditorWindow& editor)
    : state_(editor.state()), plugin_(state_.Plugin), dialog_("MIDI Monitor", 360, 420)
{
    list_ = &dialog_.add<DialogList>(ui::Rect{5, 5, 350, 370}, [](int) {}, [](int) {});
    dialog_.add<DialogButton>(ui::Rect{140, 385, 80, 25}, "Clear", [this] {
        lines_.clear();
        list_->set_rows({});
        dialog_.redraw();
    });
    // What came while no monitor looked is not shown.
    plugin_.monitored_midi().drain([](const std::uint8_t*) {});
    plugin_.monitor_midi(true);
}

MidiMonitorWindow::~MidiMonitorWindow() { plugin_.monitor_midi(false); }

bool MidiMonitorWindow::show() { return dialog_.show(); }

void MidiMonitorWindow::take_messages()
{
    bool any = false;
    plugin_.monitored_midi().drain([&](const std::uint8_t* bytes) {
        lines_.push_back(midi_message_text(bytes, state_.Settings.MiddleC));
        // Once more than kLinesKept (200) lines are held, the oldest goes first.
        if (lines_.size() > kLinesKept) lines_.pop_front();
        any = true;
    });
    // Without new messages the list is left as it is and no redraw is done.
    if (!any) return;
    const int last = static_cast<int>(lines_.size()) - 1;
    list_->set_rows({lines_.begin(), lines_.end()}, last);
    dialog_.redraw();
}

bool MidiMonitorWindow::serve()
{
    if (dialog_.closed() || !dialog_.window()) return false;
    take_messages();
    dialog_.window()->process_events();
    return !dialog_.closed();
}

}  // namespace tk::editor
