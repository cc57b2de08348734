/*
 * Turns the scanned Kontakt records into a StagingSet: one preset per program (slot 0 is left
 * blank), one layer per group, and a region for each zone and each group whose program and group
 * index the zone names. stage_kontakt builds presets and layers first, maps (program, group index)
 * to layers, then calls make_region for every zone. make_region fills ranges, loop and sample
 * bounds, tuning, pan, attenuation, envelopes, filter, fades and start conditions, and also writes
 * loop points and root key into the zone's StagingSample. Last, spread_random_groups rewrites the
 * random conditions of each preset. set.Samples must already hold every index a zone's Sample
 * names.
 */
#include "loading/kontakt/kontakt_staging.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "platform/text/text.h"

namespace tk::kontakt {

namespace {

// Condition kinds from 128 up, kept apart from the controller numbers 0..127 that stage_conditions
// writes as kinds directly.
constexpr std::uint8_t kReleaseTriggerKind = 132;
constexpr std::uint8_t kKeyswitchKind = 133;
constexpr std::uint8_t kRoundRobinKind = 134;
constexpr std::uint8_t kRandomKind = 135;
// Packed like make_region's ranges, high * 256 + low, so this is low 0, high 127.
constexpr int kFullRange = 127 * 256;  // 0..127 as a range word

// Pairs of (normalised cutoff, Hz), rising in both; kontakt_cutoff_hz interpolates linearly
// between neighbours.
constexpr std::array<std::pair<double, double>, 27> kCutoffTable = {{
    {0, 43.6},     {0.05, 63.8},  {0.1, 91.2},   {0.15, 128.5}, {0.2, 179.3},  {0.25, 248.3}, {0.3, 342.2},
    {0.35, 469.7}, {0.4, 642.9},  {0.45, 877.8}, {0.5, 1200},   {0.55, 1600},  {0.6, 2200},   {0.65, 3000},
    {0.7, 4000},   {0.75, 5400},  {0.77, 6000},  {0.8, 7200},   {0.82, 8100},  {0.85, 9600},  {0.87, 10700},
    {0.9, 12500},  {0.92, 14100}, {0.95, 16700}, {0.97, 18600}, {0.99, 20700}, {1, 21800},
}};

// Filter types the voice filter can play, with the resonance factor of each.
double resonance_factor(const std::string& type)
{
    if (type == "lp1pole" || type == "hp1pole") return 6;
    if (type == "lp2pole" || type == "hp2pole") return 12;
    if (type == "lp4pole" || type == "hp4pole") return 24;
    if (type == "lp6pole") return 36;
    // An unknown type gives 0, which makes stage_group_sound set neither cutoff nor Q.
    return 0;
}

// 1 s gives 0, 2 s gives 1200, 0.5 s gives -1200, 1 ms about -11959.
double cents_of_seconds(double seconds) { return 1200.0 * std::log2(seconds); }

void unset(StagingRegion& r, int first, int last)
{
    // Clears the Set flag of every generator id from first to last inclusive, so the generator
    // reads as not given.
    for (int g = first; g <= last; ++g) r.Set[static_cast<std::size_t>(g)] = 0;
}

// The generator ids for one envelope's six stages; the two instances below pick the volume or the
// modulation envelope.
struct EnvelopeGenerators {
    int Delay, Attack, Hold, Decay, Sustain, Release;
};
constexpr EnvelopeGenerators kVolumeEnvelope{kGenDelayVolEnv, kGenAttackVolEnv,  kGenHoldVolEnv,
                                             kGenDecayVolEnv, kGenSustainVolEnv, kGenReleaseVolEnv};
constexpr EnvelopeGenerators kModulationEnvelope{kGenDelayModEnv, kGenAttackModEnv,  kGenHoldModEnv,
                                                 kGenDecayModEnv, kGenSustainModEnv, kGenReleaseModEnv};

void stage_envelope(StagingRegion& r, const Envelope& e, const EnvelopeGenerators& gens, bool volume)
{
    // Times arrive in milliseconds; 250 ms becomes 0.25 s and then -2400. A time of 0 leaves its
    // generator unset.
    const std::pair<double, int> timed[] = {{e.Attack, gens.Attack}, {e.Hold, gens.Hold}, {e.Release, gens.Release}};
    for (const auto& [ms, generator] : timed)
        if (ms != 0) r.set(generator, static_cast<float>(cents_of_seconds(clamped(ms * 0.001, 0.001, 100.0))));
    // Decay may go down to 10 microseconds, the other stages only to 1 ms.
    if (e.Decay != 0) r.set(gens.Decay, static_cast<float>(cents_of_seconds(clamped(e.Decay * 0.001, 0.00001, 100.0))));
    const double sustain = clamped(e.Sustain, 0.0, 1.0);
    // Volume sustain is -200 * log10(level), so 0.5 gives about 60.2; modulation sustain is 1000 -
    // level * 1000, so 0.25 gives 750. Any level under 1e-7 gives 1000 in both.
    if (volume)
        r.set(gens.Sustain, static_cast<float>(sustain < 1e-7 ? 1000.0 : -200.0 * std::log10(sustain)));
    else
        r.set(gens.Sustain, static_cast<float>(sustain < 1e-7 ? 1000.0 : 1000.0 - sustain * 1000.0));
    // Bypass clears every id from Delay to Release, including those just set, so it relies on the
    // six ids lying between those two.
    if (e.Bypassed) unset(r, gens.Delay, gens.Release);
}

void add_condition(StagingRegion& r, std::uint8_t kind, int low, int high, int byte3 = 0, int byte4 = 0)
{
    // Conditions past kMaxZoneConditions are dropped without notice.
    if (r.ConditionCount >= kMaxZoneConditions) return;
    ZoneCondition& c = r.Conditions[r.ConditionCount++];
    c.Kind = kind;
    c.Low = static_cast<std::uint8_t>(std::clamp(low, 0, 255));
    c.High = static_cast<std::uint8_t>(std::clamp(high, 0, 255));
    c.Reserved1 = static_cast<std::uint8_t>(std::clamp(byte3, 0, 255));
    c.Reserved2 = static_cast<std::uint8_t>(std::clamp(byte4, 0, 255));
}

void stage_conditions(StagingRegion& r, const Group& g)
{
    // The release trigger is always the first condition, with range 64..127 and third byte 1.
    if (g.ReleaseTrigger) add_condition(r, kReleaseTriggerKind, 64, 127, 1);
    for (int k = 0; k < std::min(g.CriteriaCount, kMaxStartCriteria); ++k) {
        const StartCriterion& c = g.Criteria[static_cast<std::size_t>(k)];
        // Minimum and Maximum are put in order and clamped to 0..127, so 140..20 becomes 20..127.
        const int lo = std::clamp(std::min(c.Minimum, c.Maximum), 0, 127);
        const int hi = std::clamp(std::max(c.Minimum, c.Maximum), 0, 127);
        switch (c.Mode) {
        case kOnKey:
            add_condition(r, kKeyswitchKind, lo, hi, 0, c.Combination);
            break;
        case kOnController:
            // Kinds from 128 on are not controllers.
            if (c.Controller >= 0 && c.Controller < 128)
                add_condition(r, static_cast<std::uint8_t>(c.Controller), lo, hi, 0, c.Combination);
            break;
        case kRoundRobin:
            // Round robin uses the lower bound as low, high and third byte; Combination goes in
            // the fourth byte for every criterion kind.
            add_condition(r, kRoundRobinKind, lo, lo, lo, c.Combination);
            break;
        case kRandom:
            // The range is left at 0..0 here; spread_random_groups fills it in once all regions
            // exist.
            add_condition(r, kRandomKind, 0, 0, 0, c.Combination);
            break;
        default:
            break;
        }
    }
}

int sample_frames(const StagingSample& s)
{
    // Bytes per frame are channels times whole bytes per sample, each at least 1: 2 channels at 24
    // bits make 6, so 600 bytes are 100 frames. A negative length gives 0 frames.
    const int bytes = std::max(1, static_cast<int>(s.Channels)) * std::max(1, (s.Bits + 7) / 8);
    return std::max(0, s.DataLength) / bytes;
}

void stage_loop_and_range(StagingRegion& r, const Zone& z, StagingSample& sample)
{
    const long long frames = sample_frames(sample);
    if (z.LoopStartGiven) {
        // Start and end are clamped into int32 range, and the end is start plus length: start 100,
        // length 50 gives end 150.
        const long long start = std::clamp<long long>(z.LoopStart, 0, INT32_MAX);
        const long long end =
            std::clamp<long long>(start + std::clamp<long long>(z.LoopLength, 0, INT32_MAX), 0, INT32_MAX);
        r.set(kGenSampleModes, 1);
        r.LoopStart = static_cast<std::int32_t>(start);
        r.LoopEnd = static_cast<std::int32_t>(end);
        // The sample is shared by every zone that names it, so its loop points are those of the
        // last such zone staged.
        sample.LoopStart = r.LoopStart;
        sample.LoopEnd = r.LoopEnd;
        sample.LoopFlag = 1;
    }
    // "oneshot" overrides a given loop, clearing the loop flag and both loop points.
    if (z.Mode == "oneshot") {
        r.Set[kGenSampleModes] = 0;
        r.LoopMode = kLoopOneShot;
        sample.LoopFlag = 0;
        r.LoopStart = r.LoopEnd = 0;
    } else if (z.Mode == "until_release") {
        r.set(kGenSampleModes, 3);
        r.LoopMode = kLoopUntilRelease;
    }
    if (z.SampleStart != 0) {
        // An offset below 0 or past the last frame becomes 0, yet HasStartOffset is still set.
        r.StartOffset = z.SampleStart < 0 || z.SampleStart > frames ? 0 : static_cast<std::int32_t>(z.SampleStart);
        r.StartOffsetCopy = r.StartOffset;
        r.HasStartOffset = 1;
    }
    // The end defaults to the frame count and is only moved inward.
    r.EndFrame = r.EndFrameCopy = static_cast<std::int32_t>(frames);
    // An end beyond the frames there would play what is not the sample.
    if (z.SampleEnd > 0 && z.SampleEnd < frames) {
        r.EndFrame = r.EndFrameCopy = static_cast<std::int32_t>(z.SampleEnd);
        r.HasEndFrame = 1;
    }
}

FadeRange fade(int from, int to)
{
    // Both ends are clamped to 0..127, so a low velocity of 120 with a fade of 20 fades over
    // 120..127.
    return {static_cast<std::uint8_t>(std::clamp(from, 0, 127)), static_cast<std::uint8_t>(std::clamp(to, 0, 127))};
}

void stage_levels(StagingRegion& r, const Program& p, const Group& g, const Zone& z)
{
    // Tune is a ratio; the three levels multiply. A product of 0 or NaN falls back to 1 (no
    // change).
    double ratio = clamped(p.Tune * g.Tune * z.Tune, 0.0, 1e6);
    if (!(ratio > 0)) ratio = 1;
    // Ratio 1.5 gives about 7.02 semitones, set as coarse 7 and fine about 1.96; a shift that
    // rounds to 0 cents sets nothing.
    const double semitones = 12.0 * std::log2(ratio);
    if (rounded(100 * semitones) != 0) {
        const double coarse = std::trunc(semitones);
        r.set(kGenCoarseTune, static_cast<float>(coarse));
        r.set(kGenFineTune, static_cast<float>((semitones - coarse) * 100));
    }
    // Each pan is 0..1 with 0.5 centred, so the sum minus 1.5 is the offset: all centred gives 0,
    // a zone pan of 1 gives 500.
    const double pan = clamped((p.Pan + g.Pan + z.Pan - 1.5) * 1000, -1e6, 1e6);
    if (rounded(pan) != 0) r.set(kGenPan, static_cast<float>(pan));
    const double gain = clamped(p.Volume * g.Volume * z.Volume, 0.000001, 1e300);
    // Gain 0.5 gives 6 * log2 = -6 and then about 155.8; gains above 16 are capped at 24 before
    // scaling, and a gain of exactly 1 sets nothing.
    if (gain != 1) r.set(kGenInitialAttenuation, static_cast<float>(std::min(6 * std::log2(gain), 24.0) * -25.974026));
}

void stage_group_sound(StagingRegion& r, const Group& g)
{
    if (g.KeyTracking == "no") r.set(kGenScaleTuning, 0);
    if (g.VoiceGroup >= 0) r.set(kGenExclusiveClass, static_cast<float>(g.VoiceGroup));
    if (g.Amplitude.Present) stage_envelope(r, g.Amplitude, kVolumeEnvelope, true);
    // The filter envelope and the pitch envelope share the modulation envelope, so the filter
    // envelope wins when both are present.
    if (g.FilterEnvelope.Present) {
        stage_envelope(r, g.FilterEnvelope, kModulationEnvelope, false);
        if (g.FilterEnvelope.Intensity != 0)
            r.set(kGenModEnvToFilterFc, static_cast<float>(clamped(g.FilterEnvelope.Intensity * 1200, -1e6, 1e6)));
    } else if (g.Pitch.Present) {
        stage_envelope(r, g.Pitch, kModulationEnvelope, false);
        if (g.Pitch.Intensity != 0)
            r.set(kGenModEnvToPitch, static_cast<float>(clamped(g.Pitch.Intensity * 1200, -1e6, 1e6)));
    }
    if (g.Filter.Present) {
        const double factor = resonance_factor(g.Filter.Type);
        if (factor > 0) {
            const double q = clamped(g.Filter.Resonance * factor, 0, 96);
            // The cutoff is looked up in Hz and turned into cents: 0.5 gives 1200 Hz and about
            // 8637.
            r.set(kGenInitialFilterFc, static_cast<float>(1200 * std::log2(kontakt_cutoff_hz(g.Filter.Cutoff)) - 3638));
            r.set(kGenInitialFilterQ, static_cast<float>(q * 10));
        }
        // Bypass unsets the cutoff just written; Q stays set.
        if (g.Filter.Bypass == "yes") r.Set[kGenInitialFilterFc] = 0;
    }
}

StagingRegion make_region(const KontaktInstrument& k, const Group& g, const Zone& z, StagingSample& sample)
{
    StagingRegion r;
    // Ranges pack high * 256 + low: keys 36..48 give 12324.
    r.set(kGenKeyRange, static_cast<float>(z.HighKey * 256 + z.LowKey));
    r.set(kGenVelRange, static_cast<float>(z.HighVelocity * 256 + z.LowVelocity));
    r.set(kGenSampleId, static_cast<float>(z.Sample));
    // The caller passes only zones with Sample >= 0, so the cast keeps the index.
    r.SampleIndex = static_cast<std::uint16_t>(z.Sample);
    r.set(kGenOverridingRootKey, static_cast<float>(z.RootKey));
    // The root key is written into the shared sample too, so the last zone naming it decides it.
    sample.RootKey = static_cast<std::int16_t>(z.RootKey);
    stage_loop_and_range(r, z, sample);
    stage_levels(r, k.Programs[static_cast<std::size_t>(z.Program)], g, z);
    stage_group_sound(r, g);
    // A fade-in rises from the low edge upward and a fade-out ends at the high edge.
    if (z.FadeLowVelocity > 0) r.VelocityFadeIn = fade(z.LowVelocity, z.LowVelocity + z.FadeLowVelocity);
    if (z.FadeHighVelocity > 0) r.VelocityFadeOut = fade(z.HighVelocity - z.FadeHighVelocity, z.HighVelocity);
    if (z.FadeLowKey > 0) r.KeyFadeIn = fade(z.LowKey, z.LowKey + z.FadeLowKey);
    if (z.FadeHighKey > 0) r.KeyFadeOut = fade(z.HighKey - z.FadeHighKey, z.HighKey);
    stage_conditions(r, g);
    return r;
}

// The layers of each preset that hold random-start regions share the random
// range among them, in layer-list order.
void spread_random_groups(StagingSet& set)
{
    // Preset 0 is the blank slot stage_kontakt leaves, so it is skipped.
    for (std::size_t p = 1; p < set.Presets.size(); ++p) {
        std::vector<int> layers;
        std::size_t regions = 0;
        for (int layer : layer_list_indexes(set.Presets[p].LayerList)) {
            const auto list = region_list_indexes(set.Layers[static_cast<std::size_t>(layer)].RegionList);
            regions += list.size();
            const bool random = std::any_of(list.begin(), list.end(), [&](long long i) {
                const StagingRegion& r = set.Regions[static_cast<std::size_t>(i)];
                return std::any_of(r.Conditions, r.Conditions + r.ConditionCount,
                                   [](const ZoneCondition& c) { return c.Kind == kRandomKind; });
            });
            if (random) layers.push_back(layer);
        }
        // Counts the regions of all layers in the preset, random or not.
        if (regions < 2) continue;
        const int count = static_cast<int>(layers.size());
        for (int k = 0; k < count; ++k)
            for (long long i : region_list_indexes(
                     set.Layers[static_cast<std::size_t>(layers[static_cast<std::size_t>(k)])].RegionList)) {
                StagingRegion& r = set.Regions[static_cast<std::size_t>(i)];
                for (int c = 0; c < r.ConditionCount; ++c)
                    if (r.Conditions[c].Kind == kRandomKind) {
                        // Layer k of count takes 128k/count to 128(k+1)/count - 1 and its number
                        // as third byte: with 3 layers, 0..41, 42..84 and 85..127.
                        r.Conditions[c].Low = static_cast<std::uint8_t>(128 * k / count);
                        r.Conditions[c].High = static_cast<std::uint8_t>(128 * (k + 1) / count - 1);
                        r.Conditions[c].Reserved1 = static_cast<std::uint8_t>(std::min(k, 255));
                    }
            }
    }
}

}  // namespace

double kontakt_cutoff_hz(double normalised)
{
    // Zero, negative and NaN give the first entry, 43.6 Hz.
    if (!(normalised > kCutoffTable.front().first)) return kCutoffTable.front().second;
    for (std::size_t i = 1; i < kCutoffTable.size(); ++i) {
        const auto [x1, y1] = kCutoffTable[i];
        if (normalised <= x1) {
            const auto [x0, y0] = kCutoffTable[i - 1];
            // 0.52 falls between (0.5, 1200) and (0.55, 1600): 1200 + 400 * 0.02 / 0.05 = 1360.
            return y0 + (y1 - y0) * (normalised - x0) / (x1 - x0);
        }
    }
    // Values above 1 give the last entry, 21800 Hz.
    return kCutoffTable.back().second;
}

void stage_kontakt(const KontaktInstrument& k, const std::string& fileTitle, StagingSet& set, ImportReport& report)
{
    // One extra slot, so program p goes to preset p + 1.
    set.Presets.assign(k.Programs.size() + 1, StagingPreset{});
    for (std::size_t p = 0; p < k.Programs.size(); ++p)
        set.Presets[p + 1].Name = (k.Programs.size() == 1 ? fileTitle : k.Programs[p].Name).substr(0, kStagingNameUsed);

    std::map<std::pair<int, int>, std::vector<int>> groupsByIndex;  // (program, index) -> groups
    set.Layers.assign(k.Groups.size(), StagingLayer{});
    for (std::size_t j = 0; j < k.Groups.size(); ++j) {
        const Group& g = k.Groups[j];
        StagingLayer& layer = set.Layers[j];
        layer.Name = g.Name.substr(0, kStagingNameUsed);
        layer.set(kGenKeyRange, static_cast<std::int16_t>(kFullRange));
        layer.set(kGenVelRange, static_cast<std::int16_t>(kFullRange));
        // Each layer names its group's position j in k.Groups.
        layer.set(kGenInstrument, static_cast<std::int16_t>(j));
        // A group whose program is out of range still gets a layer, but no preset lists it and no
        // zone reaches it.
        if (g.Program >= 0 && static_cast<std::size_t>(g.Program) < k.Programs.size()) {
            set.Presets[static_cast<std::size_t>(g.Program) + 1].add_layer(static_cast<int>(j));
            // Several groups may share one (program, index) key; a zone then makes one region in
            // each of them.
            groupsByIndex[{g.Program, g.Index}].push_back(static_cast<int>(j));
        }
    }

    set.Regions.clear();
    std::size_t left = 0;
    for (const Zone& z : k.Zones) {
        // Zones without a sample, or whose group key matches nothing, are skipped without a note.
        if (z.Sample < 0) continue;
        const auto groups = groupsByIndex.find({z.Program, z.GroupIndex});
        if (groups == groupsByIndex.end()) continue;
        for (int j : groups->second) {
            if (set.Regions.size() >= kMaxRegions) {
                ++left;
                continue;
            }
            const Group& g = k.Groups[static_cast<std::size_t>(j)];
            set.Regions.push_back(make_region(k, g, z, set.Samples[static_cast<std::size_t>(z.Sample)]));
            // The layer records the region's position in set.Regions, just after it is pushed.
            set.Layers[static_cast<std::size_t>(j)].add_region(static_cast<int>(set.Regions.size()) - 1);
        }
    }
    if (left > 0) report.note(std::to_string(left) + " zones beyond " + std::to_string(kMaxRegions) + " were left out");
    // Runs last because it needs every region placed in its layer.
    spread_random_groups(set);
}

}  // namespace tk::kontakt
