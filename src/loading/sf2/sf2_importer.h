#pragma once

#include "loading/building/staging.h"
#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk::platform {
class ByteSource;
}

namespace tk {

// [user-interface thread] Replaces the contents of `set` with the presets,
// zones and sample headers of a SoundFont 2 file (`formatType` 0, or 8 for a
// file starting "sfp ") and its "INFO" texts. The sample frames stay in the
// file: every sample points into its "smpl" chunk. Damage that can be worked
// around is noted in `report` and the intact part is kept; presets that play
// nothing are kept silent. When nothing can be read, `report` says why and
// the result is false with `set` empty.
bool import_sf2(const platform::ByteSource& file, FormatType formatType, StagingSet& set, ImportReport& report);

// The presets of a SoundFont 2 file from its "phdr" chunk alone, in file
// order, or by bank and then program when `displayOrder` is set. Drum kits
// keep bank 128. Empty when the file is not readable as a SoundFont.
PresetList list_sf2_presets(const platform::ByteSource& file, bool displayOrder = false);

}  // namespace tk
