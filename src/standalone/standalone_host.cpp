/*
 * Hosts one VST plug-in in a standalone process. It creates the plug-in through a factory and
 * drives its dispatcher, sends audio through a renderer to a JACK client or an ALSA device, and
 * feeds MIDI from a sequencer input. A file-level pointer lets the plug-in's host callback reach
 * the single StandaloneHost, whose answer method replies. Most device changes go through
 * change_devices: suspend the plug-in, stop output, apply the change, restart, resume with the
 * current rate and block size, refresh the status texts and save. system_menu stores the device
 * lists it shows, and command maps ids back through those stored lists, so commands must refer to
 * the latest menu.
 */
#include "standalone/standalone_host.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "platform/prompts/user_prompts.h"
#include "platform/vst/effect_base.h"
#include "platform/vst/host_answers.h"
#include "plugin/plugin_instance.h"
#include "plugin/zone_dump.h"
#include "standalone/host_answers.h"

namespace tk {

namespace {

constexpr const char* kCaption = "Tonekeeper";
constexpr const char* kClientName = "Tonekeeper";
// The last MIDI bytes stay in the status bar for this long after they arrive.
constexpr std::int64_t kMidiShownMs = 2000;

// The one host of the process, for the plug-in's callback.
StandaloneHost* g_host = nullptr;

vst::VstIntPtr host_callback(vst::AEffect*, vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                             float opt)
{
    // Returns 0 when no host exists, before the constructor sets g_host or after the destructor
    // clears it.
    return g_host ? g_host->answer(opcode, index, value, ptr, opt) : 0;
}

std::string folder_of(const std::string& programPath)
{
    std::string folder = std::filesystem::path(programPath).parent_path().string();
    // Guarantees a trailing slash: "/opt/tk/prog" gives "/opt/tk/", and a bare file name, whose
    // parent is empty, gives "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::int64_t now_ms()
{
    // Milliseconds on CpuMeter's clock; status_tick compares this value with activity_.AtMs.
    return std::chrono::duration_cast<std::chrono::milliseconds>(CpuMeter::Clock::now().time_since_epoch()).count();
}

std::string percent_text(double value)
{
    char text[32];
    // Two decimals and a percent sign, so 3.5 gives "3.50%".
    std::snprintf(text, sizeof text, "%.2f%%", value);
    return text;
}

// A device that would not open, as the first thing a new user may see: what failed
// and where to choose another.
std::string device_failure(std::string problem)
{
    // Capitalises only a lowercase ASCII first letter: "cannot connect" becomes "Cannot connect:
    // choose an output in the System menu."
    if (!problem.empty() && problem[0] >= 'a' && problem[0] <= 'z') problem[0] = static_cast<char>(problem[0] - 32);
    return problem + ": choose an output in the System menu.";
}

// `names` with `extra` added at the end when it is not among them.
std::vector<std::string> with_name(std::vector<std::string> names, const std::string& extra)
{
    // An empty extra is never added, and neither is a name already listed.
    if (!extra.empty() && std::find(names.begin(), names.end(), extra) == names.end()) names.push_back(extra);
    return names;
}

SubMenu device_menu(const char* text, const std::vector<std::string>& names, int& command, bool selected,
                    const std::string& chosen)
{
    SubMenu menu{text, {}, false};
    for (const std::string& name : names) {
        const bool checked = selected && name == chosen;
        // command is advanced through the reference, so the ALSA, JACK and MIDI menus take
        // consecutive ids in call order, which command() depends on.
        menu.Items.push_back({command++, name, checked, false});
        menu.Checked = menu.Checked || checked;
    }
    return menu;
}

}  // namespace

StandaloneHost::StandaloneHost(HostSetup setup)
    : setup_(std::move(setup)),
      directory_(folder_of(setup_.ProgramPath)),
      fileSelector_(setup_.ChooseFile),
      renderer_(inputQueue_, windowQueue_, activity_),
      midi_(setup_.Sequencer ? setup_.Sequencer() : platform::make_alsa_sequencer())
{
    // g_host is set before the plug-in is created, so callbacks made during creation are answered.
    g_host = this;
    read_device_settings(settings_, setup_.ProgramPath);
    // A named device leaves output_ at None until choose_from_names picks the path.
    if (settings_.DeviceNamed) output_ = OutputPath::None;
    sampleRate_ = settings_.SampleRate;
    create_plugin(setup_.Factory ? setup_.Factory : PluginFactory(tk::create_plugin));
    // Start-up calls are made only for a plug-in that passed the checks; otherwise call() returns
    // 0 for every call.
    if (effect_) start_up_calls();
}

StandaloneHost::~StandaloneHost()
{
    // The plug-in is suspended and all devices and MIDI are stopped before its editor and the
    // plug-in itself are closed; g_host is cleared last.
    call(vst::effMainsChanged, 0, 0);
    jack_.stop();
    alsa_.stop();
    midi_.close();
    call(vst::effMainsChanged, 0, 0);
    call(vst::effEditClose);
    call(vst::effClose);
    g_host = nullptr;
}

void StandaloneHost::create_plugin(const PluginFactory& factory)
{
    vst::AEffect* effect = factory(&host_callback);
    if (!effect) {
        report(kCaption, "Plugin initialize error.");
        return;
    }
    // effect_ is set only when both the magic number and processReplacing check out; otherwise a
    // warning is reported and effect_ stays null.
    if (effect->magic != vst::kEffectMagic || !effect->processReplacing) {
        report(kCaption, "Not vst plugin!");
        return;
    }
    effect_ = effect;
}

vst::VstIntPtr StandaloneHost::call(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr,
                                    float opt)
{
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

void StandaloneHost::start_up_calls()
{
    call(vst::effOpen);
    call(vst::effGetPlugCategory);
    call(vst::effSetSampleRate, 0, 0, nullptr, sampleRate_);
    call(vst::effSetBlockSize, 0, blockSize_);
    call(vst::effMainsChanged, 0, 1);
    answers_.VstVersion = call(vst::effGetVstVersion);
    // The strings are held in std::string because effCanDo takes a non-const pointer.
    std::string events = "receiveVstEvents", midi = "receiveVstMidiEvent", names = "midiProgramNames";
    answers_.ReceivesEvents = call(vst::effCanDo, 0, 0, events.data()) == 1;
    answers_.ReceivesMidi = call(vst::effCanDo, 0, 0, midi.data()) == 1;
    answers_.MidiProgramNames = call(vst::effCanDo, 0, 0, names.data()) == 1;
    answers_.IsSynth = (effect_->flags & vst::effFlagsIsSynth) != 0;
    // A negative output count gives an empty pin list.
    answers_.Pins.assign(static_cast<std::size_t>(std::max(effect_->numOutputs, 0)), vst::VstPinProperties{});
    for (int i = 0; i < effect_->numOutputs; ++i)
        call(vst::effGetOutputProperties, i, 0, &answers_.Pins[static_cast<std::size_t>(i)]);
    vst::ERect* rect = nullptr;
    call(vst::effEditGetRect, 0, 0, &rect);
    // The editor size is adopted only when a rectangle comes back with positive width and height;
    // otherwise the previous size stands.
    if (rect && rect->right > rect->left && rect->bottom > rect->top) {
        editorWidth_ = rect->right - rect->left;
        editorHeight_ = rect->bottom - rect->top;
    }
}

void StandaloneHost::resume_calls()
{
    // Rate and block size are sent again before resuming, because opening a device may have
    // changed both.
    call(vst::effSetSampleRate, 0, 0, nullptr, sampleRate_);
    call(vst::effSetBlockSize, 0, blockSize_);
    call(vst::effMainsChanged, 0, 1);
}

void StandaloneHost::restore(const std::string& multiText)
{
    // Copied because effSetChunk takes a non-const pointer.
    std::string chunk = multiText;
    call(vst::effSetChunk, 0, static_cast<vst::VstIntPtr>(chunk.size()), chunk.data());
}

void StandaloneHost::report(const std::string& caption, const std::string& text)
{
    // Without Prompts, reports are silently dropped.
    if (setup_.Prompts) setup_.Prompts->message(caption, text, platform::MessageKind::Warning);
}

// A stored name selects its device again; the menus always list it.
void StandaloneHost::choose_from_names()
{
    // Runs only once: clearing DeviceNamed stops later calls from overriding output_. JACK wins
    // when both names are stored.
    if (!settings_.DeviceNamed) return;
    output_ = !settings_.JackServer.empty()   ? OutputPath::Jack
              : !settings_.AlsaDevice.empty() ? OutputPath::Alsa
                                              : OutputPath::None;
    settings_.DeviceNamed = false;
}

void StandaloneHost::prefer(OutputPath path, const std::string& name, const std::string& midiPort)
{
    // None leaves the path alone; the name is stored after choose_from_names, so the preference
    // overrides the stored choice.
    if (path != OutputPath::None) {
        choose_from_names();
        output_ = path;
        (path == OutputPath::Jack ? settings_.JackServer : settings_.AlsaDevice) = name;
    }
    if (!midiPort.empty()) settings_.MidiInput = midiPort;
}

void StandaloneHost::start_devices()
{
    choose_from_names();
    midiSelected_ = !settings_.MidiInput.empty();
    call(vst::effMainsChanged, 0, 0);
    start_output();
    resume_calls();
    if (midiSelected_) open_midi();
    status_tick();
}

bool StandaloneHost::output_running() const
{
    // A device that runs but has been lost counts as stopped.
    return (jack_.running() && !jack_.lost()) || (alsa_.running() && !alsa_.lost());
}

void StandaloneHost::stop_output()
{
    // Both devices are stopped whatever the path, and the meter is reset.
    jack_.stop();
    alsa_.stop();
    renderer_.meter().reset();
}

void StandaloneHost::start_output()
{
    // MIDI queued while output was off is dropped before a device starts.
    renderer_.discard_queued_midi();
    if (output_ == OutputPath::Jack) open_jack();
    // ALSA opens only when JACK is not running.
    if (output_ == OutputPath::Alsa && !jack_.running()) open_alsa();
}

void StandaloneHost::open_jack()
{
    const std::string server =
        settings_.JackServer.empty() ? platform::jack_server_names({}).front() : settings_.JackServer;
    if (std::string problem = jack_.open(server, kClientName); !problem.empty()) {
        report(kCaption, device_failure(problem));
        return;
    }
    // The JACK server's rate and block size replace the host's, and the renderer is prepared with
    // them before activation.
    sampleRate_ = static_cast<float>(jack_.sample_rate());
    blockSize_ = jack_.block_size();
    renderer_.prepare(effect_, blockSize_, sampleRate_);
    renderer_.set_routing(settings_.Routing);
    renderer_.meter().reset();
    // An activation failure is reported, but the adopted rate and block size remain.
    if (std::string problem = jack_.activate(renderer_); !problem.empty()) report(kCaption, device_failure(problem));
}

void StandaloneHost::open_alsa()
{
    const std::string device = settings_.AlsaDevice.empty() ? alsa_names().front() : settings_.AlsaDevice;
    // ALSA always runs at 44100 Hz; the renderer is prepared for the whole buffer, while the
    // plug-in is told kAlsaBlockFrames.
    sampleRate_ = 44100.0f;
    blockSize_ = kAlsaBlockFrames;
    renderer_.prepare(effect_, kAlsaBufferFrames, sampleRate_);
    // settings_.Routing is left untouched.
    renderer_.set_routing(RoutingTable::stereo_fold());  // the device plays one stereo pair
    if (std::string problem = alsa_.start(device, 44100, kAlsaBufferFrames, kAlsaBlockFrames, renderer_);
        !problem.empty()) {
        report(kCaption, device_failure(problem));
        return;
    }
    renderer_.meter().reset();
}

void StandaloneHost::open_midi()
{
    std::string name;
    if (std::string problem = midi_.open(settings_.MidiInput, *this, name); !problem.empty()) {
        // The port name is the caption of the report; midiName_ stays as it was.
        report(settings_.MidiInput, problem);
        return;
    }
    midiName_ = name;
}

// The sequence every device change runs through.
void StandaloneHost::change_devices(const std::function<void()>& change)
{
    // The change runs while the plug-in is suspended and output is stopped; the plug-in is resumed
    // even if restarting fails, and settings are saved last.
    call(vst::effMainsChanged, 0, 0);
    stop_output();
    change();
    start_output();
    resume_calls();
    status_tick();
    save_settings();
}

void StandaloneHost::select_alsa(const std::string& name)
{
    // The lambdas capture by reference, which works because change_devices calls them before
    // returning.
    change_devices([&] {
        output_ = OutputPath::Alsa;
        settings_.AlsaDevice = name;
    });
}

void StandaloneHost::select_jack(const std::string& server)
{
    change_devices([&] {
        output_ = OutputPath::Jack;
        settings_.JackServer = server;
    });
}

void StandaloneHost::select_midi(const std::string& port)
{
    change_devices([&] {
        midi_.close();
        midiName_.clear();
        // An empty port means Off; this also restarts audio, since it goes through change_devices.
        midiSelected_ = !port.empty();
        settings_.MidiInput = port;
        if (midiSelected_) open_midi();
    });
}

void StandaloneHost::set_sample_rate(float rate)
{
    // The stored SampleRate persists, but start_output replaces sampleRate_ with the device's rate
    // when it opens JACK or ALSA.
    change_devices([&] { settings_.SampleRate = sampleRate_ = rate; });
}

void StandaloneHost::toggle_run()
{
    // The state is read before stopping: running means stop only, stopped means start again. The
    // plug-in is resumed either way.
    const bool wasRunning = output_running();
    call(vst::effMainsChanged, 0, 0);
    stop_output();
    if (!wasRunning) start_output();
    resume_calls();
    status_tick();
    save_settings();
}

void StandaloneHost::set_routing(const RoutingTable& routing)
{
    // The table is always stored, but it reaches the renderer and is saved only on the JACK path;
    // ALSA keeps the stereo fold.
    settings_.Routing = routing;
    if (output_ != OutputPath::Jack) return;
    renderer_.set_routing(routing);
    save_settings();
}

void StandaloneHost::save_settings()
{
    // The path and whether MIDI is selected are written along with the settings.
    write_device_settings(device_settings_text(settings_, output_, midiSelected_), setup_.ProgramPath);
}

std::vector<std::string> StandaloneHost::alsa_names() const
{
    // The stored device stays listed even when it is absent now.
    return with_name(platform::alsa_pcm_names(), settings_.AlsaDevice);
}

std::vector<std::string> StandaloneHost::midi_names()
{
    // The open input's client is busy on its reading thread; a short-lived second client
    // lists the ports meanwhile.
    std::vector<std::string> names;
    std::optional<platform::SequencerInput> lister;
    // The second client is created only while an input is open.
    if (midi_.is_open()) lister.emplace(setup_.Sequencer ? setup_.Sequencer() : platform::make_alsa_sequencer());
    for (const platform::SequencerPort& port : (lister ? *lister : midi_).ports()) names.push_back(port.Name);
    // Adds the current input under the name reported when it opened, falling back to the stored
    // port; nothing is added when MIDI is off.
    return with_name(names, midiSelected_ ? (midiName_.empty() ? settings_.MidiInput : midiName_) : std::string());
}

SystemMenu StandaloneHost::system_menu()
{
    menuAlsa_ = alsa_names();
    menuJack_ = platform::jack_server_names(settings_.JackServer);
    menuMidi_ = midi_names();
    SystemMenu menu;
    int command = kFirstDeviceCommand;
    const std::string midiChosen = midiName_.empty() ? settings_.MidiInput : midiName_;
    // An empty stored name checks the first listed entry, the same one open_alsa and open_jack
    // fall back to.
    const std::string alsaChosen = settings_.AlsaDevice.empty() ? menuAlsa_.front() : settings_.AlsaDevice;
    const std::string jackChosen = settings_.JackServer.empty() ? menuJack_.front() : settings_.JackServer;
    menu.Alsa = device_menu("&ALSA", menuAlsa_, command, output_ == OutputPath::Alsa, alsaChosen);
    menu.Jack = device_menu("&JACK", menuJack_, command, output_ == OutputPath::Jack, jackChosen);
    menu.Jack.Items.push_back({kCommandJackByName, "Other server...", false, false});
    menu.Midi = device_menu("MIDI &Input", menuMidi_, command, midiSelected_, midiChosen);
    menu.Midi.Items.push_back({command, "Off", !midiSelected_, false});
    const bool jack = output_ == OutputPath::Jack;
    menu.Rates.Text = "&JACK Clock";
    // Each rate item is checked when it rounds to the current rate, and its last flag is set
    // whenever the path is not JACK.
    for (int i = 0; i <= kCommandRate192000 - kCommandRate44100; ++i) {
        const float rate = kMenuRates[i];
        menu.Rates.Items.push_back({kCommandRate44100 + i, std::to_string(std::lround(rate)) + " Hz",
                                    std::lround(sampleRate_) == std::lround(rate), !jack});
    }
    menu.Rates.Checked = false;
    menu.RunAudio = {kCommandRunAudio, output_running() ? "Stop Audio" : "&Run Audio", false, false};
    menu.Routing = {kCommandRouting, "JACK &Routing...", false, !jack};
    menu.About = {kCommandAbout, "&About...", false, false};
    menu.Exit = {kCommandExit, "E&xit", false, false};
    return menu;
}

bool StandaloneHost::command(int id)
{
    // Sets exitRequested_ and returns true.
    if (id == kCommandExit) return exitRequested_ = true;
    if (id == kCommandRunAudio) {
        toggle_run();
        return true;
    }
    if (id >= kCommandRate44100 && id <= kCommandRate192000) {
        set_sample_rate(kMenuRates[id - kCommandRate44100]);
        return true;
    }
    auto index = static_cast<std::size_t>(id - kFirstDeviceCommand);
    // The unsigned index computed above is used only after this check.
    if (id < kFirstDeviceCommand) return false;
    if (index < menuAlsa_.size()) {
        select_alsa(menuAlsa_[index]);
        return true;
    }
    index -= menuAlsa_.size();
    if (index < menuJack_.size()) {
        select_jack(menuJack_[index]);
        return true;
    }
    index -= menuJack_.size();
    // With 2 ALSA, 1 JACK and 3 MIDI items, id offset 6 leaves index 3, equal to the MIDI count:
    // that is "Off", which selects an empty port; anything above is unknown.
    if (index > menuMidi_.size()) return false;
    select_midi(index < menuMidi_.size() ? menuMidi_[index] : std::string());
    return true;
}

// A device that went away is reported once and left stopped, its choice kept, so that
// choosing it again (or "Run Audio") reopens it.
void StandaloneHost::check_devices()
{
    if (jack_.running() && jack_.lost()) {
        const std::string reason = jack_.lost_reason();
        lose_output("The JACK server \"" + settings_.JackServer + "\" stopped" +
                    (reason.empty() ? std::string() : " (" + reason + ")") + "; audio output is off.");
    } else if (jack_.running() && jack_.block_size_changed()) {
        change_devices([] {});
    }
    // ALSA is checked separately from JACK.
    if (alsa_.running() && alsa_.lost())
        lose_output("The ALSA device \"" + settings_.AlsaDevice + "\" failed (" + alsa_.lost_reason() +
                    "); audio output is off.");
}

void StandaloneHost::lose_output(const std::string& text)
{
    // output_ is kept while the device stops; the plug-in is resumed and keeps getting idle calls.
    call(vst::effMainsChanged, 0, 0);
    stop_output();
    resume_calls();
    status_tick();
    report(kCaption, text);
}

void StandaloneHost::idle_tick()
{
    // Devices are checked before effIdle on each tick.
    check_devices();
    call(vst::effIdle);
}

void StandaloneHost::status_tick()
{
    const bool jack = output_ == OutputPath::Jack;
    if (output_running())
        status_.Device =
            (jack ? " JACK: " : " ALSA: ") + percent_text(static_cast<double>(renderer_.meter().percent()));
    else
        status_.Device = " Stopped";
    const std::string name = jack ? settings_.JackServer : settings_.AlsaDevice;
    status_.Buffer = output_ == OutputPath::None
                         ? std::string()
                         : name + " : " + std::to_string(jack ? blockSize_ : kAlsaBufferFrames) + " samples";
    const std::int64_t at = activity_.AtMs.load(std::memory_order_acquire);
    // A negative AtMs means nothing has arrived yet.
    if (at >= 0 && now_ms() - at <= kMidiShownMs) {
        const std::uint32_t bytes = activity_.Bytes.load(std::memory_order_relaxed);
        char text[48];
        // The three bytes are packed high to low, so 0x903C64 shows as "90 3C 64".
        std::snprintf(text, sizeof text, " MIDI Input: %02X %02X %02X", bytes >> 16 & 0xFF, bytes >> 8 & 0xFF,
                      bytes & 0xFF);
        status_.Midi = text;
    } else {
        status_.Midi = " MIDI Input: " + midiName_;
    }
}

void StandaloneHost::open_editor(unsigned long parent)
{
    vst::ERect* rect = nullptr;
    call(vst::effEditGetRect, 0, 0, &rect);
    // The parent window id is passed as a pointer-sized value; the editor counts as open only when
    // the plug-in returns nonzero.
    editorOpen_ = call(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent))) != 0;
}

void StandaloneHost::close_editor()
{
    // Safe to call repeatedly; only an open editor is closed.
    if (!editorOpen_) return;
    call(vst::effEditClose);
    editorOpen_ = false;
}

void StandaloneHost::editor_idle()
{
    if (editorOpen_) call(vst::effEditIdle);
}

void StandaloneHost::editor_key(bool down, const HostKey& key)
{
    // The character goes as index, the key code as value and the modifiers as the float argument.
    call(down ? vst::effEditKeyDown : vst::effEditKeyUp, key.Character, key.Code, nullptr, key.Modifiers);
}

void StandaloneHost::wheel(bool forward)
{
    // The float is +1 for forward and -1 for back.
    call(vst::effVendorSpecific, vst::kVendorWheel, vst::kVendorWheel2, nullptr, forward ? 1.0f : -1.0f);
}

void StandaloneHost::frame_resized(int width, int height)
{
    // Width and height are narrowed to 16-bit values.
    std::int16_t size[2] = {static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
    call(vst::effVendorSpecific, vst::kVendorSize, vst::kVendorSize2, size);
}

// Shown as it arrives, so that the status bar tells of input while no device runs.
void StandaloneHost::midi_message(const std::uint8_t bytes[3]) noexcept
{
    // System messages (status byte 0xF0 and above) are dropped; channel messages are noted for the
    // status bar and queued for the renderer.
    if (bytes[0] >= 0xF0) return;
    activity_.note(bytes);
    inputQueue_.push(bytes);
}

void StandaloneHost::play_midi(const std::uint8_t bytes[3])
{
    // Same filter as midi_message, but for notes played from the window; these go to windowQueue_.
    if (bytes[0] >= 0xF0) return;
    activity_.note(bytes);
    windowQueue_.push(bytes);
}

vst::VstIntPtr StandaloneHost::answer(vst::VstInt32 opcode, vst::VstInt32 index, vst::VstIntPtr value, void* ptr, float)
{
    switch (opcode) {
    case vst::audioMasterIdle:
        if (setup_.Prompts) setup_.Prompts->pump_messages(0);
        return 1;
    case vst::audioMasterSizeWindow:
        // Size requests are ignored while maximised; otherwise they are stored and forwarded to
        // sizeRequest_ when it is set.
        if (!maximised_) {
            requestedWidth_ = index;
            requestedHeight_ = static_cast<int>(value);
            if (sizeRequest_) sizeRequest_(requestedWidth_, requestedHeight_);
        }
        return 1;
    case vst::audioMasterOpenFileSelector:
        return ptr ? fileSelector_.open(*static_cast<vst::VstFileSelect*>(ptr)) : 0;
    case vst::audioMasterCloseFileSelector:
        return ptr ? fileSelector_.close(*static_cast<vst::VstFileSelect*>(ptr)) : 0;
    case vst::audioMasterGetBlockSize:
        return blockSize_;
    case vst::audioMasterCanDo:
        // With Debug set, the debug capability string is accepted before the normal host_can_do
        // check.
        if (setup_.Debug && ptr && std::string(static_cast<const char*>(ptr)) == kDebugCanDo) return 1;
        return host_can_do(static_cast<const char*>(ptr)) ? 1 : 0;
    case vst::audioMasterGetDirectory:
        // Points into directory_, which is set once in the constructor and lives as long as the
        // host.
        return reinterpret_cast<vst::VstIntPtr>(directory_.c_str());
    default:
        // Other opcodes go to the shared handler.
        return vst::answer_common_host_call(opcode, ptr);
    }
}

}  // namespace tk
