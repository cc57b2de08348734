/*
 * Merges one layer's generator amounts into one region's values and returns them in the units that
 * GeneratorSet holds. Each generator starts from the region's value, converted out of cents or
 * timecents, or from a per-generator default. A layer amount then either adds to it or scales it
 * by a power of two, as the two flag tables decide. A fixed pass afterwards rescales sustains,
 * sends, pan, resonance and attenuation, shortens decays for some formats, and turns the volume
 * sustain into a gain. The decay step reads the sustain as a percent, so it must run before that
 * last conversion.
 */
#include "loading/building/generator_combination.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "loading/building/instrument_builder.h"

namespace tk {

namespace {

using GeneratorFlags = std::array<bool, kGeneratorCount>;

// Builds a lookup table at compile time, so each per-generator test below is one array read; every
// generator number given must lie in 0..kGeneratorCount-1.
constexpr GeneratorFlags flags_of(std::initializer_list<int> generators)
{
    GeneratorFlags flags{};
    for (int g : generators) flags[static_cast<std::size_t>(g)] = true;
    return flags;
}

// Envelope and LFO delays, attacks, holds, decays and releases, in timecents.
constexpr GeneratorFlags kTimes = flags_of({kGenDelayModLfo, kGenDelayVibLfo, kGenDelayModEnv, kGenAttackModEnv,
                                            kGenHoldModEnv, kGenDecayModEnv, kGenReleaseModEnv, kGenDelayVolEnv,
                                            kGenAttackVolEnv, kGenHoldVolEnv, kGenDecayVolEnv, kGenReleaseVolEnv});

// Layer amounts that shift the region's value...
constexpr GeneratorFlags kLayerAdds = flags_of(
    {kGenModLfoToPitch, kGenVibLfoToPitch, kGenModEnvToPitch, kGenInitialFilterQ, kGenModLfoToFilterFc,
     kGenModEnvToFilterFc, kGenModLfoToVolume, kGenChorusEffectsSend, kGenReverbEffectsSend, kGenPan, kGenSustainModEnv,
     kGenSustainVolEnv, kGenInitialAttenuation, kGenCoarseTune, kGenFineTune, kGenScaleTuning});

// ...and those that scale it, being in cents or timecents of a converted value.
constexpr GeneratorFlags kLayerScales =
    flags_of({kGenInitialFilterFc, kGenDelayModLfo, kGenFreqModLfo, kGenDelayVibLfo, kGenFreqVibLfo, kGenDelayModEnv,
              kGenAttackModEnv, kGenHoldModEnv, kGenDecayModEnv, kGenReleaseModEnv, kGenDelayVolEnv, kGenAttackVolEnv,
              kGenHoldVolEnv, kGenDecayVolEnv, kGenReleaseVolEnv});

constexpr double kLfoBaseHz = 8.176;

double region_value(int g, double v)
{
    // Example: a region value of 13500 gives 2^(17138/1200), about 19,900 Hz.
    if (g == kGenInitialFilterFc) return std::exp2((v + 3638.0) / 1200.0);
    if (g == kGenFreqModLfo || g == kGenFreqVibLfo) return kLfoBaseHz * std::exp2(v / 1200.0);
    // Times become seconds: 0 is 1 s, and -12000 is 2^-10 s, about 1 ms.
    if (kTimes[static_cast<std::size_t>(g)]) return std::exp2(v / 1200.0);
    return v;
}

// Stands in for generators the region leaves out, already in converted units, so a layer amount
// can still add to or scale them.
double default_value(int g)
{
    switch (g) {
    case kGenInitialFilterFc:
        return 20000.0;
    case kGenFreqModLfo:
    case kGenFreqVibLfo:
        return kLfoBaseHz;
    case kGenScaleTuning:
        return 100.0;
    default:
        return 0.0;
    }
}

// SoundFont 2 decay times run to full silence; a sustain above silence is
// reached after the matching share of that time.
bool decay_runs_to_silence(FormatType formatType)
{
    return formatType == FormatType::SoundFont2 || formatType == FormatType::SoundFontPacked ||
           formatType == FormatType::Sfz;
}

void shorten_decay(double& decay, double sustainPercent)
{
    // A sustain of 80 percent keeps 20 percent of the decay. At or above 100 the decay is
    // untouched, and a negative sustain counts as 0, which also keeps the whole decay.
    if (sustainPercent < 100.0) decay *= (100.0 - std::max(sustainPercent, 0.0)) * 0.01;
}

}  // namespace

GeneratorSet combine_generators(const StagingLayer& layer, const StagingRegion& region, FormatType formatType)
{
    GeneratorSet set;
    for (int g = 0; g < kGeneratorCount; ++g) {
        const auto i = static_cast<std::size_t>(g);
        bool given = region.has(g);
        double v = given ? region_value(g, region.value(g)) : default_value(g);
        // A layer amount for a generator in neither table, such as a range, is ignored; one in
        // either table marks the generator given even when the region lacks it.
        if (layer.has(g)) {
            double amount = layer.Amounts[i];
            if (kLayerAdds[i]) {
                v += amount;
                given = true;
            } else if (kLayerScales[i]) {
                v *= std::exp2(amount / 1200.0);
                given = true;
            }
        }
        set.Given[i] = given;
        set.Value[i] = v;
    }

    auto& v = set.Value;
    // Example: a sustain of 0 becomes 100 percent, and 200 becomes 80.
    v[kGenSustainModEnv] = (1000.0 - v[kGenSustainModEnv]) * 0.1;
    v[kGenSustainVolEnv] = (1000.0 - v[kGenSustainVolEnv]) * 0.1;
    for (int g : {kGenInitialFilterQ, kGenModLfoToVolume, kGenChorusEffectsSend, kGenReverbEffectsSend, kGenPan})
        v[static_cast<std::size_t>(g)] *= 0.1;
    // Example: 100 becomes -3.85, which make_zone later turns into a volume gain.
    v[kGenInitialAttenuation] *= -0.0385;

    if (decay_runs_to_silence(formatType)) {
        shorten_decay(v[kGenDecayVolEnv], v[kGenSustainVolEnv]);
        shorten_decay(v[kGenDecayModEnv], v[kGenSustainModEnv]);
    }

    double sustain = v[kGenSustainVolEnv];
    // Pins NaN and far-out sustains so the power below stays finite; 100 percent gives gain 1, and
    // 80 gives 0.1.
    sustain = std::isnan(sustain) ? -144.0 : std::clamp(sustain, -144.0, 144.0);
    v[kGenSustainVolEnv] = std::pow(10.0, (sustain - 100.0) * 0.05);
    v[kGenSustainModEnv] *= 0.01;
    return set;
}

}  // namespace tk
