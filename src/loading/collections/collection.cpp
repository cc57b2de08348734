/*
 * Reads a collection text, whose lines each give a bank, a program and a file path, and numbers
 * every preset of each named file from the entry's own bank and program onward.
 * parse_collection_text turns the lines into CollectionEntry values. list_entry_presets opens each
 * file to count and order its presets. list_collection, load_collection_entry and
 * collection_entry_path walk the entries in order, so a preset's running index depends on the
 * preset counts of all earlier entries. load_collection loads every file and joins their presets
 * and samples into one instrument. Each call re-reads and re-parses the collection file, and no
 * state is kept between calls.
 */
#include "loading/collections/collection.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "engine/records.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"
#include "platform/text/text.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// The byte cap handed to read_file_start for a collection file: 4 << 20, which is 4 MiB.
constexpr std::size_t kMaxCollectionBytes = 4 << 20;

bool one_of(const std::string& ext, std::initializer_list<std::string_view> list)
{
    return std::find(list.begin(), list.end(), ext) != list.end();
}

bool is_audio_file(const std::string& path) { return single_file_extension(platform::lower_extension(path)); }

// A number field: it ends at the first space or control character, "," or
// "|", which is consumed; a separator where it would start leaves it empty.
int number_field(std::string_view line, std::size_t& at)
{
    while (at < line.size() && line[at] == ' ') ++at;
    // A separator where the number should start marks an empty field. It is consumed and 0 is
    // returned, which the caller's clamp then lifts to its minimum (program 1).
    if (at < line.size() && (line[at] == ',' || line[at] == '|')) {
        ++at;
        return 0;
    }
    // Skips the rest of the token past the digits, so text such as "12x" still yields only what
    // leading_integer read.
    const int value = leading_integer(line.substr(at));
    while (at < line.size() && static_cast<unsigned char>(line[at]) > ' ' && line[at] != ',' && line[at] != '|') ++at;
    // Consumes exactly one terminator. When that is a space, the next call skips any further
    // spaces itself.
    if (at < line.size()) ++at;
    return value;
}

std::string path_field(std::string_view rest)
{
    std::string path;
    // Every character below 32 is dropped wherever it stands, tabs included, before leading and
    // trailing spaces are trimmed.
    for (char c : rest)
        if (static_cast<unsigned char>(c) > 31) path += c;
    const auto first = path.find_first_not_of(' ');
    // A path made only of spaces gives an empty string, which the caller treats as no entry.
    if (first == std::string::npos) return {};
    return path.substr(first, path.find_last_not_of(' ') - first + 1);
}

bool by_bank_and_program(const PresetListEntry& a, const PresetListEntry& b)
{
    // Used with stable_sort, so presets with equal bank and program keep their order from the
    // file.
    return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
}

// The collection bank and program of the `i`-th preset of `entry` (0-based program).
std::pair<int, int> numbered(const CollectionEntry& entry, int i)
{
    // The result's program is 0-based while entry.Program counts from 1. Overflow past 127 moves
    // on to the next bank: Bank 2, Program 127, i = 3 gives n = 129, so bank 3, program 1.
    const int n = entry.Program + i - 1;
    return {entry.Bank + n / 128, n % 128};
}

// Loads one entry's file: every preset, or only the one at `presetIndex`.
Instrument load_entry_file(const std::string& file, int presetIndex, int preloadMs, platform::UserPrompts& prompts,
                           ImportReport& report)
{
    // A negative presetIndex asks for every preset. std::max keeps PresetIndex itself non-negative
    // in that case. Audio files ignore presetIndex altogether.
    Instrument loaded;
    loaded.FilePath = file;
    ImportReport found;
    if (is_audio_file(file))
        load_single_file(loaded, preloadMs, true, prompts, &found);
    else
        load_instrument_file(loaded,
                             LoadRequest{.PresetIndex = std::max(presetIndex, 0),
                                         .AllPresets = presetIndex < 0,
                                         .PreloadMs = preloadMs,
                                         .LoadData = true},
                             prompts, nullptr, &found);
    // Reports only when the file gave no preset: the first line of its own refusal, or a generic
    // note naming the file. Any other notes in `found` are dropped.
    if (loaded.Presets.empty())
        report.note(found.refused() ? found.lines(file).front() : printable(file, 200) + ": nothing could be loaded");
    return loaded;
}

}  // namespace

