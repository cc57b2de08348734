/*
 * Resolves a `--preset` text to a preset's position in an instrument file. A plain number is taken
 * as the position itself. BANK:PROGRAM is looked up in the file's presets, sorted by bank and then
 * program. The list comes from the collection lister for `.col` files, then from the format's own
 * lister, and otherwise from a load that reads no sample frames.
 */
#include "app/preset_choice.h"

#include <algorithm>

#include "app/instrument_file.h"
#include "engine/records.h"
#include "loading/collections/collection.h"
#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk {

namespace {

// 16383 is 2^14 - 1, the largest value of a 14-bit bank select.
constexpr int kHighestBank = 16383;  // 14 bits of bank select
constexpr int kHighestPosition = 65535;

// Strict ordering for stable_sort, which keeps file order among presets with equal bank and
// program.
bool by_bank_and_program(const PresetListEntry& a, const PresetListEntry& b)
{
    return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
}

// Formats without a lister of their own: what a load without sample frames holds.
PresetList loaded_presets(const std::string& path)
{
    // AllPresets with LoadData false reads every preset without sample frames. SilentPrompts keeps
    // the load from asking anything, and the report is discarded. Each entry's index is its place
    // in `probe.Presets`.
    Instrument probe;
    probe.FilePath = path;
    platform::SilentPrompts quiet;
    ImportReport report;
    load_any_instrument_file(probe, {.AllPresets = true, .LoadData = false}, quiet, report);
    PresetList presets;
    for (std::size_t i = 0; i < probe.Presets.size(); ++i) {
        const Preset& preset = probe.Presets[i];
        presets.push_back({preset.Name, static_cast<int>(i), preset.MidiProgram, preset.MidiBank});
    }
    return presets;
}

}  // namespace

// Example: "3" gives Position 3. "2:5" gives Bank 2 and Program 5. "2:0" and "2:129" fail because
// the program must be 1..128, and a failed BANK:PROGRAM leaves `choice` reset.
bool parse_preset_choice(const std::string& text, PresetChoice& choice)
{
    choice = {};
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return parse_whole(text, choice.Position) && choice.Position >= 0 && choice.Position <= kHighestPosition;
    const bool read = parse_whole(std::string_view(text).substr(0, colon), choice.Bank) &&
                      parse_whole(std::string_view(text).substr(colon + 1), choice.Program);
    if (read && choice.Bank >= 0 && choice.Bank <= kHighestBank && choice.Program >= 1 && choice.Program <= 128)
        return true;
    choice = {};
    return false;
}

PresetList presets_by_bank_and_program(const std::string& path)
{
    if (platform::lower_extension(path) == ".col") {
        PresetList presets = list_collection(path);
        std::stable_sort(presets.begin(), presets.end(), by_bank_and_program);
        return presets;
    }
    auto file = platform::FileSource::open(path);
    if (!file) return {};
    PresetList presets = list_presets(*file, detect_format(*file, path), true);
    if (!presets.empty()) return presets;
    // The open file is released before loaded_presets, which opens the path again through the
    // loader.
    file.reset();
    presets = loaded_presets(path);
    std::stable_sort(presets.begin(), presets.end(), by_bank_and_program);
    return presets;
}

// A plain position is returned as given, without checking the file. The BANK:PROGRAM program
// counts from 1 and list entries count from 0, so "0:1" matches the entry with bank 0 and program
// 0. When nothing matches, the message is built from an entry made to show the wanted bank and
// program, cut to its first 7 characters.
int chosen_preset_position(const std::string& path, const PresetChoice& choice, std::string& problem)
{
    if (choice.Bank < 0) return choice.Position;
    for (const PresetListEntry& entry : presets_by_bank_and_program(path))
        if (entry.Bank == choice.Bank && entry.Program + 1 == choice.Program) return entry.Index;
    const PresetListEntry wanted{{}, 0, choice.Program - 1, choice.Bank};
    problem = path + " has no preset " + preset_display_text(wanted).substr(0, 7) +
              " (tonekeeper inspect FILE --presets lists them)";
    return -1;
}

}  // namespace tk
