/*
 * Loads browser items into parts of the engine. load_into_part takes a free instrument record from
 * the pool, reads the file into it through read_into, and then, under an EngineHold, points the
 * part and its linked parts at the record through install. drop_sample_on_key adds one sample file
 * to the current part on a single key. A file-wide flag, handled only by LoadGuard, stops a second
 * load from starting while one is running. A record that ends with no presets is freed so that its
 * pool slot can be used again.
 */
#include "editor/browser/browser_loading.h"

#include <limits>

#include "editor/part_panel/panel_input.h"
#include "editor/window/editor_state.h"
#include "engine/block_gate.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "engine/streaming/loop_crossfade.h"
#include "engine/streaming/stream_file.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/building/instrument_builder.h"
#include "loading/collections/collection.h"
#include "loading/instrument_loader.h"
#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"
#include "plugin/plugin_instance.h"

namespace tk::editor {

namespace {

// Set and cleared only by LoadGuard, and read only through it.
bool loadRunning = false;

bool sample_extension(const std::string& ext) { return single_file_extension(ext); }

// Gives the first free record in the pool, or nullptr when all are taken, in which case the load
// is refused.
Instrument* free_record(EngineState& engine)
{
    for (Instrument& record : engine.InstrumentPool)
        if (record.is_free()) return &record;
    return nullptr;
}

// The preset with the lowest bank * 65536 + program; the first among equals.
int lowest_preset(const Instrument& instrument)
{
    // Ties keep the earlier preset because the test is strict. An instrument with no presets gives
    // 0.
    int chosen = 0;
    long best = std::numeric_limits<long>::max();
    for (std::size_t i = 0; i < instrument.Presets.size(); ++i) {
        const Preset& preset = instrument.Presets[i];
        // Bank 0 program 5 scores 5 and bank 1 program 0 scores 65536, so the bank-0 preset is
        // chosen.
        long number = static_cast<long>(preset.MidiBank) * 65536 + preset.MidiProgram;
        if (number < best) {
            best = number;
            chosen = static_cast<int>(i);
        }
    }
    return chosen;
}

void read_into(EngineState& engine, Instrument& record, const LoadSource& source, platform::UserPrompts& prompts)
{
    // FilePath is set before any loader runs.
    record.FilePath = source.Path;
    std::string ext = platform::lower_extension(source.Path);
    if (sample_extension(ext)) {
        load_single_file(record, engine.StreamingPreloadTime, true, prompts);
    } else if (ext == ".col") {
        ImportReport report;
        // A PresetIndex below zero loads the whole collection; otherwise only that entry is
        // loaded.
        if (source.PresetIndex < 0)
            load_collection(record, source.Path, engine.StreamingPreloadTime, prompts, report);
        else
            load_collection_entry(record, source.Path, source.PresetIndex, engine.StreamingPreloadTime, prompts,
                                  report);
        show_report(report, source.Path, prompts);
    } else {
        // The index is clamped to 0 for the request, while AllPresets carries the whole-file case.
        LoadRequest request{.PresetIndex = std::max(source.PresetIndex, 0),
                            .AllPresets = source.PresetIndex < 0,
                            .PreloadMs = engine.StreamingPreloadTime,
                            .LoadData = true};
        LoadProgress progress(&prompts);
        ImportReport report;
        load_instrument_file(record, request, prompts, &progress, &report);
        // The loader leaves a refused file to its caller; the window is the only place to say it.
        if (record.Presets.empty() && !report.refused()) report.refuse("nothing could be loaded from it");
        show_report(report, source.Path, prompts);
    }
    // Whatever failed above, an empty record is released here, so callers only need to check
    // Presets.
    if (record.Presets.empty()) {
        free_instrument(record);
        return;
    }
    // Bank mode is set only for whole non-sample files, matching the whole-file case in install.
    record.BankMode = source.PresetIndex < 0 && !sample_extension(ext) ? 1 : 0;
    open_stream_files(record);
}

// Parts without an instrument, or linked to `part`, take its instrument and view.
void autoload_general_midi(EditorState& state, int part)
{
    EngineState& engine = state.Engine;
    PartSlot& source = engine.Parts[static_cast<std::size_t>(part)];
    for (int p = 0; p < kPartCount; ++p) {
        PartSlot& other = engine.Parts[static_cast<std::size_t>(p)];
        // Skips the loading part itself and any part that has its own instrument or is linked
        // elsewhere. LinkedPart stores part + 1, so 0 means no link.
        if (p == part || (other.Instrument && other.LinkedPart != part + 1)) continue;
        other.Instrument = source.Instrument;
        other.PresetNr = source.PresetNr;
        other.LinkedPart = part + 1;
        clear_part_overrides(engine, p);
        show_zone_values_on_part(engine, p);
        // Linked parts also take the loading part's remembered browser position.
        state.Browser.Memory[static_cast<std::size_t>(p)] = state.Browser.Memory[static_cast<std::size_t>(part)];
    }
}

void install(EditorState& state, int part, Instrument& record, const LoadSource& source)
{
    EngineState& engine = state.Engine;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    // The former instrument decides whether linked parts follow: a part that had no instrument has
    // no links to re-point.
    Instrument* former = slot.Instrument;
    bool sample = sample_extension(platform::lower_extension(source.Path));
    slot.Instrument = &record;
    // A whole bank starts on its lowest bank/program preset; single presets and samples start at
    // 0.
    slot.PresetNr = source.PresetIndex < 0 && !sample ? lowest_preset(record) : 0;
    slot.LinkedPart = 0;
    for (PartSlot& other : engine.Parts)
        if (former && other.LinkedPart == part + 1) {
            other.Instrument = &record;
            // A linked part keeps its preset number unless the new instrument has fewer presets,
            // in which case it falls back to 0.
            if (other.PresetNr >= static_cast<int>(record.Presets.size())) other.PresetNr = 0;
        }
    if (const Preset* preset = current_preset(engine, part); preset && preset->ModOffDefault) {
        slot.ModOff = 1;
        slot.Flags.ModOff = 0;
    }
    if (sample ? engine.ClearBeforeSampleLoad : engine.ClearBeforePatchLoad) clear_part_overrides(engine, part);
    if (slot.XFade != 0) prepare_loop_crossfades(engine, part);
    show_zone_values_on_part(engine, part);
    // Voices are stopped before unreferenced instruments are collected; after the re-pointing
    // above, the former instrument may no longer be referenced.
    stop_all_voices(engine);
    collect_unreferenced_instruments(engine);
    count_resident_bytes(engine);
}

class LoadGuard {
public:
    // Only the guard that found the flag clear owns it, so a nested guard converts to false and
    // its destructor leaves the flag set.
    LoadGuard() : entered_(!loadRunning) { loadRunning = true; }
    ~LoadGuard()
    {
        if (entered_) loadRunning = false;
    }
    LoadGuard(const LoadGuard&) = delete;
    LoadGuard& operator=(const LoadGuard&) = delete;
    explicit operator bool() const { return entered_; }

private:
    bool entered_;
};

}  // namespace

bool load_into_part(EditorState& state, int part, const LoadSource& source)
{
    LoadGuard guard;
    // The guard is created first, so a refused call never clears another load's flag.
    if (!guard || !valid_part(part) || source.Path.empty()) return false;
    EngineState& engine = state.Engine;
    Instrument* record = free_record(engine);
    if (!record) return false;
    platform::UserPrompts& prompts = state.Plugin.prompts();
    read_into(engine, *record, source, prompts);
    // Progress is reset whether or not the read succeeded.
    state.Progress = -1;
    if (record->Presets.empty()) return false;
    // The file is read before the engine is held; only installing the record happens under the
    // hold, which lasts to the end of the function.
    EngineHold hold(engine);
    if (!hold) {
        // The hold could not be taken, so the fully read record is released instead of being
        // installed.
        free_instrument(*record);
        tell_hold_timed_out(prompts);
        return false;
    }
    install(state, part, *record, source);
    rebuild_zone_strip(state);
    store_memory(state.Browser, part, state.Settings.BrowserRootDir);
    if (engine.GeneralMidiLoad) autoload_general_midi(state, part);
    return true;
}

LoadSource cursor_source(const EditorState& state)
{
    const BrowserView& view = state.Browser;
    if (view.Cursor < 0 || view.Cursor >= view.line_count()) return {};
    const BrowserItem& item = view.Items[static_cast<std::size_t>(view.Cursor)];
    if (!is_loadable(item, true)) return {};
    std::string path = item_path(view.Items, state.Settings.BrowserRootDir, view.Cursor);
    // A preset line's Value is its index in the file; any other loadable line loads whole with -1.
    return {path, is_preset(item) ? static_cast<int>(item.Value) : -1};
}

bool drop_sample_on_key(EditorState& state, int key, const std::string& path)
{
    LoadGuard guard;
    if (!guard || key < 1 || key > 127 || !sample_extension(platform::lower_extension(path))) return false;
    EngineState& engine = state.Engine;
    Instrument* record = free_record(engine);
    if (!record) return false;
    // The record is claimed by its path before the hold; the path is cleared again if the hold
    // fails.
    record->FilePath = path;
    EngineHold hold(engine);
    if (!hold) {
        record->FilePath.clear();
        return false;
    }
    int loaded =
        add_sample_to_key(engine, state.CurrentPart, *record, key, engine.StreamingPreloadTime, state.Plugin.prompts());
    // Any result other than 1 releases the record; the collection and byte count below run in both
    // cases.
    if (loaded != 1) free_instrument(*record);
    collect_unreferenced_instruments(engine);
    count_resident_bytes(engine);
    rebuild_zone_strip(state);
    return loaded == 1;
}

}  // namespace tk::editor
