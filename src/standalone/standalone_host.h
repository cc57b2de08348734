#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/alsa_pcm_output.h"
#include "platform/audio/jack_output.h"
#include "platform/audio/sequencer_input.h"
#include "platform/vst/vst_abi.h"
#include "standalone/device_renderer.h"
#include "standalone/file_selector.h"
#include "standalone/host_keys.h"
#include "standalone/standalone_settings.h"
#include "standalone/system_menu.h"

namespace tk {

namespace platform {
class UserPrompts;
}

using PluginFactory = std::function<vst::AEffect*(vst::HostCallback)>;
using SequencerFactory = std::function<std::unique_ptr<platform::SequencerApi>()>;

struct HostSetup {
    std::string ProgramPath;  // settings and audioMasterGetDirectory live beside it
    platform::UserPrompts* Prompts = nullptr;
    PluginFactory Factory;       // empty: the plug-in object of this program
    SequencerFactory Sequencer;  // empty: the ALSA sequencer
    ChooseHostFile ChooseFile;   // empty: the plug-in's file selector answers 0
    bool Debug = false;          // "-debug": the plug-in writes its diagnostics
};

// The three parts of the status bar.
struct StatusTexts {
    std::string Device;  // " JACK: 1.25%", " ALSA: 0.50%" or " Stopped"
    std::string Buffer;  // "name : 1024 samples"
    std::string Midi;    // " MIDI Input: name", or the last message for two seconds
};

// What the plug-in announced at start.
struct PluginAnswers {
    vst::VstIntPtr VstVersion = 0;
    bool ReceivesEvents = false;
    bool ReceivesMidi = false;
    bool MidiProgramNames = false;
    bool IsSynth = false;
    std::vector<vst::VstPinProperties> Pins;
};

// The standalone program around the plug-in object: creates it in-process, talks to it
// through the plug-in interface only, plays it on one output device (ALSA or JACK) and
// feeds it from one MIDI input. One per process; all calls on the user-interface thread.
class StandaloneHost final : private platform::MidiMessageSink {
public:
    static constexpr int kDefaultEditorWidth = 500;
    static constexpr int kDefaultEditorHeight = 252;
    static constexpr int kIdleMs = 100;
    static constexpr int kStatusMs = 1000;
    static constexpr int kAlsaBufferFrames = 8192;
    static constexpr int kAlsaBlockFrames = 2048;

    // Reads the device settings, creates the plug-in and sends it the start-up calls.
    explicit StandaloneHost(HostSetup setup);
    // Stops the devices and closes the plug-in, in that order.
    ~StandaloneHost();
    StandaloneHost(const StandaloneHost&) = delete;
    StandaloneHost& operator=(const StandaloneHost&) = delete;

    // Before start_devices: the output (None keeps the stored one) and the MIDI port
    // (empty keeps the stored one) to use instead of those the settings name.
    void prefer(OutputPath path, const std::string& name, const std::string& midiPort);
    // Opens the chosen output and MIDI input, between the plug-in's suspend and resume.
    void start_devices();

    vst::AEffect* effect() const { return effect_; }
    const PluginAnswers& answers() const { return answers_; }
    // Hands `multiText` to the plug-in as its state.
    void restore(const std::string& multiText);

    // Device choices; each runs the device-change sequence and saves the settings.
    void select_alsa(const std::string& name);
    void select_jack(const std::string& server);
    void select_midi(const std::string& port);  // empty: "Off"
    void set_sample_rate(float rate);
    void toggle_run();
    // The routing dialog's result; saved when a JACK server is chosen.
    void set_routing(const RoutingTable& routing);
    const DeviceSettings& settings() const { return settings_; }
    OutputPath output() const { return output_; }
    bool output_running() const;
    bool midi_open() const { return midi_.is_open(); }
    const std::string& midi_name() const { return midiName_; }
    float sample_rate() const { return sampleRate_; }
    int block_size() const { return blockSize_; }
    // Full names of the JACK ports, empty unless JACK runs.
    std::vector<std::string> jack_output_ports() const { return jack_.output_port_names(); }
    std::string jack_midi_port() const { return jack_.midi_port_name(); }

    // The "&System" menu as it stands (device lists read afresh) and its commands.
    SystemMenu system_menu();
    // False for a command that is not the menu's.
    bool command(int id);
    bool exit_requested() const { return exitRequested_; }

    // Timers: idle every 100 ms, status every 1000 ms.
    void idle_tick();
    void status_tick();
    const StatusTexts& status() const { return status_; }

    // A MIDI message from the window's own sources, played with the next block.
    void play_midi(const std::uint8_t bytes[3]);

    // The plug-in's host callback.
    vst::VstIntPtr answer(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float opt);

    // For the window: the editor's size, and the frame size the plug-in last asked for
    // (0 x 0 before it asked), which is not taken while the window is maximised.
    int editor_width() const { return editorWidth_; }
    int editor_height() const { return editorHeight_; }
    int requested_width() const { return requestedWidth_; }
    int requested_height() const { return requestedHeight_; }
    void set_maximised(bool maximised) { maximised_ = maximised; }
    // Called when the plug-in asks for a frame of width x height and it is not maximised.
    void on_size_request(std::function<void(int, int)> resize) { sizeRequest_ = std::move(resize); }

    // The editor in the frame window `parent` (an X11 window id), through the plug-in.
    void open_editor(unsigned long parent);
    void close_editor();
    void editor_idle();
    void editor_key(bool down, const HostKey& key);
    void wheel(bool forward);
    // The frame's client area changed to width x height.
    void frame_resized(int width, int height);

    // The program's folder with a trailing "/".
    const std::string& directory() const { return directory_; }

private:
    void midi_message(const std::uint8_t bytes[3]) noexcept override;
    vst::VstIntPtr call(vst::VstInt32 opcode, vst::VstInt32 index = 0, vst::VstIntPtr value = 0, void* ptr = nullptr,
                        float opt = 0.0f);
    void create_plugin(const PluginFactory& factory);
    void start_up_calls();
    void resume_calls();
    void change_devices(const std::function<void()>& change);
    void stop_output();
    void start_output();
    void open_jack();
    void open_alsa();
    void open_midi();
    void check_devices();
    void lose_output(const std::string& text);
    void choose_from_names();
    void save_settings();
    void report(const std::string& caption, const std::string& text);
    std::vector<std::string> alsa_names() const;
    std::vector<std::string> midi_names();

    HostSetup setup_;
    std::string directory_;
    vst::AEffect* effect_ = nullptr;
    PluginAnswers answers_;
    int editorWidth_ = kDefaultEditorWidth;
    int editorHeight_ = kDefaultEditorHeight;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    bool maximised_ = false;
    bool editorOpen_ = false;
    std::function<void(int, int)> sizeRequest_;
    FileSelector fileSelector_;
    bool exitRequested_ = false;

    DeviceSettings settings_;
    OutputPath output_ = OutputPath::Alsa;
    bool midiSelected_ = false;
    float sampleRate_ = 44100.0f;
    int blockSize_ = kAlsaBlockFrames;
    std::string midiName_;

    MidiQueue inputQueue_;   // [MIDI input thread] pushes
    MidiQueue windowQueue_;  // [user-interface thread] pushes
    MidiActivity activity_;
    DeviceRenderer renderer_;
    platform::JackOutput jack_;
    platform::AlsaPcmOutput alsa_;
    platform::SequencerInput midi_;
    StatusTexts status_;
    std::vector<std::string> menuAlsa_, menuJack_, menuMidi_;  // what the menu's commands name
};

}  // namespace tk
