#pragma once

#include <string>

#include "loading/preset_list.h"

namespace tk {

// What `--preset` names: a position in the file counted from 0, or BANK:PROGRAM as the
// browser and `inspect --presets` show it, the program counted from 1.
struct PresetChoice {
    int Position = -1;
    int Bank = -1;
    int Program = 0;

    bool given() const { return Position >= 0 || Bank >= 0; }
};

// False when `text` is neither form.
bool parse_preset_choice(const std::string& text, PresetChoice& choice);

// The presets of any instrument file by bank and then program; a file holding one
// preset (an SFZ, a sample) lists that one. Empty when the file loads nothing.
PresetList presets_by_bank_and_program(const std::string& path);

// The file position of the preset `choice` names in `path`, or -1 with `problem` set.
int chosen_preset_position(const std::string& path, const PresetChoice& choice, std::string& problem);

}  // namespace tk
