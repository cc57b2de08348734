#pragma once

#include <cstdint>

#include "loading/building/staging.h"
#include "loading/giga/giga_chunks.h"

// What one dimension region of a Giga library says about how it plays, and
// its conversion into SoundFont 2 generators.
namespace tk::giga {

// A time or rate that the library leaves unset.
constexpr std::int32_t kMissingValue = INT32_MIN;

// The "3ewa" fields used here.
struct DimensionArticulation {
    std::int32_t AmpAttack = kMissingValue, AmpDecay = kMissingValue, AmpRelease = kMissingValue;
    std::uint16_t AmpSustain = 1000;  // tenths of a percent
    bool HoldUntilLoop = false;
    std::int32_t FilterAttack = kMissingValue, FilterDecay = kMissingValue, FilterRelease = kMissingValue;
    std::uint16_t FilterSustain = 1000;
    std::int32_t AmpLfoRate = kMissingValue, FilterLfoRate = kMissingValue, PitchLfoRate = kMissingValue;
    int AmpLfoDepth = 0, FilterLfoDepth = 0, PitchLfoDepth = 0;
    int AmpLfoControl = 0, FilterLfoControl = 0, PitchLfoControl = 0;
    bool KeyTrackOff = false;
    int Pan = 0;  // -64..63
    std::uint16_t StartOffset = 0;
    bool FilterOn = false;
    int Cutoff = 127, Resonance = 0;
    std::uint8_t AttenuationController = 0;
    bool InvertAttenuation = false;
    std::uint8_t UpperLimits[8] = {};  // per dimension, libraries of version 3 on
};

// The "wsmp" of a dimension region (or of its region when it has none).
struct SamplerFacts {
    int UnityNote = 60;
    int FineTune = 0;  // cents
    std::int32_t Gain = 0;
    std::uint8_t Crossfade[4] = {};  // fade-in start, fade-in end, fade-out start, fade-out end
    bool HasLoop = false;
    std::int32_t LoopStart = 0, LoopEnd = 0;  // frames, end exclusive
};

// Defaults (every value unset) when `chunk` is null.
DimensionArticulation read_articulation(const Chunk* chunk);
SamplerFacts read_sampler(const Chunk* chunk, const SamplerFacts& fallback);

// Sets the region's generators, start offset and crossfades. `sample` is the
// region's sample (for the hold-until-loop time).
void apply_articulation(const DimensionArticulation& a, const SamplerFacts& sampler, const StagingSample& sample,
                        StagingRegion& region);

// Appends a condition; regions keep at most kMaxZoneConditions.
void add_condition(StagingRegion& region, const ZoneCondition& condition);

}  // namespace tk::giga
