/*
 * Builds staging presets, layers and regions from a Halion tree that has already been read.
 * stage_programs drives the work. stage_layers makes one preset plus a layer for each program
 * record after the first. make_region turns each sample record into a region and also writes root
 * key and loop points into the staging sample that record plays. stage_crossfades then sets fade
 * ranges between overlapping regions, a bank gets its presets rebuilt per top-level program, and
 * presets after the first lose layers that hold no region. Regions are pushed in sample-record
 * order, so region i belongs to sample record i.
 */
#include "loading/halion/halion_regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "loading/halion/halion_envelope.h"
#include "platform/text/text.h"

namespace tk::halion {

namespace {

constexpr std::size_t kLayerNameChars = 63;
// Range words pack high * 256 + low, as make_region builds them, so 127 * 256 = 32512 means low 0,
// high 127.
constexpr int kFullRange = 127 * 256;  // 0..127 as a range word
// Negative, so a level below unity (negative decibels) becomes a positive attenuation.
constexpr double kCentibelsPerDecibel = -25.974026;

// Condition kinds of the zone conditions.
constexpr int kKindSustainPedal = 64;
constexpr int kKindRelease = 132;
constexpr int kKindKeyswitch = 133;
constexpr int kKindRoundRobin = 134;
constexpr int kKindRandom = 135;
// A controller definition naming this controller becomes a keyswitch condition instead of a
// controller condition.
constexpr int kControllerKeyswitch = 122;
// Controllers below this number become conditions whose kind is the controller number itself.
constexpr int kFirstNonController = 121;

// Clamps before narrowing, so -3 gives 0 and 300 gives 255 instead of wrapping.
std::uint8_t byte_of(long long v) { return static_cast<std::uint8_t>(std::clamp<long long>(v, 0, 255)); }

// Conditions beyond kMaxZoneConditions are dropped without notice, so the order of the calls
// decides which ones are kept; `first` and `second` land in the two reserved bytes.
void add_condition(StagingRegion& region, int kind, int low, int high, int first, int second)
{
    if (region.ConditionCount >= kMaxZoneConditions) return;
    ZoneCondition& c = region.Conditions[region.ConditionCount++];
    c.Kind = byte_of(kind);
    c.Low = byte_of(low);
    c.High = byte_of(high);
    c.Reserved1 = byte_of(first);
    c.Reserved2 = byte_of(second);
}

// With no program record nothing is staged. The first record only names the preset, and record j +
// 1 becomes layer j, so one record alone gives a preset without layers. stage_programs relies on
// this same offset when it puts a region into layer Program - 1.
void stage_layers(const HalionTree& tree, StagingSet& set)
{
    if (tree.Programs.empty()) return;
    StagingPreset preset;
    preset.Name = tree.Programs[0].Name;
    for (std::size_t j = 0; j + 1 < tree.Programs.size(); ++j) {
        StagingLayer layer;
        layer.Name = tree.Programs[j + 1].Name.substr(0, kLayerNameChars);
        layer.set(kGenKeyRange, static_cast<std::int16_t>(kFullRange));
        layer.set(kGenVelRange, static_cast<std::int16_t>(kFullRange));
        layer.set(kGenInstrument, static_cast<std::int16_t>(j));
        set.Layers.push_back(std::move(layer));
        preset.add_layer(static_cast<int>(j));
    }
    set.add_preset(std::move(preset));
}

// Only modes 1 to 4 change anything. A looping mode with both loop points at zero leaves the
// region and sample untouched. Loop points go to both the region and the shared sample, so a later
// record playing the same sample overwrites them.
void stage_loop(const SampleRecord& r, StagingRegion& region, StagingSample& sample)
{
    switch (r.LoopMode) {
    case 1:
    case 2:
        if (r.LoopStart != 0 || r.LoopEnd != 0) {
            region.set(kGenSampleModes, 1);
            region.LoopStart = sample.LoopStart = rounded_clamped(r.LoopStart, INT32_MIN, INT32_MAX);
            region.LoopEnd = sample.LoopEnd = rounded_clamped(r.LoopEnd, INT32_MIN, INT32_MAX);
            sample.LoopFlag = 1;
            region.LoopMode = static_cast<std::int16_t>(r.LoopMode == 1 ? 0 : 5);
        }
        break;
    case 3:
    case 4:
        region.LoopStart = region.LoopEnd = sample.LoopStart = sample.LoopEnd = 0;
        sample.LoopFlag = 0;
        region.LoopMode = static_cast<std::int16_t>(r.LoopMode == 3 ? kLoopOneShot : 6);
        break;
    default:
        break;
    }
}

// The end test needs the sample's Bits, Channels and DataLength already filled from its header.
// Example: 1000 frames give a limit of 990, so end 500 is kept and end 995 is not. An unread
// header gives 0 frames and a limit of -10, which becomes a very large unsigned value.
void stage_start_and_end(const SampleRecord& r, const StagingSample& sample, StagingRegion& region)
{
    if (r.SampleStart > 0) {
        region.StartOffset = region.StartOffsetCopy = rounded_clamped(r.SampleStart, 0, INT32_MAX);
        region.HasStartOffset = 1;
    }
    const int bytes = sample.Bits / 8;
    // Frames are bytes divided by bytes per sample and channels; a zero in either field gives 0
    // frames instead of a division by zero.
    const std::int64_t frames = bytes > 0 && sample.Channels > 0 ? sample.DataLength / bytes / sample.Channels : 0;
    const int end = rounded_clamped(r.SampleEnd, INT32_MIN, INT32_MAX);
    // Compared as unsigned: a sample shorter than 10 frames takes any end.
    if (static_cast<std::uint32_t>(end) < static_cast<std::uint32_t>(frames - 10)) {
        region.EndFrame = region.EndFrameCopy = end;
        region.HasEndFrame = 1;
    }
}

void stage_tuning_and_level(const SampleRecord& r, StagingRegion& region)
{
    // Octave 5 is the untransposed octave: Octave 4 with Semitones 3 gives 3 - 12 = -9 semitones.
    if (const int coarse = r.Semitones + (r.Octave - 5) * 12; coarse != 0) region.set(kGenCoarseTune, coarse);
    // 0.5 is the centre, so FineTune 0.75 gives +50 and 0.25 gives -50.
    if (const double fine = (static_cast<double>(r.FineTune) - 0.5) * 200.0; fine != 0) region.set(kGenFineTune, static_cast<float>(fine));
    // Pan 0.5 is the centre, 0 gives -500 and 1 gives +500; PanLevelIgnored suppresses both this
    // and the attenuation below.
    if (const double pan = (r.Pan - 0.5) * 1000.0; pan != 0 && !r.PanLevelIgnored)
        region.set(kGenPan, static_cast<float>(pan));
    if (r.KeyTrackingOff) region.set(kGenScaleTuning, 0);
    const double gain = r.MainLevel * static_cast<double>(r.LevelFactor);
    // Gains below 1e-7, zero included, are floored at -144 dB so log2 never sees zero. Example:
    // gain 0.5 gives -6 dB, which becomes an attenuation of about 155.8.
    const double db = gain < 1e-7 ? -144.0 : 6.0 * std::log2(gain);
    // Unity gain gives exactly 0 dB, so no attenuation generator is written.
    if (db != 0 && !r.PanLevelIgnored) region.set(kGenInitialAttenuation, static_cast<float>(db * kCentibelsPerDecibel));
}

// Cutoff exactly 1.0 means fully open and skips cutoff_hz. The cutoff and resonance generators are
// written only when the filter is on and either resonance is above zero or the cutoff is below 1.
// The frequency is clamped to 20..48000 Hz and written as 1200 * log2(hz) - 3638, so 1000 Hz gives
// about 8321.
void stage_filter(const SampleRecord& r, StagingRegion& region)
{
    if (!r.FilterOff) {
        double hz = r.Cutoff == 1.0f ? 20000.0 : cutoff_hz(static_cast<double>(r.Cutoff));
        if (r.Resonance > 0 || r.Cutoff < 1.0f) {
            hz = std::clamp(hz, 20.0, 48000.0);
            region.set(kGenInitialFilterFc, static_cast<float>(1200.0 * std::log2(hz) - 3638.0));
            region.set(kGenInitialFilterQ, r.Resonance * 120.0f);
        }
    }
    // Whatever path was taken above, a region ends up with a cutoff: a region without one gets the
    // value for 20000 Hz (about 13507).
    if (!region.has(kGenInitialFilterFc))
        region.set(kGenInitialFilterFc, static_cast<float>(1200.0 * std::log2(20000.0) - 3638.0));
}

// Trigger-mode conditions are added before the three condition slots, so they win when the
// condition limit is reached. Each slot's combination value goes into the second reserved byte.
// Modes 5 to 7 pick controller definition 0 to 2, whose normalised bounds are scaled by 127 into
// 0..127. A definition whose controller is 121 or above 122 adds nothing.
void stage_conditions(const SampleRecord& r, StagingRegion& region)
{
    if (r.TriggerMode == 2) add_condition(region, kKindRelease, 64, 127, 1, 0);
    if (r.TriggerMode == 3) add_condition(region, kKindSustainPedal, 1, 127, 1, 0);
    for (std::size_t c = 0; c < r.ConditionModes.size(); ++c) {
        const int combination = r.Combinations[c];
        const int mode = r.ConditionModes[c];
        if (mode == 2) add_condition(region, kKindRelease, 64, 127, 1, combination);
        if (mode == 3) add_condition(region, kKindSustainPedal, 1, 127, 1, combination);
        if (mode == 4) add_condition(region, kKindSustainPedal, 0, 0, 0, combination);
        if (mode < 5 || mode > 7) continue;  // no controller definition of its own
        const ControllerDefinition& d = r.Controllers[static_cast<std::size_t>(mode - 5)];
        const int low = rounded_clamped(static_cast<double>(d.Low) * 127.0, 0, 127);
        const int high = rounded_clamped(static_cast<double>(d.High) * 127.0, 0, 127);
        if (d.Controller < kFirstNonController) add_condition(region, d.Controller, low, high, 0, combination);
        if (d.Controller == kControllerKeyswitch) add_condition(region, kKindKeyswitch, low, high, 0, combination);
    }
}

// The zone's keyswitch becomes its place in the alternation: entry k of the
// trailer whose key the keyswitch range holds.
void stage_alternation(const AlternationTrailer& trailer, StagingRegion& region)
{
    // Needs a present trailer with at least two keys. Only the first keyswitch condition is
    // rewritten, and it is matched with the first trailer key inside its Low..High.
    const long long n = static_cast<long long>(trailer.Keys.size());
    if (!trailer.Present || n < 2) return;
    ZoneCondition* c = std::find_if(region.Conditions, region.Conditions + region.ConditionCount,
                                    [](const ZoneCondition& x) { return x.Kind == kKindKeyswitch; });
    if (c == region.Conditions + region.ConditionCount) return;
    const auto entry = std::find_if(trailer.Keys.begin(), trailer.Keys.end(),
                                    [&](int key) { return key >= c->Low && key <= c->High; });
    if (entry == trailer.Keys.end()) return;
    const long long k = entry - trailer.Keys.begin();
    // Each entry gets an equal slice of 0..127. In mode 0 with n = 3 and k = 1, the slice is 128/3
    // = 42 to 256/3 - 1 = 84 and Reserved1 is 1. Mode 1 gives entry k the slice counted from the
    // top: k = 0 takes 85..127 with Reserved1 2. Mode 0 assigns all five fields, so its second
    // reserved byte becomes 0; modes 1 and 2 keep it.
    switch (trailer.Mode) {
    case 0:
        *c = {kKindRoundRobin, byte_of(128 * k / n), byte_of(128 * (k + 1) / n - 1), byte_of(k), 0};
        break;
    case 1:
        c->Kind = kKindRoundRobin;
        c->Low = byte_of((128 * n - 128 * k - 128) / n);
        c->High = byte_of((128 * n - 128 * k) / n - 1);
        c->Reserved1 = byte_of(n - k - 1);
        break;
    case 2:
        c->Kind = kKindRandom;
        c->Low = byte_of(128 * k / n);
        c->High = byte_of(128 * (k + 1) / n - 1);
        c->Reserved1 = byte_of(k);
        break;
    default:
        break;
    }
}

// Key and velocity ranges pack high * 256 + low: keys 36..48 give 12324. stage_alternation must
// run after stage_conditions because it rewrites the keyswitch condition that stage_conditions
// adds.
StagingRegion make_region(const HalionTree& tree, const SampleRecord& r, int sampleIndex, StagingSample& sample)
{
    StagingRegion region;
    region.set(kGenKeyRange, static_cast<float>(r.KeyHigh * 256 + r.KeyLow));
    region.set(kGenVelRange, static_cast<float>(r.VelocityHigh * 256 + r.VelocityLow));
    region.SampleIndex = static_cast<std::uint16_t>(sampleIndex);
    region.set(kGenSampleId, static_cast<float>(sampleIndex));
    region.set(kGenOverridingRootKey, static_cast<float>(r.RootKey));
    sample.RootKey = static_cast<std::int16_t>(r.RootKey);
    stage_loop(r, region, sample);
    stage_start_and_end(r, sample, region);
    stage_tuning_and_level(r, region);
    // A group whose voice-group value is 2 or more limits its voices otherwise.
    const int group = r.ExclusiveGroup;
    // Only 16 voice-group entries exist; a group at 16 or above reads as 0 and so still gets an
    // exclusive class.
    const int voiceGroup = group < static_cast<int>(tree.VoiceGroups.size()) ? tree.VoiceGroups[group] : 0;
    // Class is group + 1, so group 0 becomes class 1.
    if (voiceGroup < 2) region.set(kGenExclusiveClass, static_cast<float>(group + 1));
    if (!r.Amplitude.Off) write_envelope(r.Amplitude, EnvelopeTarget::Amplitude, region);
    if (!r.Filter.Off) write_envelope(r.Filter, EnvelopeTarget::Filter, region);
    stage_filter(r, region);
    stage_conditions(r, region);
    stage_alternation(tree.Trailer, region);
    return region;
}

// A copy of one record's ranges; a zone fades on an axis when its stored fade start is below its
// fade end.
struct FadeFacts {
    int KeyLow, KeyHigh, VelocityLow, VelocityHigh;
    bool KeyFading, VelocityFading;
};

FadeRange fade(int from, int to) { return {byte_of(from), byte_of(to)}; }

// Regions i and j belong to zones a and b. On keys, a zone lying inside the other fades over its
// own whole range. Otherwise the fade covers the overlap, with the lower zone fading out and the
// higher fading in: a 40..60 with b 50..70 gives i a fade-out and j a fade-in over 50..60.
// Velocity uses no containment test, only which zone starts lower.
void fade_pair(const FadeFacts& a, const FadeFacts& b, StagingRegion& i, StagingRegion& j)
{
    if (a.KeyFading || b.KeyFading) {
        if (b.KeyLow >= a.KeyLow && b.KeyHigh <= a.KeyHigh) {
            i.KeyFadeOut = j.KeyFadeIn = fade(b.KeyLow, b.KeyHigh);
        } else if (a.KeyLow >= b.KeyLow && a.KeyHigh <= b.KeyHigh) {
            i.KeyFadeOut = j.KeyFadeIn = fade(a.KeyLow, a.KeyHigh);
        } else if (b.KeyLow > a.KeyLow) {
            i.KeyFadeOut = j.KeyFadeIn = fade(b.KeyLow, a.KeyHigh);
        } else {
            j.KeyFadeOut = i.KeyFadeIn = fade(a.KeyLow, b.KeyHigh);
        }
    }
    if (a.VelocityFading || b.VelocityFading) {
        if (b.VelocityLow >= a.VelocityLow) {
            i.VelocityFadeOut = fade(b.VelocityLow, a.VelocityHigh);
            j.VelocityFadeIn = fade(b.VelocityLow, std::min(a.VelocityHigh, b.VelocityHigh));
        } else {
            j.VelocityFadeOut = fade(a.VelocityLow, b.VelocityHigh);
            i.VelocityFadeIn = fade(a.VelocityLow, std::min(b.VelocityHigh, a.VelocityHigh));
        }
    }
}

// Overlapping zones fade into each other where either asks for it. Pairs are
// taken in order and later ones overwrite; pairs where neither zone fades
// change nothing and are not visited.
void stage_crossfades(const HalionTree& tree, std::vector<StagingRegion>& regions)
{
    std::vector<FadeFacts> facts;
    std::vector<std::size_t> fading;
    for (std::size_t i = 0; i < tree.Samples.size(); ++i) {
        const SampleRecord& r = tree.Samples[i];
        facts.push_back({r.KeyLow, r.KeyHigh, r.VelocityLow, r.VelocityHigh, r.KeyFade[0] < r.KeyFade[1],
                         r.VelocityFade[0] < r.VelocityFade[1]});
        // Zero-width fades at the range edges mean no fade; zones that overlap no fading zone keep
        // these.
        regions[i].KeyFadeIn = fade(r.KeyLow, r.KeyLow);
        regions[i].KeyFadeOut = fade(r.KeyHigh, r.KeyHigh);
        regions[i].VelocityFadeIn = fade(r.VelocityLow, r.VelocityLow);
        regions[i].VelocityFadeOut = fade(r.VelocityHigh, r.VelocityHigh);
        if (facts.back().KeyFading || facts.back().VelocityFading) fading.push_back(i);
    }
    std::vector<std::size_t> all(facts.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const FadeFacts& a = facts[i];
        // A fading zone is compared with every zone, and a non-fading one only with fading zones.
        // Either way, each overlapping pair with a fading member is handled in both orders.
        for (std::size_t j : a.KeyFading || a.VelocityFading ? all : fading) {
            const FadeFacts& b = facts[j];
            // The four comparisons reject pairs that are disjoint in keys or in velocities; only
            // zones overlapping on both axes fade.
            if (i == j || a.KeyLow > b.KeyHigh || b.KeyLow > a.KeyHigh || a.VelocityLow > b.VelocityHigh ||
                b.VelocityLow > a.VelocityHigh)
                continue;
            fade_pair(a, b, regions[i], regions[j]);
        }
    }
}

// A bank: every top-level program starts a preset holding its layers, numbered after its last layer.
void stage_bank_presets(const HalionTree& tree, StagingSet& set)
{
    // Keeps only the preset made by stage_layers (or makes a default one when there was none),
    // which holds every layer and is never pruned by drop_empty_layers. Layer j is program record
    // j + 1.
    set.Presets.resize(1);
    for (std::size_t j = 0; j < set.Layers.size(); ++j) {
        if (tree.Programs[j + 1].Depth == 0) {
            StagingPreset preset;
            preset.Name = set.Layers[j].Name;
            set.add_preset(std::move(preset));
        }
        // Layers met before the first top-level program join no preset.
        if (set.preset_count() == 0) continue;
        StagingPreset& current = set.Presets.back();
        current.add_layer(static_cast<int>(j));
        // Overwritten for each layer, so the preset ends numbered after its last layer.
        current.Program = static_cast<std::uint16_t>(j);
    }
}

// Starts at 1, leaving the first preset untouched. Presets without an empty layer are skipped; the
// rest are rebuilt with their non-empty layers in the same order.
void drop_empty_layers(StagingSet& set)
{
    for (std::size_t p = 1; p < set.Presets.size(); ++p) {
        StagingPreset& preset = set.Presets[p];
        const std::vector<int> layers = layer_list_indexes(preset.LayerList);
        auto empty = [&](int l) { return set.Layers[static_cast<std::size_t>(l)].RegionList.empty(); };
        if (std::none_of(layers.begin(), layers.end(), empty)) continue;
        preset.LayerList.clear();
        for (int l : layers)
            if (!empty(l)) preset.add_layer(l);
    }
}

}  // namespace

// `sampleOfRecord` must hold an entry for every sample record, each a valid index into
// set.Samples.
void stage_programs(const HalionTree& tree, const std::vector<int>& sampleOfRecord, bool bank, StagingSet& set)
{
    stage_layers(tree, set);
    set.Regions.reserve(tree.Samples.size());
    for (std::size_t i = 0; i < tree.Samples.size(); ++i) {
        const SampleRecord& r = tree.Samples[i];
        const int sampleIndex = sampleOfRecord[i];
        set.Regions.push_back(make_region(tree, r, sampleIndex, set.Samples[static_cast<std::size_t>(sampleIndex)]));
        // Program 0 and Program 1 both land in layer 0; a program with no layer, as when only one
        // program record exists, leaves its region in no layer.
        const std::size_t layer = r.Program > 0 ? static_cast<std::size_t>(r.Program - 1) : 0;
        if (layer < set.Layers.size()) set.Layers[layer].add_region(static_cast<int>(i));
    }
    // Runs after every region exists, since fades pair each region with all the others.
    stage_crossfades(tree, set.Regions);
    if (bank) stage_bank_presets(tree, set);
    drop_empty_layers(set);
}

}  // namespace tk::halion
