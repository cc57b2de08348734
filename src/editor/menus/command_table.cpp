/*
 * Builds the editor's command table once and looks commands up in it. Each CommandRow covers the
 * run of ids starting at its Id, one id for each entry in its Texts. The row's menu rules receive
 * a MenuContext and the command's index in that run, and read engine, settings and global state
 * through the small accessors here. From these they decide each item's check mark, disabled state,
 * caption and how many items show. find_command maps an id back to its row and index for
 * run_command, which then calls the row's handler or toggles its Flag.
 */
#include "editor/menus/command_table.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "editor/browser/browser_items.h"
#include "editor/menus/command_handlers.h"
#include "editor/menus/menu_values.h"
#include "editor/window/editor_size.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_variants.h"

namespace tk::editor {

namespace {

using Texts = std::vector<std::string>;

// Numbered captions: counted(16) gives "1" to "16"; shownFrom shifts the first number.
Texts counted(int count, int shownFrom = 1)
{
    Texts texts;
    for (int i = 0; i < count; ++i) texts.push_back(std::to_string(shownFrom + i));
    return texts;
}

// prefixed("Scheme ", 3) gives "Scheme 1", "Scheme 2" and "Scheme 3".
Texts prefixed(const std::string& prefix, int count)
{
    Texts texts;
    for (int i = 0; i < count; ++i) texts.push_back(prefix + std::to_string(i + 1));
    return texts;
}

// One caption per size choice, so the window-size run has as many ids as kSizeChoices has entries,
// and index i picks kSizeChoices[i].
Texts size_captions()
{
    Texts texts;
    for (const SizeChoice& choice : kSizeChoices) texts.emplace_back(choice.Caption);
    return texts;
}

// Twenty captions, "Main" then "Out 2" to "Out 20"; they set the run length, while output_text
// supplies what the menu shows.
Texts output_texts()
{
    Texts texts{"Main"};
    for (int i = 1; i < 20; ++i) texts.push_back("Out " + std::to_string(i + 1));
    return texts;
}

// The 24 letters C to Z fix the place run at 24 ids; the menu shows Places entries in their stead,
// and only as many as Places holds.
Texts drive_letters()
{
    Texts texts;
    for (char drive = 'C'; drive <= 'Z'; ++drive) texts.push_back(std::string(1, drive) + ":");
    return texts;
}

// The Checked rules compare a values array's entry at the menu index with the current setting, so
// a row's Texts must not outnumber the array it is checked against.
template <std::size_t N>
constexpr bool chosen(const int (&values)[N], int index, int current)
{
    return values[index] == current;
}

const EngineState& engine(const MenuContext& m) { return m.State.Engine; }
const EditorSettings& settings(const MenuContext& m) { return m.State.Settings; }
const GlobalSettings& globals(const MenuContext& m) { return m.State.Plugin.module().globals(); }
const PartSlot& part_slot(const MenuContext& m, int part)
{
    return engine(m).Parts[static_cast<std::size_t>(part)];
}

// With either variant output setting nonzero the output count is fixed, so every stereo-output
// item is disabled.
bool fixed_outputs(const EngineState& e) { return e.VariantOutputs != 0 || e.VariantSingleOutput != 0; }

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A part another part can link to: loaded itself, with a valid preset.
bool linkable(const PartSlot& slot)
{
    const Instrument* instrument = slot.Instrument;
    // LinkedPart 0 keeps links from chaining, and the range check guards the Presets index that
    // link_text uses.
    return instrument && slot.LinkedPart == 0 && slot.PresetNr >= 0 &&
           slot.PresetNr < static_cast<int>(instrument->Presets.size());
}

// Caption for linking to part n, e.g. "-> piano.sf2 : Grand", or "---" for a part that cannot be
// linked.
std::string link_text(const MenuContext& m, int n)
{
    const PartSlot& other = part_slot(m, n);
    if (!linkable(other)) return "---";
    return "-> " + file_name(other.Instrument->FilePath) + " : " +
           other.Instrument->Presets[static_cast<std::size_t>(other.PresetNr)].Name;
}

// The index is ignored: the caption depends only on whether the menu's part is a link, holds an
// instrument or is empty.
std::string unload_text(const MenuContext& m, int)
{
    const PartSlot& slot = part_slot(m, m.Part);
    if (slot.LinkedPart != 0) return "&Remove link";
    if (slot.Instrument) return "&Unload instrument: " + slot.Instrument->FilePath;
    return "&Unload instrument";
}

// Caption for output pair n. Without the mono-pair view, pair 0 is "Main" and the others are
// numbered from 1, except under kHostImageLine, which numbers them from 0 ("Ins 3" for n 3). With
// the mono-pair view every pair, 0 included, names its two channels: n 3 gives "Out 7-8". snprintf
// keeps the text within 32 bytes.
std::string output_text(const MenuContext& m, int n)
{
    const EngineState& e = engine(m);
    if (n == 0 && !e.ShowOutputsAsMonoPair) return "Main";
    const char* word = e.HostKind == kHostEmagic ? "Aux" : e.HostKind == kHostImageLine ? "Ins" : "Out";
    char text[32];
    if (e.ShowOutputsAsMonoPair)
        std::snprintf(text, sizeof text, "%s %i-%i", word, 2 * n + 1, 2 * n + 2);
    else
        std::snprintf(text, sizeof text, "%s %i", word, e.HostKind == kHostImageLine ? n : n + 1);
    return text;
}

// A scheme is checked when its stored adjustment equals the four current global colour values.
bool scheme_in_use(const MenuContext& m, int i)
{
    const GlobalSettings& g = globals(m);
    ColourAdjustment now{g.ColorHue, g.ColorSaturation, g.ColorLuminance, g.ColorLightness};
    return m.State.Schemes[static_cast<std::size_t>(i)].Adjustment == now;
}

// Runs must not overlap, since find_command returns the first row whose range holds an id.
std::vector<CommandRow> make_table()
{
    using M = const MenuContext&;
    // Flag rows need no Run, because run_command toggles the int they return. Quality, middle C,
    // Enter and Tab modes store the index itself, capture mode stores index + 1, and channels are
    // stored 0-based under captions 1 to 16. The scheme and place rows use Shown, so their menus
    // can list fewer items than their id range holds.
    return {
        // The multi.
        {.Id = CommandId::OpenMulti, .Texts = {"&Open..."}, .Run = open_multi_command, .ChangesMulti = true},
        {.Id = CommandId::SaveMultiAs, .Texts = {"&Save As..."}, .Run = save_multi_as_command, .ChangesMulti = true},
        {.Id = CommandId::ArchiveMulti,
         .Texts = {"&Archive As..."},
         .Run = archive_multi_command,
         .ChangesMulti = true},
        {.Id = CommandId::ResetMulti, .Texts = {"&Reset"}, .Run = reset_multi_command, .ChangesMulti = true},
        {.Id = CommandId::QualityNormal,
         .Texts = {"Normal", "High", "Medium"},
         .Run = set_quality,
         .Checked = [](M m, int i) { return engine(m).HQResampling == i; }},
        {.Id = CommandId::MasterLevelFirst,
         .Texts = {"+24 dB", "+18 dB", "+12 dB", "+9 dB", "+6 dB", "+3 dB", "0 dB", "-3 dB", "-6 dB (default)", "-9 dB",
                   "-12 dB", "-18 dB", "-24 dB"},
         .Run = set_master_level_command,
         .Checked = [](M m, int i) { return chosen(kMasterLevels, i, static_cast<int>(engine(m).MasterLevel)); }},
        {.Id = CommandId::VelocitySensitivityFirst,
         .Texts = {"-5", "-4", "-3", "-2", "-1", "Normal", "+1", "+2", "+3", "+4", "+5"},
         .Run = set_velocity_sensitivity,
         .Checked = [](M m, int i) { return chosen(kVelocitySensitivities, i, engine(m).VelocitySensitivity); }},
        {.Id = CommandId::PolyphonyLimiter, .Texts = {"&Polyphony Limiter..."}, .Run = polyphony_limiter},
        {.Id = CommandId::MidiAutomation, .Texts = {"&MIDI Automation..."}, .Run = midi_automation},
        {.Id = CommandId::MidiFilter, .Texts = {"&MIDI Filter..."}, .Run = open_midi_filter},
        {.Id = CommandId::GeneralMidiAutoload,
         .Texts = {"Autoload General MIDI banks"},
         .Flag = [](EditorState& s) { return &s.Engine.GeneralMidiLoad; }},
        {.Id = CommandId::ReceiveProgramChanges,
         .Texts = {"Receive Program Changes"},
         .Flag = [](EditorState& s) { return &s.Engine.ReceiveProgramChanges; }},

        // The setup.
        {.Id = CommandId::StereoOutputsFirst,
         .Texts = counted(20),
         .Run = set_stereo_outputs,
         .Checked = [](M m, int i) { return i == engine(m).StereoOutputs; },
         .Disabled = [](M m, int i) {
             // Under kHostEmagic only the first 16 counts can be picked. The check mark compares
             // the index with StereoOutputs, so the stored value is one less than the caption: 3
             // checks "4".
             return fixed_outputs(engine(m)) || (engine(m).HostKind == kHostEmagic && i > 15);
         }},
        {.Id = CommandId::PreloadFirst,
         .Texts = {"Off", "0 ms", "250 ms", "500 ms", "750 ms", "1 sec", "2 sec", "3 sec", "4 sec", "5 sec", "10 sec",
                   "15 sec", "20 sec", "30 sec"},
         .Run = set_preload,
         .Checked = [](M m, int i) { return chosen(kPreloadTimes, i, engine(m).StreamingPreloadTime); }},
        {.Id = CommandId::ReloadSamples, .Texts = {"Reload samples"}, .Run = reload_samples_command},
        {.Id = CommandId::StreamingSizeFirst,
         .Texts = {"8 KB", "16 KB", "24 KB", "32 KB (default)", "48 KB", "64 KB", "128 KB"},
         .Run = set_streaming_size,
         .Checked = [](M m, int i) { return chosen(kStreamingSizes, i, engine(m).StreamingSize); }},
        {.Id = CommandId::WorkersFirst,
         .Texts = {"Off", "Dual Core (2xCPU)", "Quad Core (4xCPU)", "Multi Core (8xCPU)"},
         .Run = set_workers,
         .Checked = [](M m, int i) { return chosen(kWorkerCounts, i, globals(m).Multiprocessing); }},
        {.Id = CommandId::CustomColours, .Texts = {"Custom..."}, .Run = custom_colours},
        {.Id = CommandId::ColourSchemeFirst,
         .Texts = prefixed("Scheme ", kColourSchemeSlots),
         .Run = apply_colour_scheme,
         .Checked = scheme_in_use,
         .Text = [](M m, int i) { return m.State.Schemes[static_cast<std::size_t>(i)].Name; },
         .Shown = [](M m) { return std::min(static_cast<int>(m.State.Schemes.size()), kColourSchemeSlots); }},
        {.Id = CommandId::FontFirst, .Texts = {"Dir...", "File...", "Instr..."}, .Run = choose_font},
        {.Id = CommandId::ResetFonts, .Texts = {"Reset"}, .Run = reset_fonts_command},
        {.Id = CommandId::OutputsAsMonoPair,
         .Texts = {"Show outputs as mono pair L+R"},
         .Flag = [](EditorState& s) { return &s.Engine.ShowOutputsAsMonoPair; }},
        {.Id = CommandId::ShowHiddenFolders,
         .Texts = {"Show hidden directories"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowHiddenDirs; }},
        {.Id = CommandId::ShowSystemFolders,
         .Texts = {"Show system directories"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowSystemDirs; }},
        {.Id = CommandId::LargeBrowser,
         .Texts = {"Large Browser"},
         .Flag = [](EditorState& s) { return &s.Settings.BrowserBig; }},
        {.Id = CommandId::StatusBar,
         .Texts = {"Status Bar"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowStatusBar; }},
        {.Id = CommandId::BrowserBackground,
         .Texts = {"Browser's background"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowBrowserBackgroundLines; }},
        {.Id = CommandId::Keyboard,
         .Texts = {"Keyboard"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowKeyboard; }},
        {.Id = CommandId::KeyboardZones,
         .Texts = {"Keyboard Zones"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowKeyboardZones; }},
        {.Id = CommandId::TransparentKnobs,
         .Texts = {"Transparent Knobs"},
         .Flag = [](EditorState& s) { return &s.Settings.ShowTransparentKnobs; }},
        {.Id = CommandId::RedMute,
         .Texts = {"Mute Color: Red/Yellow"},
         .Flag = [](EditorState& s) { return &s.Settings.RedMute; }},
        {.Id = CommandId::MiddleCFirst,
         .Texts = {"C3", "C4", "C5"},
         .Run = set_middle_c,
         .Checked = [](M m, int i) { return settings(m).MiddleC == i; }},
        {.Id = CommandId::WindowSizeFirst,
         .Texts = size_captions(),
         .Run = choose_window_size,
         .Checked = [](M m, int i) { return kSizeChoices[i].Size == m.State.Size; }},
        {.Id = CommandId::KeyCommandsOff,
         .Texts = {"Off"},
         .Flag = [](EditorState& s) { return &s.Settings.UseKeyCommandsOff; }},
        {.Id = CommandId::EnterOff,
         .Texts = {"Off", "On - used for loading sounds or opening folders"},
         .Run = set_enter_mode,
         .Checked = [](M m, int i) { return settings(m).UseEnterMode == i; }},
        {.Id = CommandId::TabOff,
         .Texts = {"Off", "On - used for switching between panels"},
         .Run = set_tab_mode,
         .Checked = [](M m, int i) { return settings(m).UseTabKeyMode == i; }},
        {.Id = CommandId::CaptureFirst,
         .Texts = {"Autodetect", "Windows Mode", "VST Mode"},
         .Run = set_capture,
         .Checked = [](M m, int i) { return settings(m).UseKeyMouseMode == i + 1; }},
        {.Id = CommandId::MouseWheelOff,
         .Texts = {"Off"},
         .Flag = [](EditorState& s) { return &s.Settings.UseMouseWheelOff; }},
        {.Id = CommandId::WheelSpeedFirst,
         .Texts = {"1x (Default)", "2x", "3x", "4x", "5 lines", "10 lines", "15 lines", "20 lines",
                   "One screen at time", "Half screen at time"},
         .Run = set_wheel_speed,
         .Checked = [](M m, int i) {
             // The wheel speed is read from the module's document rather than the editor settings,
             // the same place set_wheel_speed writes it.
             return chosen(kWheelSpeeds, i, m.State.Plugin.module().document().MouseWheelSpeed);
         }},
        {.Id = CommandId::ClearBeforePatchLoad,
         .Texts = {"Clear before Patch Load"},
         .Flag = [](EditorState& s) { return &s.Engine.ClearBeforePatchLoad; }},
        {.Id = CommandId::ClearBeforeSampleLoad,
         .Texts = {"Clear before Sample Load"},
         .Flag = [](EditorState& s) { return &s.Engine.ClearBeforeSampleLoad; }},
        {.Id = CommandId::MidiMonitor, .Texts = {"&MIDI Monitor..."}, .Run = open_midi_monitor},
        {.Id = CommandId::ResetSetup, .Texts = {"&Reset"}, .Run = setup_reset},

        // A part.
        {.Id = CommandId::LoadInstrument, .Texts = {"&Load Instrument..."}, .Run = load_instrument_dialog},
        {.Id = CommandId::ExportInstrument,
         .Texts = {"&Export Instrument..."},
         .Run = export_instrument,
         .Disabled = [](M m, int) { return !part_slot(m, m.Part).Instrument; },
         .ChangesMulti = true},
        {.Id = CommandId::UnloadInstrument,
         .Texts = {"&Remove instrument"},
         .Run = unload_instrument,
         .Disabled = [](M m, int) { return part_slot(m, m.Part).LinkedPart == 0 && !part_slot(m, m.Part).Instrument; },
         .Text = unload_text},
        {.Id = CommandId::LinkFirst,
         .Texts = prefixed("&Link ", kPartCount),
         .Run = link_to_part,
         .Disabled = [](M m, int n) { return !linkable(part_slot(m, n)) || n == m.Part; },
         .Text = link_text},
        {.Id = CommandId::ResetPart, .Texts = {"&Reset"}, .Run = reset_part_command},
        {.Id = CommandId::ChannelFirst,
         .Texts = counted(16),
         .Run = set_channel,
         .Checked = [](M m, int c) { return engine(m).PartChannel[m.Part] == c; }},
        {.Id = CommandId::OutputFirst,
         .Texts = output_texts(),
         .Run = set_output,
         .Checked = [](M m, int n) { return part_slot(m, m.Part).Out == n; },
         .Disabled = [](M m, int n) { return n > engine(m).LastOutputPair; },
         .Text = output_text},

        // The browser.
        {.Id = CommandId::FileFilterFirst,
         .Texts = {"Tonekeeper (*.bank)", "Soundfont (*.sf2)", "Giga (*.gig)", "Sfz (*.sfz)", "Emulatorx (*.exb)",
                   "Halion (*.fxp)", "Kontakt (*.nki)", "Wave (*.wav)", "Aiff (*.aif, *.aiff)", "Folders",
                   "Sample Folders 'Samples', 'Waves', 'SamplePool'", "Tonekeeper Collection (*.col)"},
         .Run = toggle_file_filter,
         .Checked = [](M m, int f) { return settings(m).BrowserExtFilter[f] != 0; }},
        {.Id = CommandId::RootFolder, .Texts = {"Root Directory..."}, .Run = choose_root_folder},
        {.Id = CommandId::PlaceFirst,
         .Texts = drive_letters(),
         .Run = choose_place,
         .Text = [](M m, int i) { return m.Places[static_cast<std::size_t>(i)]; },
         .Shown = [](M m) { return static_cast<int>(m.Places.size()); }},
    };
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the row pointers find_command
// returns stay valid.
const std::vector<CommandRow>& command_table()
{
    static const std::vector<CommandRow> table = make_table();
    return table;
}

// Linear scan over the runs: id 163 falls in the channel run that starts at 161 with 16 texts,
// giving index 2, caption "3". Texts.size(), not Shown, sets the range, so an id past the shown
// items still resolves and its handler must check the index. An id in no run gives a null Row.
FoundCommand find_command(CommandId id)
{
    int number = static_cast<int>(id);
    for (const CommandRow& row : command_table()) {
        int first = static_cast<int>(row.Id);
        if (number >= first && number < first + static_cast<int>(row.Texts.size())) return {&row, number - first};
    }
    return {};
}

}  // namespace tk::editor
