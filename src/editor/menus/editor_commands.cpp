/*
 * Defines the command handlers the table points to, plus the menu entry points. open_menu shows a
 * prepared popup through show_menu and passes the picked id to run_command. run_command finds the
 * row, refuses multi-changing commands while the document is busy, toggles a Flag or calls Run
 * with a Command, and then repaints. Handlers that touch engine state do so inside
 * with_engine_held or an EngineHold, and several skip their follow-up when the hold fails. Many
 * finish by saving with write_settings.
 */
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "editor/browser/browser_loading.h"
#include "editor/dialogs/colour_dialog.h"
#include "editor/dialogs/editor_dialogs.h"
#include "editor/dialogs/midi_filter_window.h"
#include "editor/dialogs/midi_monitor_window.h"
#include "editor/menus/command_handlers.h"
#include "editor/menus/editor_menus.h"
#include "editor/menus/menu_values.h"
#include "editor/menus/popup_menu.h"
#include "editor/part_panel/panel_input.h"
#include "editor/skin/skin.h"
#include "editor/window/editor_window.h"
#include "editor/window/open_editors.h"
#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "engine/streaming/loop_crossfade.h"
#include "engine/streaming/stream_file.h"
#include "loading/building/sample_data.h"
#include "loading/native/native_bank_writer.h"
#include "persistence/multi_archive.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "platform/files/path_lookup.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_variants.h"

namespace tk::editor {

namespace {

constexpr const char* kCaption = "Tonekeeper";

// Bundles the document, engine, prompts and a settings-writing callback for the persistence
// commands; the callback captures `state` by reference, so the context must not outlive it.
MultiCommandContext multi_context(EditorState& state)
{
    return {state.Plugin.module().document(), state.Engine, state.Plugin.prompts(),
            [&state] { state.write_settings(); }, true};
}

// Yes and Ok both count as consent; any other answer declines.
bool confirmed(EditorState& state, const char* text)
{
    auto answer = state.Plugin.prompts().message(kCaption, text, platform::MessageKind::Question);
    return answer == platform::PromptAnswer::Yes || answer == platform::PromptAnswer::Ok;
}

// Any nonzero value turns to 0, and 0 turns to 1.
void toggle(int& flag) { flag = flag ? 0 : 1; }

// Reading every sample again with the current streaming settings.
void reload_samples(EditorState& state)
{
    EngineState& engine = state.Engine;
    // The hold spans the whole reload; if it cannot be got, the user is told and nothing is
    // reread.
    EngineHold hold(engine);
    if (!hold) return tell_hold_timed_out(state.Plugin.prompts());
    // Rendering is suspended and every voice stopped because voices play from the sample data
    // about to be reread.
    engine.RenderSuspended.store(1);
    stop_all_voices(engine);
    platform::UserPrompts& prompts = state.Plugin.prompts();
    for (Instrument& instrument : engine.InstrumentPool) {
        if (instrument.Samples.empty()) continue;
        std::size_t count = instrument.Samples.size();
        for (std::size_t i = 0; i < count; ++i) {
            read_sample_frames(instrument.Samples[i], instrument.FilePath, engine.StreamingPreloadTime, &prompts);
            // Progress runs 0..1000 per instrument: with 4 samples it reports 250, 500, 750 and
            // 1000.
            prompts.progress(static_cast<int>(1000 * (i + 1) / count));
        }
        open_stream_files(instrument);
    }
    // Loop crossfades are prepared again only for parts with XFade set, after all frames are back.
    for (int p = 0; p < kPartCount; ++p)
        if (engine.Parts[static_cast<std::size_t>(p)].XFade != 0) prepare_loop_crossfades(engine, p);
    engine.RenderSuspended.store(0);
    count_resident_bytes(engine);
    // Progress is set to -1 after each long operation in this file.
    state.Progress = -1;
}

void reset_fonts(EditorState& state)
{
    // Only the three fonts are taken from a default EditorSettings; the fonts are rebuilt before
    // the layout is recomputed.
    EditorSettings defaults;
    state.Settings.DirFont = defaults.DirFont;
    state.Settings.FileFont = defaults.FileFont;
    state.Settings.InstrFont = defaults.InstrFont;
    state.make_fonts();
    state.compute_layout();
    state.write_settings();
}

void after_multi_change(EditorState& state)
{
    // After a multi is opened or reset, the current part is clamped into 0..kPartCount-1 and
    // latched keys are dropped.
    state.CurrentPart = std::clamp(state.CurrentPart, 0, kPartCount - 1);
    state.Progress = -1;
    for (auto& latched : state.PartView.Keys.Latched) latched.reset();
    rebuild_zone_strip(state);
}

}  // namespace

void unload_instrument(Command& c)
{
    EngineState& engine = c.Engine;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(c.Part)];
    Instrument* instrument = slot.Instrument;
    if (!instrument) return;
    // When another part holds the same instrument, unloading only detaches this part: it asks
    // nothing and leaves the instrument's data and voices alone.
    bool shared = std::any_of(engine.Parts.begin(), engine.Parts.end(),
                              [&](const PartSlot& p) { return &p != &slot && p.Instrument == instrument; });
    if (!shared && !confirmed(c.State, "Unload instrument ?")) return;
    EngineHold hold(engine);
    if (!hold) return tell_hold_timed_out(c.State.Plugin.prompts());
    // The slot is cleared before reelect_owners and the collection, so this part no longer counts
    // as a reference to the instrument.
    slot.Instrument = nullptr;
    slot.PresetNr = 0;
    slot.LinkedPart = 0;
    reelect_owners(engine);
    if (!shared) {
        // The part's voices play from its instrument's data, which is about to go.
        stop_part_voices(engine, c.Part);
        collect_unreferenced_instruments(engine);
        count_resident_bytes(engine);
    }
    rebuild_zone_strip(c.State);
}

