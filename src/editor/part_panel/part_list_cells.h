#pragma once

#include <string>

namespace tk {
struct EngineState;
}

// The sixteen rows of the part list: which cell lies where, and what each cell says.
namespace tk::editor {

constexpr int kPartRowsTop = 25;  // below the panel's top edge
constexpr int kPartRowHeight = 16;

enum class PartCell { Mute, Channel, Solo, Instrument, Volume, Pan, Output, None };

// The cell at `x` pixels from the panel's left edge.
PartCell part_cell_at(int x);
// The cell's left edge and width in the panel.
int part_cell_left(PartCell cell);
int part_cell_width(PartCell cell);

struct InstrumentText {
    std::string Text;
    bool Error = false;  // the stored name of an instrument that did not load
};
InstrumentText instrument_text(EngineState& engine, int part);

// "%.1f" dB, or "---" for 0; the level bar's length (none when not positive).
std::string volume_text(int volGain);
int volume_bar_length(int volGain);
// "%+i", or "---" for 0; the pan bar's signed length from the cell's centre.
std::string pan_text(int panning);
int pan_bar_length(int panning);
// "--" for the first output pair, else its number as the host counts outputs.
std::string output_text(const EngineState& engine, int part);

// A volume drag moved `up` pixels since the last step; a pan drag measured from the press.
int dragged_volume(int volGain, int up);
int dragged_pan(int start, int up, bool fine);

}  // namespace tk::editor
