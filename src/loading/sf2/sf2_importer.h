#pragma once

#include <string>

#include "loading/preset_list.h"
#include "loading/building/staging.h"

namespace tk::platform {
class ByteSource;
class UserPrompts;
}  // namespace tk::platform

namespace tk {

// The "INFO" texts of a SoundFont, each cut at 512 characters.
struct Sf2FileInfo {
    std::string Comment;       // ICMT
    std::string Rights;        // ICOP
    std::string CreationDate;  // ICRD
    std::string Engineer;      // IENG
    std::string Name;          // INAM
    std::string Product;       // IPRD
    std::string Software;      // ISFT
};

// [user-interface thread] Replaces the contents of `set` with the presets,
// zones and sample headers of a SoundFont 2 file (`formatType` 0, or 8 for a
// file starting "sfp "). The sample frames stay in the file: every sample
// points into its "smpl" chunk. Damage that can be worked around is reported
// in one warning and the intact part is kept; when nothing playable is left
// it says why and returns false with `set` empty. `info`, when given,
// receives the file's "INFO" texts.
bool import_sf2(const platform::ByteSource& file, const std::string& path, FormatType formatType, StagingSet& set,
                platform::UserPrompts& prompts, Sf2FileInfo* info = nullptr);

// The presets of a SoundFont 2 file from its "phdr" chunk alone, in file
// order, or by bank and then program when `displayOrder` is set. Drum kits
// keep bank 128. Empty when the file is not readable as a SoundFont.
PresetList list_sf2_presets(const platform::ByteSource& file, bool displayOrder = false);

}  // namespace tk
