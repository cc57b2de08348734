/*
 * Maps an x position to one of the seven cells of a part-list row and formats each cell's text and
 * bar from a part's fields. All functions here only compute results; instrument_text and
 * output_text read the engine and change nothing.
 */
#include "editor/part_panel/part_list_cells.h"

#include <algorithm>
#include <filesystem>

#include "engine/engine_state.h"
#include "platform/text/text.h"

namespace tk::editor {

namespace {

// Eight edges bound seven cells, and cell c spans [edge c, edge c+1). For example Instrument
// covers x 79..262, a width of 184.
constexpr int kCellEdges[] = {8, 31, 55, 79, 263, 297, 331, 365};

}  // namespace

PartCell part_cell_at(int x)
{
    // An x below 8 or at 365 and beyond matches no cell.
    for (int c = 0; c < 7; ++c)
        if (x >= kCellEdges[c] && x < kCellEdges[c + 1]) return static_cast<PartCell>(c);
    return PartCell::None;
}

// Precondition: `cell` is Mute..Output, not None.
int part_cell_left(PartCell cell) { return kCellEdges[static_cast<int>(cell)]; }

int part_cell_width(PartCell cell)
{
    int c = static_cast<int>(cell);
    return kCellEdges[c + 1] - kCellEdges[c];
}

InstrumentText instrument_text(EngineState& engine, int part)
{
    const PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    const Instrument* instrument = slot.Instrument;
    int count = instrument ? static_cast<int>(instrument->Presets.size()) : 0;
    // The preset number must lie within the loaded instrument's presets. Otherwise the stored name
    // is shown with "Err: " when PresetNameValid is 1, and an empty, non-error text is returned in
    // every other case.
    if (!instrument || slot.PresetNr < 0 || slot.PresetNr >= count) {
        if (slot.PresetNameValid == 1) return {"Err: " + slot.PresetName, true};
        return {};
    }
    const Preset& preset = instrument->Presets[static_cast<std::size_t>(slot.PresetNr)];
    std::string text = slot.LinkedPart != 0 ? "--> " : "";
    // With bank mode and at least two presets the text is bank:program, with the program shown
    // 1-based, then the name: bank 0, program 4 gives "000:005  Name". Otherwise it is the
    // preset's name, or the file name without its extension.
    if (instrument->BankMode != 0 && count >= 2)
        append_format(text, "%03i:%03i  %s", preset.MidiBank, preset.MidiProgram + 1, preset.Name.c_str());
    else if (instrument->SinglePresetFromBank)
        text += preset.Name;
    else
        text += std::filesystem::path(instrument->FilePath).stem().string();
    return {text, false};
}

std::string volume_text(int volGain)
{
    if (volGain == 0) return "---";
    std::string text;
    // VolGain is in tenths, so -35 shows "-3.5".
    append_format(text, "%.1f", volGain / 10.0);
    return text;
}

// The formula uses integer division, then clamps at 0: 120 gives 24 + 8 = 32, -60 gives 20, and
// -360 or lower gives 0.
int volume_bar_length(int volGain) { return volGain == 0 ? 0 : std::max(24 + volGain * 4 / 60, 0); }

std::string pan_text(int panning)
{
    if (panning == 0) return "---";
    std::string text;
    // The value is divided by ten and truncated: 1000 shows "+100", and -5 shows "+0".
    append_format(text, "%+i", panning / 10);
    return text;
}

// The full range ±1000 maps to ±16 px.
int pan_bar_length(int panning) { return panning * 16 / 1000; }

std::string output_text(const EngineState& engine, int part)
{
    int out = engine.Parts[static_cast<std::size_t>(part)].Out;
    if (out == 0) return "--";
    bool monoPairs = engine.ShowOutputsAsMonoPair != 0;
    // HostKind 2 shows the output number as stored, and other hosts show it plus one. The
    // mono-pair option overrides both with 2 * out + 1, so output 2 shows "5".
    int shown = engine.HostKind == 2 ? out : out + 1;
    if (monoPairs) shown = 2 * out + 1;
    return std::to_string(shown);
}

// Volume stays within -600..120. Pan moves 10 per pixel, or 1 per pixel when fine, within
// -1000..1000.
int dragged_volume(int volGain, int up) { return std::clamp(volGain + up, -600, 120); }

int dragged_pan(int start, int up, bool fine) { return std::clamp(start + up * (fine ? 1 : 10), -1000, 1000); }

}  // namespace tk::editor
