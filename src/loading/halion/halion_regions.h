#pragma once

#include <vector>

#include "loading/building/staging.h"
#include "loading/halion/halion_records.h"

namespace tk::halion {

// Fills the presets, layers and regions of `set` from `tree`: one region per
// sample record, in the layer of its program record. `set.Samples` already
// holds the distinct samples and `sampleOfRecord[i]` names the one that
// sample record i plays. A bank gets one preset per top-level program.
void stage_programs(const HalionTree& tree, const std::vector<int>& sampleOfRecord, bool bank, StagingSet& set);

}  // namespace tk::halion
