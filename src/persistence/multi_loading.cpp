/*
 * Turns the load plan that parse_multi fills into loaded instruments. resolve_part_sources checks
 * each part that names its own file against the disk, finds the stored preset in multi-preset
 * files and counts what stays unresolved. ask_for_missing_files repeats the missing-files dialog,
 * whose relocate callback keeps a picked file only when it lowers that count. load_planned_parts
 * loads record p for part p, then points linked parts at their target's instrument and clears
 * MultiDir. offer_missing_parts runs the same dialog later and loads only the parts it found,
 * under an engine hold.
 */
#include "persistence/multi_loading.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/streaming/loop_crossfade.h"
#include "engine/streaming/stream_file.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/building/instrument_builder.h"
#include "loading/collections/collection.h"
#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "persistence/multi_document.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Only the space character is removed; tabs and other whitespace stay part of the text.
std::string trim_spaces(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return std::string(text);
}

// Paths in a multi may come from Windows: either separator ends a folder.
std::string_view file_name(std::string_view path)
{
    // For example "C:\Sounds/piano.sf2" gives "piano.sf2"; a path with no separator is returned
    // whole.
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string base_name_of(std::string_view path)
{
    std::string_view name = file_name(path);
    // Only the last dot ends the name, so "piano.v2.sf2" gives "piano.v2". A name without a dot
    // gives npos, and substr then keeps the whole name.
    return std::string(name.substr(0, name.rfind('.')));
}

bool is_file(const fs::path& path)
{
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Where the part's file is: at its path (Windows separators and letter case
// forgiven), else by its name beside the multi being loaded or in the last multi
// folder; empty when nowhere.
std::string locate(const std::string& stored, const MultiDocument& document)
{
    // A relative stored path is resolved against the folder of the multi being loaded, or the last
    // multi folder when MultiDir is empty.
    fs::path found = platform::resolve_path(stored, document.MultiDir.empty() ? document.LastMultiDir : document.MultiDir);
    if (is_file(found)) return found.string();
    // Only the bare file name is tried in each folder, beside the current multi first.
    for (const std::string& folder : {document.MultiDir, document.LastMultiDir}) {
        if (folder.empty()) continue;
        found = platform::resolve_path(file_name(stored), folder);
        if (is_file(found)) return found.string();
    }
    return {};
}

bool one_of(const std::string& ext, std::initializer_list<std::string_view> list)
{
    // The comparison is exact, so callers pass extensions already lower-cased by lower_extension.
    return std::find(list.begin(), list.end(), ext) != list.end();
}

PresetList presets_in(const std::string& path)
{
    if (platform::lower_extension(path) == ".col") return list_collection(path);
    auto file = platform::FileSource::open(path);
    // A file that cannot be opened lists no presets, so the part's PresetCount becomes 0.
    if (!file) return {};
    return list_presets(*file, detect_format(*file, path));
}

// Finds the stored preset in a multi-preset file; `name` is lower case and trimmed.
bool resolve_preset(PartLoadPlan& plan, const std::string& ext, const std::string& name)
{
    PresetList presets = presets_in(plan.FilePath);
    // The count is stored even when nothing matches, because resolve_part's one-preset fallback
    // reads it.
    plan.PresetCount = static_cast<int>(presets.size());
    for (const PresetListEntry& entry : presets) {
        // Collection entries match by bank and program. The stored program is one-based (the
        // writer adds 1), so stored program 1 matches entry.Program 0. Other formats match by
        // lower-cased name, and only .bank names are also trimmed, so an sf2 preset "Piano " never
        // matches the trimmed "piano".
        bool match = ext == ".col"
                         ? entry.Bank == plan.CollectionMidiBank && entry.Program + 1 == plan.CollectionMidiProgram
                         : (ext == ".bank" ? trim_spaces(lower_case(entry.Name)) : lower_case(entry.Name)) == name;
        if (match) {
            // The entry's own Index is used, not its position in the list.
            plan.PresetNr = entry.Index;
            return true;
        }
    }
    // A part with no stored name in a one-preset file takes preset 0.
    if (name.empty() && presets.size() == 1) {
        plan.PresetNr = 0;
        return true;
    }
    return false;
}

void resolve_part(PartLoadPlan& plan, const MultiDocument& document)
{
    // Matched without regard to case; the name itself stays as written for the messages.
    const std::string name = trim_spaces(lower_case(plan.PresetName));
    // resolve_part runs again on every relocate attempt, so the count from an earlier pass must
    // not reach the fallback below.
    plan.PresetCount = 0;
    std::string found = locate(plan.FilePath, document);
    // The found path replaces the stored one, so later passes, the dialog rows and load_part all
    // use it.
    if (!found.empty()) plan.FilePath = found;
    // The part starts unresolved. A missing file, or an extension outside both lists below, keeps
    // it that way.
    plan.Unresolved = 1;
    if (!found.empty()) {
        std::string ext = platform::lower_extension(plan.FilePath);
        // These formats hold a single instrument, so an existing file resolves the part without a
        // preset search.
        if (single_file_extension(ext) || one_of(ext, {".sfz", ".fxp", ".fxb", ".nki", ".nkm"}))
            plan.Unresolved = 0;
        else if (one_of(ext, {".sf2", ".sf3", ".gig", ".exb", ".bank", ".col"}))
            plan.Unresolved = resolve_preset(plan, ext, name) ? 0 : 1;
    }
    // A lone preset is also accepted when the file's base name equals the stored name. For
    // example, "Strings.sf2" with stored name "strings" and one preset named otherwise resolves to
    // preset 0.
    if (plan.Unresolved && plan.PresetCount == 1 && trim_spaces(lower_case(base_name_of(plan.FilePath))) == name) {
        plan.Unresolved = 0;
        plan.PresetNr = 0;
    }
    // A part with no stored name and preset number 0 counts as resolved.
    if (plan.Unresolved && plan.PresetNr == 0 && name.empty()) plan.Unresolved = 0;
}

std::vector<platform::MissingFileRow> missing_file_rows(const MultiDocument& document)
{
    std::vector<platform::MissingFileRow> rows;
    // Every part gets a row, so the dialog's row index equals the part index.
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        // The last field separates a file missing from its path from a file found but with no
        // matching preset.
        rows.push_back({p, plan.PresetName, plan.PresetNr, plan.FilePath, plan.Unresolved != 0,
                        plan.Unresolved != 0 && !is_file(plan.FilePath)});
    }
    return rows;
}

// A file the user picked in the dialog stays only when it helps.
std::vector<platform::MissingFileRow> relocate(MultiDocument& document, int part, const std::string& path)
{
    // An out-of-range part changes nothing; the rows are still returned for the dialog to redraw.
    if (part >= 0 && part < kPartCount) {
        PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(part)];
        int before = resolve_part_sources(document);
        std::string old = plan.FilePath;
        plan.FilePath = path;
        // The pick stays only if fewer parts are unresolved, e.g. 3 before and 2 after. Otherwise
        // the old path is restored and the plan is resolved again, because the trial pass has
        // already overwritten FilePath, PresetNr and PresetCount.
        if (resolve_part_sources(document) >= before) {
            plan.FilePath = old;
            resolve_part_sources(document);
        }
    }
    return missing_file_rows(document);
}

