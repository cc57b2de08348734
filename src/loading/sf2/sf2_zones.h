#pragma once

#include "loading/sf2/sf2_hydra.h"

namespace tk::sf2 {

// Fills `set` from the records: samples, regions, layers, presets, then the
// global zones, loops, root keys and release-trigger zones. Returns the
// number of playable (preset, layer, region) triples. `file` is read for the
// headers of compressed samples.
long long fill_staging(const platform::ByteSource& file, const Hydra& hydra, const FileLayout& layout, StagingSet& set,
                       ImportReport& report);

}  // namespace tk::sf2