void link_to_part(Command& c)
{
    // Index is the target part number in the link run; linking a part to itself does nothing.
    int target = c.Index;
    if (target == c.Part) return;
    if (!with_engine_held(c.Editor, [&] { link_part(c.Engine, c.Part, target); })) return;
    const BrowserMemory& memory = c.State.Browser.Memory[static_cast<std::size_t>(target)];
    // The target's browser memory is copied only when it has one stored; otherwise this part keeps
    // its own.
    if (memory.Stored) c.State.Browser.Memory[static_cast<std::size_t>(c.Part)] = memory;
    rebuild_zone_strip(c.State);
}

void load_instrument_dialog(Command& c)
{
    EditorSettings& s = c.State.Settings;
    std::string chosen = c.State.Plugin.prompts().choose_file(
        "Load instrument", s.LastInstrumentDir,
        "All Supported Formats (*.bank, *.col, *.sf2, *.sf3, *.gig, *.sfz, *.exb, *.fxp, *.fxb, *.nki, *.nkm, "
        "*.wav, *.aif, *.flac, *.ogg, *.opus)|"
        "*.bank;*.col;*.sf2;*.sf3;*.gig;*.sfz;*.exb;*.fxp;*.fxb;*.nki;*.nkm;"
        "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.oga;*.opus|"
        "Tonekeeper Collection (*.col)|*.col|Tonekeeper (*.bank)|*.bank|SoundFont (*.sf2, *.sf3)|*.sf2;*.sf3|"
        "Giga (*.gig)|*.gig|Sfz (*.sfz)|*.sfz|EmulatorX (*.exb)|*.exb|Halion (*.fxp, *.fxb)|*.fxp;*.fxb|"
        "Kontakt (*.nki, *.nkm)|*.nki;*.nkm|"
        "Wave (*.wav)|*.wav|Aiff (*.aif, *.aiff)|*.aif;*.aiff|"
        "Compressed samples (*.flac, *.ogg, *.opus)|*.flac;*.ogg;*.oga;*.opus");
    if (chosen.empty()) return;
    std::string folder = std::filesystem::path(chosen).parent_path().string();
    // The folder is kept with a trailing '/': choosing "/x/y/a.sf2" stores "/x/y/"; an empty
    // folder stays empty.
    s.LastInstrumentDir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    c.State.write_settings();
    load_into_part(c.State, c.Part, {chosen, -1});
}