void ask_for_missing_files(MultiDocument& document, platform::UserPrompts& prompts)
{
    auto relocateFile = [&document](int part, const std::string& path) { return relocate(document, part, path); };
    // Each pass re-resolves from the disk, so the loop ends when everything is found or the dialog
    // is left with anything but Ok.
    while (resolve_part_sources(document) > 0)
        if (prompts.missing_files(missing_file_rows(document), relocateFile) != platform::PromptAnswer::Ok) break;
}

void load_part(EngineState& engine, const PartLoadPlan& plan, int index, platform::UserPrompts& prompts,
               bool showProgress)
{
    PartSlot& part = engine.Parts[static_cast<std::size_t>(index)];
    // Instrument record p always belongs to part p; the parser has already written WaveRoot and
    // BankMode into it.
    Instrument& record = engine.InstrumentPool[static_cast<std::size_t>(index)];
    record.FilePath = plan.FilePath;
    part.Instrument = &record;
    part.PresetNr = plan.PresetNr;
    // Loaders start the record afresh; what the multi says about it is carried over.
    const int waveRoot = record.WaveRoot;
    std::string ext = platform::lower_extension(plan.FilePath);
    if (single_file_extension(ext)) {
        // The single-file loader reads the path from record.FilePath, set just above.
        load_single_file(record, engine.StreamingPreloadTime, true, prompts);
    } else if (ext == ".col") {
        ImportReport report;
        // In bank mode the whole collection is loaded; otherwise only the entry at PresetNr.
        if (plan.BankMode)
            load_collection(record, plan.FilePath, engine.StreamingPreloadTime, prompts, report);
        else
            load_collection_entry(record, plan.FilePath, plan.PresetNr, engine.StreamingPreloadTime, prompts, report);
        show_report(report, plan.FilePath, prompts);
    } else if (one_of(ext, {".sf2", ".sf3", ".gig", ".sfz", ".exb", ".fxp", ".fxb", ".nki", ".nkm", ".bank"})) {
        LoadRequest request{.PresetIndex = plan.PresetNr,
                            .AllPresets = plan.BankMode != 0,
                            .PreloadMs = engine.StreamingPreloadTime,
                            .LoadData = true};
        LoadProgress progress(&prompts);
        // The progress reporter is passed only with showProgress; otherwise the loader gets null.
        load_instrument_file(record, request, prompts, showProgress ? &progress : nullptr);
    }
    // Restored after every branch, including an extension no loader handles.
    record.WaveRoot = waveRoot;
    record.BankMode = plan.BankMode;
    open_stream_files(record);
    // A one-preset instrument always plays preset 0, whatever number the multi stored.
    if (record.Presets.size() == 1) part.PresetNr = 0;
    // With no presets the writer falls back to the part's stored PresetName, so the multi keeps
    // naming the preset after a failed load.
    if (record.Presets.empty()) part.PresetNameValid = 1;
}

