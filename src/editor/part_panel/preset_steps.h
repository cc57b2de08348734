#pragma once

#include <vector>

namespace tk {
struct Preset;
}

// The preset and bank step buttons (and the keypad's + and -): presets ordered by bank
// and program, equal ones by their index.
namespace tk::editor {

enum class PresetStep { PreviousPreset, NextPreset, PreviousBank, NextBank };

// The preset a step leads to from `current`; `current` when there is none.
int stepped_preset(const std::vector<Preset>& presets, int current, PresetStep step);

}  // namespace tk::editor