// The part's instrument as a native bank; the part then refers to the written files.
void export_instrument(Command& c)
{
    Instrument* instrument = c.Engine.Parts[static_cast<std::size_t>(c.Part)].Instrument;
    // Nothing happens for an empty part or for an instrument without presets.
    if (!instrument || instrument->Presets.empty()) return;
    const std::string name = bank_name_for(*instrument);
    platform::UserPrompts& prompts = c.State.Plugin.prompts();
    std::string chosen = prompts.choose_save_file("Export Instrument", c.State.LastExportDir + name + ".bank",
                                                  "Tonekeeper Bank (*.bank)|*.bank");
    if (chosen.empty()) return;
    // Any other extension gets ".bank" appended: "Piano" becomes "Piano.bank" and "Piano.txt"
    // becomes "Piano.txt.bank".
    if (platform::lower_extension(chosen) != ".bank") chosen += ".bank";
    std::string folder = std::filesystem::path(chosen).parent_path().string();
    c.State.LastExportDir = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    NativeWriteResult written = write_native_bank(*instrument, chosen, &prompts);
    c.State.Progress = -1;
    if (!written.Written) {
        prompts.message(kCaption, written.Problem, platform::MessageKind::Error);
        return;
    }
    if (written.UnreadSamples > 0) {
        // The part keeps its source: the bank lacks the frames of those samples.
        prompts.message(kCaption,
                        std::to_string(written.UnreadSamples) + " samples of " + instrument->FilePath +
                            " could not be read and were written without frames:\r\n\r\n" + written.DescriptorPath,
                        platform::MessageKind::Warning);
        return;
    }
    // The instrument now refers to the written bank, with WaveRoot cleared.
    instrument->FilePath = written.DescriptorPath;
    instrument->WaveRoot = 0;
    std::error_code error;
    // file_size reports failure through `error`, in which case the message shows 0 bytes.
    auto bytes = static_cast<long long>(std::filesystem::file_size(written.DescriptorPath, error));
    prompts.message(kCaption,
                    "Location of new patch file:\r\n\r\n" + written.DescriptorPath + "\r\n" +
                        std::to_string(error ? 0 : bytes) + " bytes",
                    platform::MessageKind::Information);
}

void set_stereo_outputs(Command& c)
{
    EngineState& e = c.Engine;
    // These checks repeat the table's Disabled rules because run_command does not consult them.
    // The new count is only compared with LastOutputPair, which this handler does not change; the
    // message asks for a plugin reload.
    if (e.VariantOutputs != 0 || e.VariantSingleOutput != 0) return;
    if (e.HostKind == kHostEmagic && c.Index > 15) return;
    e.StereoOutputs = c.Index;
    if (e.StereoOutputs != e.LastOutputPair)
        c.State.Plugin.prompts().message(kCaption,
                                         "Audio configuration has been changed.\r\nPlease reload plugin. \r\n",
                                         platform::MessageKind::Information);
    c.State.write_settings();
}

void set_preload(Command& c)
{
    int value = kPreloadTimes[c.Index];
    // Picking the current time does nothing. Otherwise the new time is set under one hold and the
    // samples are reread under another, so each sample is read with the new time.
    if (value == c.Engine.StreamingPreloadTime) return;
    if (!with_engine_held(c.Editor, [&] { c.Engine.StreamingPreloadTime = value; })) return;
    c.State.write_settings();
    reload_samples(c.State);
}

void set_workers(Command& c)
{
    int workers = kWorkerCounts[c.Index];
    // The count is kept in the global settings and applied to the plugin at once.
    c.State.Plugin.module().globals().Multiprocessing = workers;
    c.State.Plugin.set_multiprocessing(workers);
    c.State.write_settings();
}

void choose_font(Command& c)
{
    EditorSettings& s = c.State.Settings;
    FontSetting* fonts[] = {&s.DirFont, &s.FileFont, &s.InstrFont};
    // Index 0, 1 and 2 select the directory, file and instrument font, in the order of the
    // FontFirst run; Chosen is set only when the dialog was accepted.
    if (!run_font_dialog(c.Editor, *fonts[c.Index])) return;
    fonts[c.Index]->Chosen = 1;
    c.State.make_fonts();
    c.State.compute_layout();
    c.State.write_settings();
}

void setup_reset(Command& c)
{
    EditorState& state = c.State;
    // Only the fields listed here are reset. Display flags are forced to 1 and the hidden and
    // system folder flags to 0, and the file filters come from a default EditorSettings. Globals
    // are replaced whole, and the engine gets a 32768 streaming size, no preload and the stereo
    // output view.
    if (!confirmed(state, "SETUP Reset:\r\nAll plugin settings will be set to default.")) return;
    EditorSettings& s = state.Settings;
    const EditorSettings d;
    s.BrowserBig = 1;
    s.LastInstrumentDir.clear();
    s.ShowStatusBar = s.ShowBrowserBackgroundLines = s.ShowKeyboard = s.ShowKeyboardZones = 1;
    s.ShowTransparentKnobs = s.RedMute = 1;
    s.ShowHiddenDirs = s.ShowSystemDirs = 0;
    std::copy(std::begin(d.BrowserExtFilter), std::end(d.BrowserExtFilter), s.BrowserExtFilter);
    MultiDocument& document = state.Plugin.module().document();
    document.LastMultiDir.clear();
    document.MouseWheelSpeed = 1;
    document.IgnoreVstId = 0;
    GlobalSettings& g = state.Plugin.module().globals();
    g = GlobalSettings{};
    state.Plugin.set_multiprocessing(0);
    with_engine_held(c.Editor, [&] {
        c.Engine.StreamingSize = 32768;
        c.Engine.StreamingPreloadTime = 0;
        c.Engine.ShowOutputsAsMonoPair = 0;
    });
    reset_fonts(state);
    state.compute_layout();
    // The window returns to kDefaultSize, and after the settings are written the colour adjustment
    // is reset to its default.
    c.Editor.set_size(kDefaultSize);
    state.write_settings();
    apply_colour_adjustment(c.Editor, {});
}