void link_planned_parts(MultiDocument& document, EngineState& engine)
{
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        // LinkedPart is one-based; 0, or anything outside 1 to kPartCount, means the part owns its
        // instrument.
        if (plan.LinkedPart < 1 || plan.LinkedPart > kPartCount) continue;
        PartSlot& part = engine.Parts[static_cast<std::size_t>(p)];
        // The target's pointer is copied, so this must run after the owning parts were loaded.
        part.Instrument = engine.Parts[static_cast<std::size_t>(plan.LinkedPart - 1)].Instrument;
        part.PresetNr = plan.PresetNr;
    }
    reelect_owners(engine);
}

}  // namespace

void reset_part_slot(EngineState& engine, int index)
{
    // Out-of-range indexes are ignored.
    if (!valid_part(index)) return;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(index)];
    // A fresh record holds the start values: bend range 2, sustain 1, velocity
    // amount 2, 5 Hz and 100 cents of modulation, cutoff 20000 Hz, filter sustain 1.
    slot = PartSlot{};
    reset_part_controllers(slot);
    // Each part listens on its own index by default, and the writer omits MidiChannel when this
    // holds.
    engine.PartChannel[index] = index;
}

void clear_all_parts(EngineState& engine)
{
    // The parts drop their pointers before voices stop and the records are freed, so no part
    // refers to a freed record.
    for (PartSlot& part : engine.Parts) part.Instrument = nullptr;
    stop_all_voices(engine);
    free_all_instruments(engine);
    for (int p = 0; p < kPartCount; ++p) reset_part_slot(engine, p);
    count_resident_bytes(engine);
}

