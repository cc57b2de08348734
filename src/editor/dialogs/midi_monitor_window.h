#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "editor/dialogs/dialog_controls.h"
#include "editor/dialogs/dialog_window.h"

namespace tk {
class PluginInstance;
}

namespace tk::editor {

class EditorWindow;
struct EditorState;

// "MIDI Monitor": the MIDI messages the host sends the plug-in, newest last, while the
// window is open. It stays open beside the editor, which serves its events.
class MidiMonitorWindow {
public:
    static constexpr std::size_t kLinesKept = 200;

    explicit MidiMonitorWindow(EditorWindow& editor);
    ~MidiMonitorWindow();
    MidiMonitorWindow(const MidiMonitorWindow&) = delete;
    MidiMonitorWindow& operator=(const MidiMonitorWindow&) = delete;

    // False without a display.
    bool show();
    // Takes the messages that came in and handles the window's pending events; false once
    // it was closed.
    bool serve();
    // Shows what came in since the last call.
    void take_messages();
    DialogWindow& dialog() { return dialog_; }
    const std::deque<std::string>& lines() const { return lines_; }

private:
    EditorState& state_;
    PluginInstance& plugin_;
    DialogWindow dialog_;
    DialogList* list_ = nullptr;
    std::deque<std::string> lines_;
};

// One message as the monitor shows it: channel, kind and values; keys named as the
// keyboard names them (middleC as in the settings).
std::string midi_message_text(const std::uint8_t bytes[3], int middleC);

}  // namespace tk::editor
