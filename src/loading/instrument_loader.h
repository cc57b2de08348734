#pragma once

#include "loading/format_detection.h"
#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk {

struct Instrument;
class LoadProgress;
namespace platform {
class ByteSource;
class UserPrompts;
}  // namespace platform

struct LoadRequest {
    int PresetIndex = 0;      // 0-based, in file order
    bool AllPresets = false;  // a bank: every preset of the file
    int PreloadMs = 0;        // streaming preload; 0 keeps samples fully resident
    bool LoadData = true;     // read the sample frames after building
};

// [user-interface thread] Loads the file named by `target.FilePath` into
// `target`: detects the format, runs its importer, builds the presets and
// reads the sample frames. Returns the detected format code. While one load
// runs a second returns at once with the unknown code and changes nothing;
// a file that cannot be opened leaves `target` unchanged.
// What the importer found (the refusal, the damage worked around) is shown
// through `prompts`, or handed to the caller in `report` when given. Files
// that cannot be opened, that no importer reads or that lack the requested
// preset are left to the caller to report: only `report` says so.
FormatType load_instrument_file(Instrument& target, const LoadRequest& request, platform::UserPrompts& prompts,
                                LoadProgress* progress = nullptr, ImportReport* report = nullptr);

// The presets of a multi-preset file (SoundFont 2, Giga, native bank, Emulator X bank); empty for others.
// In file order, or with `displayOrder` by bank and then program, as every list shown to the user is.
PresetList list_presets(const platform::ByteSource& file, FormatType formatType, bool displayOrder = false);

}  // namespace tk
