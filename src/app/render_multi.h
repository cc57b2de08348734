#pragma once

#include <string>

#include "loading/preset_list.h"

namespace tk {

// The multi text that plays one instrument file. With a preset number, part 1 holds
// that preset alone. Otherwise a file of several presets loads as a bank into part 1,
// every other part is linked to it and program changes select presets, as a General
// MIDI song expects: the parts start on bank 0 program 1, and part 10 on the drum kit.
std::string instrument_multi_text(const std::string& path, const PresetList& presets, int preset, int quality);

// `multi` with its resampling quality set to `quality`, whatever the text said.
std::string with_quality(const std::string& multi, int quality);

}  // namespace tk
