/*
 * Builds the multi text the player reads as its state: a global section holding a
 * resampling-quality line, then part sections that point at an instrument file.
 * instrument_multi_text chooses between one part holding a single preset and a bank layout, where
 * part 1 loads the file and every other part links to it. with_quality adds a quality line to a
 * multi that already exists. Every line ends in CRLF, and keys sit tab-indented under "*SECTION {"
 * headers.
 */
#include "app/render_multi.h"

#include <algorithm>
#include <cctype>

#include "engine/engine_limits.h"
#include "platform/text/text.h"

namespace tk {

namespace {

// Presets in this bank go to the drum part.
constexpr int kDrumBank = 128;
constexpr int kDrumPart = 9;  // channel 10

std::string quality_line(int quality) { return "\t*HQResampling " + std::to_string(quality) + "\r\n"; }

// The file position of the first preset of `bank` (lowest program first), or -1.
int first_of_bank(const PresetList& presets, int bank)
{
    // Keeps the lowest program seen; on a tie the first in list order stays, and the result is the
    // entry's file position, not its program.
    const PresetListEntry* best = nullptr;
    for (const PresetListEntry& entry : presets)
        if (entry.Bank == bank && (!best || entry.Program < best->Program)) best = &entry;
    return best ? best->Index : -1;
}

const PresetListEntry* entry_at(const PresetList& presets, int index)
{
    // Matches on the file position stored in each entry, not on the entry's place in the list.
    auto it =
        std::find_if(presets.begin(), presets.end(), [index](const PresetListEntry& e) { return e.Index == index; });
    return it == presets.end() ? nullptr : &*it;
}

std::string part_text(int part, const std::string& lines)
{
    // `part` counts from 0, so part 0 becomes "*PART1".
    return "*PART" + std::to_string(part + 1) + " {\r\n" + lines + "}\r\n";
}

std::string preset_lines(const PresetList& presets, int index)
{
    std::string lines = "\t*PresetNr " + std::to_string(index) + "\r\n";
    // A position that no entry has still gets its *PresetNr line, only without a name.
    if (const PresetListEntry* entry = entry_at(presets, index)) lines += "\t*PresetName " + entry->Name + "\r\n";
    return lines;
}

std::string bank_parts(const std::string& path, const PresetList& presets)
{
    // When the file has no bank-0 preset, the melodic parts fall back to position 0.
    int melodic = std::max(first_of_bank(presets, 0), 0);
    int drums = first_of_bank(presets, kDrumBank);
    std::string text =
        part_text(0, "\t*FilePath " + path + "\r\n" + preset_lines(presets, melodic) + "\t*BankMode\r\n");
    for (int part = 1; part < kPartCount; ++part) {
        // Part index 9 takes the lowest-program drum preset when bank 128 exists; otherwise it
        // plays the melodic preset like the other parts.
        int preset = part == kDrumPart && drums >= 0 ? drums : melodic;
        text += part_text(part, "\t*PresetNr " + std::to_string(preset) + "\r\n\t*LinkedPart 1 \r\n");
    }
    return text;
}

std::string single_part(const std::string& path, const PresetList& presets, int preset)
{
    return part_text(0, "\t*FilePath " + path + "\r\n" + (presets.empty() ? "" : preset_lines(presets, preset)));
}

}  // namespace

std::string instrument_multi_text(const std::string& path, const PresetList& presets, int preset, int quality)
{
    // The bank layout needs both no preset asked for and more than one preset; a one-preset or
    // empty list takes the single-part path, where a negative preset becomes position 0.
    bool bank = preset < 0 && presets.size() > 1;
    std::string text = "*GLOBAL {\r\n" + quality_line(quality);
    if (bank) text += "\t*ReceiveProgramChanges 1\r\n";
    text += "}\r\n";
    text += bank ? bank_parts(path, presets) : single_part(path, presets, std::max(preset, 0));
    return text + "\r\n";
}

// The parser takes the last value of a key in its section: the line goes at the end of
// the global section, just before the first part.
std::string with_quality(const std::string& multi, int quality)
{
    // Keys are matched regardless of case.
    std::string lower = lower_case(multi);
    std::size_t global = lower.find("*global");
    // Without a global section, one holding only the quality line is put in front.
    if (global == std::string::npos) return "*GLOBAL {\r\n" + quality_line(quality) + "}\r\n" + multi;
    std::size_t firstPart = lower.find("*part", global);
    std::string text = multi;
    // With no part at all, the line is appended at the very end of the text.
    text.insert(firstPart == std::string::npos ? text.size() : firstPart, quality_line(quality));
    return text;
}

}  // namespace tk
