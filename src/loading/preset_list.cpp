/*
 * Formats a preset's label: bank 2, program 0, "Pad" gives "002:001  Pad".
 */
#include "loading/preset_list.h"

#include <cstdio>

namespace tk {

std::string preset_display_text(const PresetListEntry& entry)
{
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%03i:%03i  ", entry.Bank, entry.Program + 1);
    return prefix + entry.Name;
}

}  // namespace tk
