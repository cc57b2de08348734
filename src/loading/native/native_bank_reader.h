#pragma once

#include <string>

#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk::platform {
class ByteSource;
}

namespace tk {

struct Instrument;

// Descriptors beyond this size are refused rather than read into memory.
constexpr std::int64_t kMaxNativeDescriptorBytes = 256ll << 20;

// [user-interface thread] Fills `instrument` (path kept) from the native
// descriptor in `file` at `path`: every preset when `presetIndex` is -1, else
// only that preset (0-based, in file order) with just the samples its zones
// use. Samples point into the sample files beside the descriptor; their
// frames are not read. Returns the number of presets in the file; with
// nothing loaded (no native bank, no such preset) `report` says why.
int read_native_bank(const platform::ByteSource& file, const std::string& path, Instrument& instrument, int presetIndex,
                     ImportReport& report);

// The presets of a native bank: name, position, program and bank, in file
// order or, with `displayOrder`, by bank and then program.
PresetList list_native_presets(const platform::ByteSource& file, bool displayOrder = false);

}  // namespace tk
