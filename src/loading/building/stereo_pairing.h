#pragma once

#include <vector>

#include "loading/building/conversion_lists.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"

namespace tk::building {

// The partner of a left sample, or -1 when it has no usable link.
int right_partner(const StagingSet& staging, int left);

// Merges left/right sample pairs played by matching regions into stereo
// entries, then undoes every pair that some region still plays alone.
void pair_stereo_samples(StagingSet& staging, std::vector<ZoneListEntry>& zones, std::vector<SampleListEntry>& samples,
                         LoadProgress* progress);

}  // namespace tk::building
