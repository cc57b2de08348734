/*
 * Builds one engine Preset from the zone list entries of one staging preset. For each entry,
 * make_zone combines the entry's layer and region generators, takes the pan from both halves of a
 * merged stereo pair, settles loop mode and loop points, and copies root key, exclusive group,
 * conditions and crossfades. note_zone_condition sets preset flags for each condition a zone
 * carries. build_preset also makes the group labels that the zones' GroupNumber refers to.
 * group_round_robins runs on a finished preset and fills in round robin lengths for zones that
 * share key and velocity ranges.
 */
#include "loading/building/preset_building.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "loading/building/conversion_lists.h"
#include "loading/building/generator_combination.h"
#include "platform/text/text.h"

namespace tk::building {

namespace {

// A round robin sequence longer than this is split into chunks of this many zones, and each chunk
// gets its own length.
constexpr std::size_t kMaxRoundRobinGroup = 512;

float as_float(double v)
{
    constexpr auto kLargest = static_cast<double>(std::numeric_limits<float>::max());
    // Pins finite values to the float range so a very large double does not turn into infinity;
    // NaN is passed on as it is.
    return static_cast<float>(std::isnan(v) ? v : std::clamp(v, -kLargest, kLargest));
}

short as_short(double v) { return static_cast<short>(rounded_clamped(v, INT16_MIN, INT16_MAX)); }

// Envelope times: too short to matter is none, and nothing lasts beyond 200 s.
float seconds(double v)
{
    // Example: 0.000005 s becomes 0, and 500 s becomes 200.
    if (std::isnan(v) || v < 0.00001) return 0.0f;
    return static_cast<float>(std::min(v, 200.0));
}

bool uses_cent_filter_depth(FormatType formatType)
{
    return formatType == FormatType::SoundFont2 || formatType == FormatType::SoundFontPacked ||
           formatType == FormatType::Sfz || formatType == FormatType::NativeBank;
}

// The cutoff multiplier at the filter envelope's peak. Formats other than
// SoundFont-like ones give the depth as a share of the way to the edge of
// the audible range.
float filter_env_ratio(FormatType formatType, double depthCents, float cutoff)
{
    // Example: 2400 cents doubles twice, a ratio of 4. The exponent is held to 16 octaves either
    // way.
    if (uses_cent_filter_depth(formatType))
        return static_cast<float>(std::exp2(clamped(depthCents / 1200.0, -16.0, 16.0)));
    const double z = clamped(depthCents / 1200.0, -1.0, 1.0);
    const double target = z > 0 ? 20000.0 : 20.0;
    const auto c = static_cast<double>(cutoff);
    // Example: cutoff 1000 Hz and depth 600 cents give z = 0.5, so (1000 + 19000*0.5)/1000 = 10.5.
    // Depth -1200 gives 20/1000 = 0.02.
    return static_cast<float>((c + (target - c) * std::fabs(z)) / c);
}

short loop_mode_of_sample_modes(long long sampleModes, short current)
{
    // Values 0 and 2 both give mode 1, 1 and 3 give the two looping modes, and any other value
    // keeps the zone's current mode.
    switch (sampleModes) {
    case 0:
        return 1;
    case 1:
        return kLoopContinuous;
    case 2:
        return 1;
    case 3:
        return kLoopUntilRelease;
    default:
        return current;
    }
}

double pan_share(const GeneratorSet& set, double missing)
{
    // Undoes the tenfold reduction made in combine_generators, so a pan of 250 comes back as 250.
    return set.given(kGenPan) ? set.value(kGenPan) * 10.0 : missing;
}

void apply_generators(Zone& z, const GeneratorSet& g, FormatType formatType)
{
    // Each field is written only when the generator is given, so the Zone defaults stay otherwise.
    if (g.given(kGenScaleTuning))
        z.KeyTrack = static_cast<short>(rounded_clamped(g.value(kGenScaleTuning), -1200, 1200));
    if (g.given(kGenFineTune)) z.FineTune = static_cast<float>(clamped(g.value(kGenFineTune), -2400.0, 2400.0));
    if (g.given(kGenCoarseTune)) z.CoarseTune = static_cast<short>(rounded_clamped(g.value(kGenCoarseTune), -200, 200));
    // Example: an attenuation of 60 became -2.31, and 2^(-2.31/6) gives about 0.77.
    if (g.given(kGenInitialAttenuation))
        z.Volume = static_cast<float>(std::exp2(clamped(g.value(kGenInitialAttenuation), -144.0, 144.0) / 6.0));
    if (g.given(kGenReverbEffectsSend))
        z.ReverbSend = static_cast<short>(rounded_clamped(g.value(kGenReverbEffectsSend) * 10.0, 0, 1000));
    if (g.given(kGenChorusEffectsSend))
        z.ChorusSend = static_cast<short>(rounded_clamped(g.value(kGenChorusEffectsSend) * 10.0, 0, 1000));

    if (g.given(kGenDelayVolEnv)) z.AmpDelay = seconds(g.value(kGenDelayVolEnv));
    if (g.given(kGenAttackVolEnv)) z.Attack = seconds(g.value(kGenAttackVolEnv));
    if (g.given(kGenHoldVolEnv)) z.Hold = seconds(g.value(kGenHoldVolEnv));
    if (g.given(kGenDecayVolEnv)) z.Decay = seconds(g.value(kGenDecayVolEnv));
    if (g.given(kGenReleaseVolEnv)) z.Release = seconds(g.value(kGenReleaseVolEnv));
    if (g.given(kGenSustainVolEnv)) z.Sustain = static_cast<float>(clamped(g.value(kGenSustainVolEnv), 0.0, 1.0));

    if (g.given(kGenInitialFilterFc))
        z.Cutoff = static_cast<float>(clamped(g.value(kGenInitialFilterFc), 20.0, 20000.0));
    if (g.given(kGenInitialFilterQ)) z.Resonance = static_cast<float>(clamped(g.value(kGenInitialFilterQ), 0.0, 96.0));
    if (g.given(kGenDelayModEnv)) z.FilterEnvDelay = seconds(g.value(kGenDelayModEnv));
    if (g.given(kGenAttackModEnv)) z.FilterAttack = seconds(g.value(kGenAttackModEnv));
    if (g.given(kGenHoldModEnv)) z.FilterHold = seconds(g.value(kGenHoldModEnv));
    if (g.given(kGenDecayModEnv)) z.FilterDecay = seconds(g.value(kGenDecayModEnv));
    if (g.given(kGenReleaseModEnv)) z.FilterRelease = seconds(g.value(kGenReleaseModEnv));
    if (g.given(kGenSustainModEnv)) z.FilterSustain = static_cast<float>(clamped(g.value(kGenSustainModEnv), 0.0, 1.0));
    // Runs after the cutoff is set, so the ratio is measured from this zone's own cutoff.
    if (g.given(kGenModEnvToFilterFc))
        z.FilterEnvRatio = filter_env_ratio(formatType, g.value(kGenModEnvToFilterFc), z.Cutoff);

    if (g.given(kGenModEnvToPitch)) z.FilterEnvToPitch = as_short(g.value(kGenModEnvToPitch));
    if (g.given(kGenModLfoToPitch)) z.LfoToPitch = as_short(g.value(kGenModLfoToPitch));
    if (g.given(kGenVibLfoToPitch)) z.VibratoToPitch = as_short(g.value(kGenVibLfoToPitch));
    if (g.given(kGenDelayModLfo)) z.LfoDelay = as_float(g.value(kGenDelayModLfo));
    if (g.given(kGenFreqModLfo)) z.LfoRate = as_float(g.value(kGenFreqModLfo));
    if (g.given(kGenDelayVibLfo)) z.VibratoDelay = as_float(g.value(kGenDelayVibLfo));
    if (g.given(kGenFreqVibLfo)) z.VibratoRate = as_float(g.value(kGenFreqVibLfo));
    if (g.given(kGenModLfoToFilterFc))
        z.LfoToFilter = static_cast<float>(std::exp2(clamped(g.value(kGenModLfoToFilterFc) / 1200.0, -16.0, 16.0)));
    if (g.given(kGenModLfoToVolume))
        z.LfoToVolume = static_cast<float>(std::exp2(clamped(g.value(kGenModLfoToVolume) / 6.0, -16.0, 16.0)));
}

void apply_conditions(Zone& z, const StagingRegion& region, Preset& preset)
{
    // Conditions beyond kMaxZoneConditions are dropped.
    z.ConditionCount = std::clamp(region.ConditionCount, 0, kMaxZoneConditions);
    for (int i = 0; i < z.ConditionCount; ++i) {
        z.Conditions[i] = region.Conditions[i];
        note_zone_condition(z, z.Conditions[i], preset);
    }
}

short fade_width(int width) { return static_cast<short>(std::clamp(width, 0, 127)); }

void apply_crossfades(Zone& z, const StagingRegion& region)
{
    // Example: LowKey 40 and a fade-in ending at 52 give a width of 12. These must run after
    // LowKey and HighKey are set in make_zone.
    if (region.KeyFadeIn.counts()) z.KeyFadeIn = fade_width(region.KeyFadeIn.To - z.LowKey);
    if (region.KeyFadeOut.counts()) z.KeyFadeOut = fade_width(z.HighKey - region.KeyFadeOut.From);
    // The invert flag is copied only when that dimension has a fade.
    if (region.KeyFadeIn.counts() || region.KeyFadeOut.counts()) z.KeyFadeInvert = region.KeyFadeInvert;
    if (region.VelocityFadeIn.counts()) z.VelocityFadeIn = fade_width(region.VelocityFadeIn.To - z.LowVelocity);
    if (region.VelocityFadeOut.counts()) z.VelocityFadeOut = fade_width(z.HighVelocity - region.VelocityFadeOut.From);
    if (region.VelocityFadeIn.counts() || region.VelocityFadeOut.counts())
        z.VelocityFadeInvert = region.VelocityFadeInvert;
}

Zone make_zone(const StagingSet& staging, const ZoneListEntry& e, int sampleInfo, Preset& preset)
{
    const StagingRegion& region = staging.Regions[static_cast<std::size_t>(e.Region)];
    const GeneratorSet g =
        combine_generators(staging.Layers[static_cast<std::size_t>(e.Layer)], region, staging.FormatType);

    Zone z;
    z.LowKey = e.KeyLow;
    z.HighKey = e.KeyHigh;
    z.LowVelocity = e.VelocityLow;
    z.HighVelocity = e.VelocityHigh;
    z.SampleIndex = sampleInfo;
    z.GroupNumber = e.Group;

    // A merged pair is panned by both halves: each missing pan counts as hard left or right.
    double pan = pan_share(g, 0.0);
    if (e.Stereo) {
        const GeneratorSet partner =
            combine_generators(staging.Layers[static_cast<std::size_t>(e.PartnerLayer)],
                               staging.Regions[static_cast<std::size_t>(e.PartnerRegion)], staging.FormatType);
        // With no pan on either half, 500 + (-500) gives centre; a partner pan of 200 with no own
        // pan gives -300.
        pan = pan_share(partner, 500.0) + pan_share(g, -500.0);
    }
    z.PanExact = as_float(pan);
    z.Pan = as_short(pan);

    z.ZoneLoopStart = region.LoopStart;
    z.ZoneLoopEnd = region.LoopEnd;
    if (region.has(kGenSampleModes))
        z.LoopMode = loop_mode_of_sample_modes(rounded(region.value(kGenSampleModes)), z.LoopMode);
    if (region.LoopMode >= 1 && region.LoopMode <= 6) z.LoopMode = region.LoopMode;
    // Modes 1 and one-shot play no loop, so the loop points are cleared after the mode is final.
    if (z.LoopMode == 1 || z.LoopMode == kLoopOneShot) z.ZoneLoopStart = z.ZoneLoopEnd = 0;
    if (region.HasStartOffset) z.SampleOffset = region.StartOffset;
    if (region.HasEndFrame) z.SampleEndFrame = region.EndFrame;

    if (region.has(kGenOverridingRootKey))
        z.RootKey = static_cast<short>(rounded_clamped(region.value(kGenOverridingRootKey), 0, 127));
    if (region.has(kGenExclusiveClass))
        z.ExclusiveGroup = static_cast<short>(rounded_clamped(region.value(kGenExclusiveClass), 0, 255));

    // Generators are applied before conditions and crossfades, which never touch the same fields.
    apply_generators(z, g, staging.FormatType);
    apply_conditions(z, region, preset);
    apply_crossfades(z, region);
    z.RoundRobinLength = region.RoundRobinLength;
    return z;
}

}  // namespace

void note_zone_condition(Zone& z, const ZoneCondition& c, Preset& preset)
{
    // Only the latest keyswitch condition's range stays on the zone.
    if (c.Kind == kCondKeyswitch) {
        z.KeyswitchLow = c.Low;
        z.KeyswitchHigh = c.High;
        preset.HasKeyswitches = 1;
    } else if (c.Kind == kCondReleaseTrigger) {
        preset.HasReleaseZones = 1;
    } else if (c.Kind < 128) {
        if (c.is_crossfade()) preset.CrossfadeControllers[c.Kind] = 1;
        if (c.Kind == 1) preset.ModOffDefault = 1;  // the mod wheel selects zones, so it must not also modulate
    }
}

Preset build_preset(const StagingSet& staging, int presetIndex, std::span<const ZoneListEntry> entries,
                    const std::vector<int>& sampleInfoOf, LoadProgress* progress, long long& done, long long total)
{
    const StagingPreset& source = staging.Presets[static_cast<std::size_t>(presetIndex)];
    Preset preset;
    preset.Name = c_text(source.Name, kStagingNameUsed);
    preset.MidiBank = source.Bank;
    preset.MidiProgram = source.Program;
    // Drum presets are moved to bank 128 whatever bank the source gave.
    if (source.Drum) {
        preset.MidiBank = 128;
        preset.IsDrumKit = 1;
    }
    preset.CurrentKeyswitch = -1;
    // Cleared first so that note_zone_condition can raise it while zones are made.
    preset.ModOffDefault = 0;

    for (int layerIndex : layer_list_indexes(source.LayerList)) {
        if (layerIndex >= static_cast<int>(staging.Layers.size())) continue;
        // Keys run 1, 2, 3 over the layers that exist, the same count add_zone_entries uses for
        // Group.
        const int key = static_cast<int>(preset.GroupLabels.size()) + 1;
        preset.GroupLabels.push_back({key, c_text(staging.Layers[static_cast<std::size_t>(layerIndex)].Name)});
    }

    preset.Zones.reserve(entries.size());
    for (const ZoneListEntry& e : entries) {
        // Counted before the skips, so progress advances once per entry, used or not.
        ++done;
        if (progress) progress->report(progress->Presets, done, total);
        // Entries switched off during stereo pairing, or whose sample was not built, give no zone.
        if (!e.Used) continue;
        const int sampleInfo = sampleInfoOf[static_cast<std::size_t>(e.Sample)];
        if (sampleInfo < 0) continue;
        preset.Zones.push_back(make_zone(staging, e, sampleInfo, preset));
    }
    return preset;
}

void group_round_robins(Preset& preset)
{
    // Zones of one sequence share their key and velocity ranges.
    std::unordered_map<std::uint64_t, std::vector<std::size_t>> sequences;
    for (std::size_t i = 0; i < preset.Zones.size(); ++i) {
        Zone& z = preset.Zones[i];
        const ZoneCondition* condition = nullptr;
        for (int c = 0; c < z.ConditionCount && !condition; ++c)
            if (z.Conditions[c].Kind == kCondRoundRobin) condition = &z.Conditions[c];
        if (!condition) continue;
        // Reserved1 of the first round robin condition is taken as the zone's place in its
        // sequence.
        z.RoundRobinPosition = condition->Reserved1;
        // Packs the four ranges into one 64-bit key, so zones share a sequence exactly when all
        // four ranges match.
        const auto key = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(z.LowKey)) << 48) |
                         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(z.HighKey)) << 32) |
                         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(z.LowVelocity)) << 16) |
                         static_cast<std::uint64_t>(static_cast<std::uint16_t>(z.HighVelocity));
        sequences[key].push_back(i);
    }

    for (const auto& [key, members] : sequences) {
        for (std::size_t from = 0; from < members.size(); from += kMaxRoundRobinGroup) {
            const std::size_t to = std::min(members.size(), from + kMaxRoundRobinGroup);
            short smallest = INT16_MAX, largest = INT16_MIN;
            for (std::size_t m = from; m < to; ++m) {
                smallest = std::min(smallest, preset.Zones[members[m]].RoundRobinPosition);
                largest = std::max(largest, preset.Zones[members[m]].RoundRobinPosition);
            }
            // A chunk whose positions are all equal is left alone.
            if (smallest >= largest) continue;
            for (std::size_t m = from; m < to; ++m) {
                Zone& z = preset.Zones[members[m]];
                // A length given by the region is kept; otherwise positions 0, 1, 2 give a length
                // of 3.
                if (z.RoundRobinLength == 0) z.RoundRobinLength = static_cast<short>(largest + 1);
            }
        }
    }
}

}  // namespace tk::building