std::vector<CollectionEntry> parse_collection_text(std::string_view text, const std::string& folder)
{
    std::vector<CollectionEntry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        // Lines break at CR or LF. A CRLF pair therefore leaves an empty line between them, which
        // yields no path and is skipped.
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // Everything from the first ';' on is ignored.
        line = line.substr(0, line.find(';'));
        std::size_t at = 0;
        CollectionEntry entry;
        // A missing bank reads as 0 and a missing program as 0, raised to 1. Out-of-range values
        // are pinned to 0..128 and 1..128.
        entry.Bank = std::clamp(number_field(line, at), 0, 128);
        entry.Program = std::clamp(number_field(line, at), 1, 128);
        entry.Path = path_field(line.substr(std::min(at, line.size())));
        // Blank lines, remark-only lines and lines of numbers alone add no entry.
        if (entry.Path.empty()) continue;
        // A path whose second character is ':' is kept as written. Every other path, including one
        // starting with '/', goes through resolve_path with `folder`.
        if (entry.Path.size() < 2 || entry.Path[1] != ':')
            entry.Path = platform::resolve_path(entry.Path, folder).string();
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<CollectionEntry> parse_collection(const std::string& path)
{
    // Relative entry paths are resolved from the folder that holds the collection file.
    return parse_collection_text(platform::read_file_start(path, kMaxCollectionBytes),
                                 fs::path(path).parent_path().string());
}

PresetList list_entry_presets(const CollectionEntry& entry)
{
    const std::string ext = platform::lower_extension(entry.Path);
    const std::string stem = fs::path(entry.Path).stem().string();
    PresetList presets;
    // Bank formats are opened and listed. A file that cannot be opened lists nothing, so its entry
    // takes no numbers.
    if (one_of(ext, {".sf2", ".sf3", ".gig", ".exb", ".bank"})) {
        if (auto file = platform::FileSource::open(entry.Path))
            presets = list_presets(*file, detect_format(*file, entry.Path));
        // The list is put into bank and program order, so collection numbers follow the file's
        // MIDI order rather than its storage order.
        std::stable_sort(presets.begin(), presets.end(), by_bank_and_program);
        // A bank file with a single preset is named after the file's stem instead of its preset
        // name.
        if (presets.size() == 1) presets[0].Name = stem;
    } else if (single_file_extension(ext) || one_of(ext, {".sfz", ".fxp", ".fxb", ".nki", ".nkm"})) {
        // A single-instrument file counts as one preset named after its stem. Any other extension
        // yields an empty list.
        presets.push_back({stem, 0, 0, 0});
    }
    // Overwrites the file's own bank and program with the collection numbering, by position after
    // the sort.
    for (std::size_t i = 0; i < presets.size(); ++i)
        std::tie(presets[i].Bank, presets[i].Program) = numbered(entry, static_cast<int>(i));
    return presets;
}

PresetList list_collection(const std::string& path, bool display)
{
    PresetList all;
    for (const CollectionEntry& entry : parse_collection(path))
        for (PresetListEntry preset : list_entry_presets(entry)) {
            // Index becomes the running position over the whole collection, replacing the position
            // within the file.
            preset.Index = static_cast<int>(all.size());
            if (display) preset.Name = preset_display_text(preset);
            all.push_back(std::move(preset));
        }
    return all;
}

void load_collection(Instrument& target, const std::string& path, int preloadMs, platform::UserPrompts& prompts,
                     ImportReport& report)
{
    // Everything is built in `working` and moved into `target` only at the end, so `target` keeps
    // its old content until all entries are loaded.
    Instrument working;
    working.FilePath = path;
    const std::vector<CollectionEntry> entries = parse_collection(path);
    for (std::size_t e = 0; e < entries.size(); ++e) {
        // Progress runs from 0 to 1000 and is reported before each entry. Inside the loop
        // entries.size() is at least 1, so there is no division by zero.
        prompts.progress(static_cast<int>(1000 * e / entries.size()));
        Instrument loaded = load_entry_file(entries[e].Path, -1, preloadMs, prompts, report);
        // Sorted the same way as the listing in list_entry_presets, so the i-th preset here gets
        // the same bank and program as the i-th listed one.
        std::stable_sort(loaded.Presets.begin(), loaded.Presets.end(), [](const Preset& a, const Preset& b) {
            return a.MidiBank != b.MidiBank ? a.MidiBank < b.MidiBank : a.MidiProgram < b.MidiProgram;
        });
        // Each file numbers its samples from 0. Adding the count already collected makes them
        // index the joined list: with 10 samples gathered, a zone's SampleIndex 3 becomes 13.
        const int shift = static_cast<int>(working.Samples.size());
        for (std::size_t i = 0; i < loaded.Presets.size(); ++i) {
            Preset& preset = loaded.Presets[i];
            std::tie(preset.MidiBank, preset.MidiProgram) = numbered(entries[e], static_cast<int>(i));
            for (Zone& z : preset.Zones) z.SampleIndex += shift;
            working.Presets.push_back(std::move(preset));
        }
        for (SampleInfo& sample : loaded.Samples) working.Samples.push_back(std::move(sample));
    }
    prompts.progress(1000);
    working.BankMode = 1;
    target = std::move(working);
}

void load_collection_entry(Instrument& target, const std::string& path, int runningIndex, int preloadMs,
                           platform::UserPrompts& prompts, ImportReport& report)
{
    // The running index of the current entry's first preset.
    int first = 0;
    for (const CollectionEntry& entry : parse_collection(path)) {
        const PresetList presets = list_entry_presets(entry);
        const int count = static_cast<int>(presets.size());
        if (runningIndex >= first && runningIndex < first + count) {
            const PresetListEntry& chosen = presets[static_cast<std::size_t>(runningIndex - first)];
            // For a file listing several presets, chosen.Index is the preset's position in that
            // file. A file with one preset is loaded whole.
            Instrument loaded = load_entry_file(entry.Path, count > 1 ? chosen.Index : -1, preloadMs, prompts, report);
            for (Preset& preset : loaded.Presets)
                std::tie(preset.MidiBank, preset.MidiProgram) = std::pair(chosen.Bank, chosen.Program);
            loaded.FilePath = path;
            target = std::move(loaded);
            return;
        }
        first += count;
    }
    // Reached for a negative index and for one at or past the total preset count.
    report.refuse("it has no preset " + std::to_string(runningIndex));
}

std::string collection_entry_path(const std::string& path, int runningIndex)
{
    int first = 0;
    for (const CollectionEntry& entry : parse_collection(path)) {
        first += static_cast<int>(list_entry_presets(entry).size());
        // A negative index is caught at the first entry, since it is already below `first` there,
        // and returns empty. An index at or past the total falls through to the empty return.
        if (runningIndex < first) return runningIndex >= 0 ? entry.Path : std::string();
    }
    return {};
}

}  // namespace tk