void open_multi_command(Command& c)
{
    // after_multi_change runs only when open_multi or reset_multi reports success; Save As and
    // Archive leave the editor state as it is.
    if (open_multi(multi_context(c.State))) after_multi_change(c.State);
}

void save_multi_as_command(Command& c) { save_multi_as(multi_context(c.State)); }

void archive_multi_command(Command& c) { archive_multi(multi_context(c.State)); }

void reset_multi_command(Command& c)
{
    if (reset_multi(multi_context(c.State))) after_multi_change(c.State);
}

void set_quality(Command& c)
{
    if (with_engine_held(c.Editor, [&] { c.Engine.HQResampling = c.Index; })) c.State.write_settings();
}

void set_master_level_command(Command& c)
{
    auto db = static_cast<float>(kMasterLevels[c.Index]);
    // Levels are stored as float, and an unchanged level skips both the hold and the write.
    if (db == c.Engine.MasterLevel) return;
    if (with_engine_held(c.Editor, [&] { set_master_level(c.Engine, db); })) c.State.write_settings();
}

void set_velocity_sensitivity(Command& c)
{
    int value = kVelocitySensitivities[c.Index];
    if (with_engine_held(c.Editor, [&] { c.Engine.VelocitySensitivity = value; })) c.State.write_settings();
}

void polyphony_limiter(Command& c)
{
    run_polyphony_dialog(c.Editor);
    // A stored 256 becomes 0, the value the dialog shows at its slider's top. The hold's result is
    // ignored, and settings are written either way.
    with_engine_held(c.Editor, [&] {
        if (c.Engine.PolyphonyLimiter >= 256) c.Engine.PolyphonyLimiter = 0;
    });
    c.State.write_settings();
}

void open_midi_filter(Command& c)
{
    std::unique_ptr<MidiFilterWindow>& open = c.State.MidiFilter;
    // Only one filter window exists at a time; the pointer is reset when show fails, so the
    // command can be tried again.
    if (open) return;
    open = std::make_unique<MidiFilterWindow>(c.Editor);
    if (!open->show()) open.reset();
}

void open_midi_monitor(Command& c)
{
    std::unique_ptr<MidiMonitorWindow>& open = c.State.MidiMonitor;
    if (open) return;
    open = std::make_unique<MidiMonitorWindow>(c.Editor);
    if (!open->show()) open.reset();
}

void midi_automation(Command& c)
{
    run_automation_dialog(c.Editor);
    c.State.write_settings();
}

void reload_samples_command(Command& c) { reload_samples(c.State); }

void set_streaming_size(Command& c)
{
    int size = kStreamingSizes[c.Index];
    if (with_engine_held(c.Editor, [&] { c.Engine.StreamingSize = size; })) c.State.write_settings();
}

void custom_colours(Command& c) { ColourDialog(c.Editor).run(); }

void apply_colour_scheme(Command& c)
{
    // The scheme run has kColourSchemeSlots ids, but fewer schemes may exist, so the index is
    // checked.
    if (c.Index < static_cast<int>(c.State.Schemes.size()))
        apply_colour_adjustment(c.Editor, c.State.Schemes[static_cast<std::size_t>(c.Index)].Adjustment);
}

void reset_fonts_command(Command& c)
{
    if (confirmed(c.State, "Reset font settings ?")) reset_fonts(c.State);
}

void set_middle_c(Command& c)
{
    c.State.Settings.MiddleC = c.Index;
    c.State.write_settings();
}

void choose_window_size(Command& c) { c.Editor.choose_size(kSizeChoices[c.Index].Size); }

