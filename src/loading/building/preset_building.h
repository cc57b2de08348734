#pragma once

#include <span>
#include <vector>

#include "engine/records.h"
#include "loading/building/conversion_lists.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"

namespace tk::building {

// The engine preset of staging preset `presetIndex`, from its entries of the
// zone list. `sampleInfoOf` maps a staging sample to its built `SampleInfo`
// (-1 for none). Each entry advances `progress` by one step of `total`.
Preset build_preset(const StagingSet& staging, int presetIndex, std::span<const ZoneListEntry> entries,
                    const std::vector<int>& sampleInfoOf, LoadProgress* progress, long long& done, long long total);

// What condition `c` of zone `z` tells the zone and its preset: the keyswitch
// range, the release, crossfade-controller and mod-wheel marks.
void note_zone_condition(Zone& z, const ZoneCondition& c, Preset& preset);

// Gives the zones of each round-robin sequence that carry no length the
// length of their sequence.
void group_round_robins(Preset& preset);

}  // namespace tk::building