void search_beside(MultiDocument& document, const std::string& multiPath)
{
    // The folder ends in "/". A relative multiPath is made absolute against the working directory
    // first, so "multis/a.mlt" gives "<cwd>/multis/".
    document.MultiDir = fs::absolute(multiPath).parent_path().string() + "/";
}

int resolve_part_sources(MultiDocument& document)
{
    int unresolved = 0;
    for (PartLoadPlan& plan : document.Plan) {
        // Linked parts and parts without a file are skipped and keep their earlier Unresolved
        // value.
        if (plan.LinkedPart != 0 || plan.FilePath.empty()) continue;
        resolve_part(plan, document);
        unresolved += plan.Unresolved;
    }
    return unresolved;
}

void load_planned_parts(MultiDocument& document, EngineState& engine, platform::UserPrompts& prompts, bool showProgress)
{
    if (showProgress) prompts.pump_messages(10);
    // The dialog also runs the first resolve pass through its loop condition.
    ask_for_missing_files(document, prompts);
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        // Parts still unresolved after a cancelled dialog are loaded anyway with whatever path
        // they have; parts_not_loaded reports those that gave no preset.
        if (!plan.FilePath.empty() && plan.LinkedPart == 0) load_part(engine, plan, p, prompts, showProgress);
    }
    count_resident_bytes(engine);
    if (showProgress) prompts.pump_messages(10);
    // Linking waits until every owning part is loaded, since a linked part may point to a later
    // part.
    link_planned_parts(document, engine);
    // Cleared so a later load searches beside a multi only after search_beside is called again.
    document.MultiDir.clear();
}

bool offer_missing_parts(MultiDocument& pending, EngineState& engine, platform::UserPrompts& prompts)
{
    std::vector<int> missing;
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = pending.Plan[static_cast<std::size_t>(p)];
        // The parts that were unresolved are recorded before the dialog, because the dialog
        // changes their Unresolved values.
        if (plan.Unresolved && plan.LinkedPart == 0 && !plan.FilePath.empty()) missing.push_back(p);
    }
    ask_for_missing_files(pending, prompts);
    const auto found = [&pending](int p) { return pending.Plan[static_cast<std::size_t>(p)].Unresolved == 0; };
    // When the dialog finds nothing, the engine is never held and nothing changes.
    if (std::none_of(missing.begin(), missing.end(), found)) return false;
    // The hold is taken only after the dialog, so the engine keeps running while the user chooses
    // files.
    EngineHold hold(engine);
    if (!hold) {
        tell_hold_timed_out(prompts);
        return false;
    }
    for (int p : missing)
        if (found(p)) load_part(engine, pending.Plan[static_cast<std::size_t>(p)], p, prompts, true);
    count_resident_bytes(engine);
    // Linked parts are linked again because the parts they point at may now hold new records.
    link_planned_parts(pending, engine);
    finish_multi_load(engine);
    return true;
}

std::vector<int> parts_not_loaded(const MultiDocument& document, const EngineState& engine)
{
    std::vector<int> parts;
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        const Instrument* instrument = engine.Parts[static_cast<std::size_t>(p)].Instrument;
        // A part counts when it has no instrument at all or its instrument gave an empty preset
        // list.
        if (!plan.FilePath.empty() && plan.LinkedPart == 0 && (!instrument || instrument->Presets.empty()))
            parts.push_back(p);
    }
    return parts;
}

int parts_naming_files(const MultiDocument& document)
{
    // The same test that load_planned_parts uses to decide which parts to load.
    return static_cast<int>(std::count_if(document.Plan.begin(), document.Plan.end(), [](const PartLoadPlan& plan) {
        return !plan.FilePath.empty() && plan.LinkedPart == 0;
    }));
}

void finish_multi_load(EngineState& engine)
{
    for (int p = 0; p < kPartCount; ++p)
        if (engine.Parts[static_cast<std::size_t>(p)].XFade != 0) prepare_loop_crossfades(engine, p);
    for (int p = 0; p < kPartCount; ++p) show_zone_values_on_part(engine, p);
    count_resident_bytes(engine);
}

}  // namespace tk
