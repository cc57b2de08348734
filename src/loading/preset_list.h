#pragma once

#include <string>
#include <vector>

namespace tk {

// One preset of a multi-preset file, as the browser and the multi loader list it.
struct PresetListEntry {
    std::string Name;
    int Index = 0;    // position in the file
    int Program = 0;  // 0-based
    int Bank = 0;
};

using PresetList = std::vector<PresetListEntry>;

// "bank:program  name" with the program counted from 1, as the browser shows it.
std::string preset_display_text(const PresetListEntry& entry);

}  // namespace tk