void set_enter_mode(Command& c)
{
    c.State.Settings.UseEnterMode = c.Index;
    c.State.write_settings();
}

void set_tab_mode(Command& c)
{
    c.State.Settings.UseTabKeyMode = c.Index;
    c.State.write_settings();
}

void set_capture(Command& c)
{
    c.State.Settings.UseKeyMouseMode = c.Index + 1;
    // UseKeyMouseMode stores 1..3. Index 0 maps to InputSource::None and the other indexes are
    // cast directly, so the second choice gives 1 and the third 2, for both key and wheel input.
    InputSource source = c.Index == 0 ? InputSource::None : static_cast<InputSource>(c.Index);
    c.State.KeySource = c.State.WheelSource = source;
    c.State.write_settings();
}

void set_wheel_speed(Command& c)
{
    c.State.Plugin.module().document().MouseWheelSpeed = kWheelSpeeds[c.Index];
    c.State.write_settings();
}

void reset_part_command(Command& c)
{
    if (reset_part(multi_context(c.State), c.Part)) after_multi_change(c.State);
}

void set_channel(Command& c)
{
    // The channel is stored 0-based and is not written to settings here.
    with_engine_held(c.Editor, [&] { c.Engine.PartChannel[c.Part] = c.Index; });
}

void set_output(Command& c)
{
    PartSlot& slot = c.Engine.Parts[static_cast<std::size_t>(c.Part)];
    // An unchanged output, or one past LastOutputPair, is ignored, as the menu's Disabled rule
    // does.
    if (c.Index == slot.Out || c.Index > c.Engine.LastOutputPair) return;
    with_engine_held(c.Editor, [&] {
        slot.Out = c.Index;
        set_part_output(c.Engine, c.Part, c.Index);
    });
}

void toggle_file_filter(Command& c)
{
    toggle(c.State.Settings.BrowserExtFilter[c.Index]);
    // The browser root is rescanned after the toggle, before the settings are written.
    rescan_root(c.State.Browser, c.State.Settings);
    c.State.write_settings();
}

void choose_root_folder(Command& c)
{
    std::string chosen = c.State.Plugin.prompts().choose_folder("Select root folder:", c.State.Settings.BrowserRootDir);
    if (chosen.empty()) return;
    set_root(c.State.Browser, c.State.Settings, chosen);
    c.State.write_settings();
}

void choose_place(Command& c)
{
    // The places are read again here, so an index beyond the current list is ignored.
    std::vector<std::string> places = root_places();
    if (c.Index >= static_cast<int>(places.size())) return;
    set_root(c.State.Browser, c.State.Settings, places[static_cast<std::size_t>(c.Index)]);
    c.State.write_settings();
}

CommandId show_menu(EditorWindow& editor, MenuId id, int x, int y, int part)
{
    ui::ChildWindow* window = editor.window();
    // Without a window there is no menu, and CommandId::None is returned.
    if (!window) return CommandId::None;
    Menu menu = prepared_menu(editor.state(), id, part);
    // Mouse capture is released before the popup runs; x and y are window-relative and are turned
    // into screen coordinates.
    window->capture_mouse(false);
    ui::Point origin = window->screen_origin();
    return static_cast<CommandId>(run_popup_menu(menu, origin.x + x, origin.y + y, [&editor] { editor.idle(); }));
}

void open_menu(EditorWindow& editor, MenuId id, int x, int y, int part)
{
    CommandId command = show_menu(editor, id, x, y, part);
    if (command != CommandId::None) run_command(editor, command, part);
}

void run_command(EditorWindow& editor, CommandId command, int part)
{
    EditorState& state = editor.state();
    // A part outside the valid range means the current part.
    if (!valid_part(part)) part = state.CurrentPart;
    FoundCommand found = find_command(command);
    if (!found.Row) return;
    const CommandRow& row = *found.Row;
    // Commands marked ChangesMulti are dropped silently while the document is Busy.
    if (row.ChangesMulti && state.Plugin.module().document().Busy) return;
    if (row.Flag) {
        int* flag = row.Flag(state);
        // Flag rows toggle under the engine hold; if the hold fails, nothing is written and no
        // repaint happens.
        if (!with_engine_held(editor, [flag] { toggle(*flag); })) return;
        state.compute_layout();
        state.write_settings();
    } else if (row.Run) {
        Command c{editor, state, state.Engine, part, found.Index};
        row.Run(c);
    }
    // Every other path repaints the whole editor, even when the handler returned early.
    editor.repaint(Redraw::Everything);
}

}  // namespace tk::editor
