#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"
#include "platform/text/text.h"

// Working lists of one conversion and the number handling its steps share.
namespace tk::building {

// One playable (layer, region) of a converted preset; a stereo entry also
// plays its partner's region and sample.
struct ZoneListEntry {
    bool Used = true;
    bool Stereo = false;
    int Region = 0, PartnerRegion = 0;
    int Layer = 0, PartnerLayer = 0;
    int Sample = 0, PartnerSample = 0;
    int Preset = 0;  // staging index
    int Group = 0;   // 1-based position of the layer in the preset's layer list
    std::uint8_t KeyLow = 0, KeyHigh = 127, VelocityLow = 0, VelocityHigh = 127;

    bool same_ranges(const ZoneListEntry& other) const
    {
        return KeyLow == other.KeyLow && KeyHigh == other.KeyHigh && VelocityLow == other.VelocityLow &&
               VelocityHigh == other.VelocityHigh;
    }
};

struct SampleListEntry {
    bool Used = true;
    bool Stereo = false;
    int Sample = 0, PartnerSample = 0;
    int SampleInfoIndex = -1;
};

// The partner of a left sample, or -1 when it has no usable link.
int right_partner(const StagingSet& staging, int left);

// Merges left/right sample pairs played by matching regions into stereo
// entries, then undoes every pair that some region still plays alone.
void pair_stereo_samples(StagingSet& staging, std::vector<ZoneListEntry>& zones, std::vector<SampleListEntry>& samples,
                         LoadProgress* progress);

// The engine preset of staging preset `presetIndex`, from its entries of the
// zone list. `sampleInfoOf` maps a staging sample to its built `SampleInfo`
// (-1 for none). Each entry advances `progress` by one step of `total`.
Preset build_preset(const StagingSet& staging, int presetIndex, std::span<const ZoneListEntry> entries,
                    const std::vector<int>& sampleInfoOf, LoadProgress* progress, long long& done, long long total);

// A name as the engine keeps it: up to the first zero byte, at most `limit` characters.
inline std::string c_text(const std::string& text, std::size_t limit = std::string::npos)
{
    return text.substr(0, std::min(text.find('\0'), limit));
}

// Gives the zones of each round-robin sequence that carry no length the
// length of their sequence.
void group_round_robins(Preset& preset);

}  // namespace tk::building
