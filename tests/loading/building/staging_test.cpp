/*
 * Tests build_instrument, which turns an importer's staging set of samples, regions, layers and
 * presets into an Instrument's presets, zones and SampleInfo entries. It also tests
 * combine_generators, which merges a region's generator value with its layer's amount and default
 * into engine units. The Staging helper adds entries by index the way an importer would, and build
 * records the SampleOrigin list alongside the result. The tests cover list parsing, range
 * intersection, dropping unusable entries, merging left and right regions into one two-stream
 * sample, clamping to engine ranges, conditions, round-robin, sample fields and progress bands.
 * single_zone builds one zone from one region for the per-generator checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "loading/building/generator_combination.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

// Builds a staging set the way an importer fills it.
struct Staging {
    // The set that build hands to build_instrument; tests edit it directly to spoil entries.
    StagingSet set;

    // SoundFont 2 unless a test needs another format's conversion rules.
    explicit Staging(FormatType formatType = FormatType::SoundFont2) { set.FormatType = formatType; }

    // Name and DisplayName differ so tests can see which one a SampleInfo takes: a mono sample
    // takes "sample N", a merged pair "merged N". The default 2000 bytes give 1000 frames of
    // 16-bit mono.
    int add_sample(int offset = 0, int bytes = 2000)
    {
        StagingSample s;
        s.Name = "merged " + std::to_string(set.Samples.size());
        s.DisplayName = "sample " + std::to_string(set.Samples.size());
        s.DataOffset = offset;
        s.DataLength = bytes;
        set.Samples.push_back(s);
        return static_cast<int>(set.Samples.size()) - 1;
    }
    // A left/right pair linked both ways; returns the left one.
    int add_pair()
    {
        // Links are one-based: the left holds right + 1, and the right holds left + 1.
        int left = add_sample(1000, 4000);
        int right = add_sample(9000, 4000);
        set.Samples[static_cast<std::size_t>(left)].SampleType = kSampleTypeLeft;
        set.Samples[static_cast<std::size_t>(left)].Link = static_cast<std::uint16_t>(right + 1);
        set.Samples[static_cast<std::size_t>(right)].SampleType = kSampleTypeRight;
        set.Samples[static_cast<std::size_t>(right)].Link = static_cast<std::uint16_t>(left + 1);
        return left;
    }
    StagingSample& sample(int i) { return set.Samples[static_cast<std::size_t>(i)]; }

    // The edit runs before the push, so the stored region carries it; the returned index is what
    // layers list.
    int add_region(int sampleIndex, std::function<void(StagingRegion&)> edit = {})
    {
        StagingRegion r;
        r.SampleIndex = static_cast<std::uint16_t>(sampleIndex);
        if (edit) edit(r);
        set.Regions.push_back(r);
        return static_cast<int>(set.Regions.size()) - 1;
    }
    StagingRegion& region(int i) { return set.Regions[static_cast<std::size_t>(i)]; }

    // The "layer N" names become the preset's group labels.
    int add_layer(std::initializer_list<int> regions, std::function<void(StagingLayer&)> edit = {})
    {
        StagingLayer l;
        l.Name = "layer " + std::to_string(set.Layers.size());
        for (int r : regions) l.add_region(r);
        if (edit) edit(l);
        set.Layers.push_back(l);
        return static_cast<int>(set.Layers.size()) - 1;
    }
    StagingLayer& layer(int i) { return set.Layers[static_cast<std::size_t>(i)]; }

    // Returns set.add_preset's result, which counts presets from one.
    int add_preset(std::initializer_list<int> layers, const std::string& name = "preset")
    {
        StagingPreset p;
        p.Name = name;
        for (int l : layers) p.add_layer(l);
        return set.add_preset(p);
    }

    // One preset, one layer, one region per sample given.
    void simple(std::initializer_list<int> samples)
    {
        // The layer gets no name, and its index is the last one pushed.
        std::vector<int> regions;
        for (int s : samples) regions.push_back(add_region(s));
        StagingLayer l;
        for (int r : regions) l.add_region(r);
        set.Layers.push_back(l);
        add_preset({static_cast<int>(set.Layers.size()) - 1});
    }

    // All presets when presetIndex is -1 and all is true; samples without a file of their own take
    // FilePath as their Path.
    Instrument build(int presetIndex = -1, bool all = true, LoadProgress* progress = nullptr)
    {
        Instrument instrument;
        instrument.FilePath = "/library/bank.sf2";
        origins = build_instrument(instrument, set, presetIndex, all, progress);
        return instrument;
    }
    std::vector<SampleOrigin> origins;
};

// A layer keeps a range as a word, low key in the low byte: (36, 72) gives 36 | 72 << 8 = 18468.
std::int16_t range_word(int low, int high) { return static_cast<std::int16_t>(low | (high << 8)); }
// A region keeps the same range as a float: (60, 96) gives 60 + 256 * 96 = 24636.
float range_value(int low, int high) { return static_cast<float>(low + 256 * high); }

// A single zone made from one region whose generators `edit` sets.
Zone single_zone(FormatType formatType, const std::function<void(StagingRegion&)>& edit,
                 const std::function<void(StagingLayer&)>& layerEdit = {})
{
    Staging s(formatType);
    int sample = s.add_sample();
    int layer = s.add_layer({s.add_region(sample, edit)}, layerEdit);
    s.add_preset({layer});
    // The EXPECTs report a wrong zone count, while at() still stops the test from reading past the
    // end.
    Instrument instrument = s.build();
    EXPECT_EQ(instrument.Presets.size(), 1u);
    EXPECT_EQ(instrument.Presets[0].Zones.size(), 1u);
    return instrument.Presets[0].Zones.at(0);
}

// Layer entries are four hex digits and region entries eight, each followed by a space; a
// malformed entry is skipped but the next is still read at its fixed position, and a short last
// entry is dropped.
TEST(StagingLists, EntriesAreReadAtTheirFixedPositionsAndMalformedOnesLeftOut)
{
    StagingPreset p;
    p.add_layer(1);
    p.add_layer(0xBEEF);
    EXPECT_EQ(p.LayerList, "0001 beef ");
    EXPECT_EQ(layer_list_indexes(p.LayerList), (std::vector<int>{1, 0xBEEF}));
    EXPECT_EQ(layer_list_indexes("0001 zz02 00A3 0004"), (std::vector<int>{1, 0xA3, 4}));  // last separator optional
    EXPECT_EQ(layer_list_indexes("0001 002"), (std::vector<int>{1}));                      // cut short

    StagingLayer l;
    l.add_region(5);
    l.add_region(0x12345678);
    EXPECT_EQ(l.RegionList, "00000005 12345678 ");
    EXPECT_EQ(region_list_indexes(l.RegionList), (std::vector<long long>{5, 0x12345678}));
    // A sign is not a hex digit, so "-0000001" is left out, while ffffffff reads as 4294967295 in
    // a long long.
    EXPECT_EQ(region_list_indexes("ffffffff -0000001 "), (std::vector<long long>{0xffffffffLL}));
}

TEST(StagingSets, PresetsCountFromOne)
{
    StagingSet set;
    EXPECT_EQ(set.preset_count(), 0);
    EXPECT_EQ(set.add_preset({}), 1);
    EXPECT_EQ(set.add_preset({}), 2);
    EXPECT_EQ(set.preset_count(), 2);
}

// Keys 60-96 meet the layer's 36-72 in 60-72, and velocities 90-127 meet 0-100 in 90-100; a region
// at 80-96 has no overlap and yields no zone.
TEST(ZoneList, KeyAndVelocityRangesAreTheIntersectionOfLayerAndRegion)
{
    Staging s;
    int sample = s.add_sample();
    int overlapping = s.add_region(sample, [](StagingRegion& r) {
        r.set(kGenKeyRange, range_value(60, 96));
        r.set(kGenVelRange, range_value(90, 127));
    });
    int outside = s.add_region(sample, [](StagingRegion& r) { r.set(kGenKeyRange, range_value(80, 96)); });
    int unrestricted = s.add_region(sample);
    int layer = s.add_layer({overlapping, outside, unrestricted}, [](StagingLayer& l) {
        l.set(kGenKeyRange, range_word(36, 72));
        l.set(kGenVelRange, range_word(0, 100));
    });
    s.add_preset({layer});

    Instrument instrument = s.build();
    const auto& zones = instrument.Presets.at(0).Zones;
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].LowKey, 60);
    EXPECT_EQ(zones[0].HighKey, 72);
    EXPECT_EQ(zones[0].LowVelocity, 90);
    EXPECT_EQ(zones[0].HighVelocity, 100);
    EXPECT_EQ(zones[1].LowKey, 36);  // the layer's range alone
    EXPECT_EQ(zones[1].HighKey, 72);
    EXPECT_EQ(zones[1].HighVelocity, 100);
    // Used marks regions that produced a zone, so the non-overlapping one stays unused.
    EXPECT_TRUE(s.region(overlapping).Used);
    EXPECT_FALSE(s.region(outside).Used);
}

TEST(ZoneList, RegionRangesAreRoundedBeforeTheirBytesAreTaken)
{
    // 18491.6 rounds to 18492 = 60 + 256 * 72; cutting it to 18491 would give low key 59.
    Zone z = single_zone(FormatType::SoundFont2,
                         [](StagingRegion& r) { r.set(kGenKeyRange, 60.0f + 256.0f * 72.0f - 0.4f); });
    EXPECT_EQ(z.LowKey, 60);
    EXPECT_EQ(z.HighKey, 72);
}

TEST(ZoneList, UnusableEntriesAreDroppedWithoutLeavingGaps)
{
    struct Case {
        const char* what;
        std::function<void(Staging&)> spoil;  // applied to the middle of three regions
    };
    // Each case spoils the middle of three regions, whose samples start at offsets 0, 1000 and
    // 2000; the two zones left must point at samples 0 and 2000 without an empty slot between.
    const Case cases[] = {
        {"skipped region", [](Staging& s) { s.region(1).Skip = 1; }},
        {"sample index out of range", [](Staging& s) { s.region(1).SampleIndex = 999; }},
        {"empty velocity range", [](Staging& s) { s.region(1).set(kGenVelRange, range_value(100, 90)); }},
        {"sample with three channels", [](Staging& s) { s.sample(1).Channels = 3; }},
        {"region index beyond the list", [](Staging& s) { s.layer(0).RegionList = "00000000 0000ffff 00000002 "; }},
        {"malformed region entry", [](Staging& s) { s.layer(0).RegionList = "00000000 0000x001 00000002 "; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staging s;
        for (int i = 0; i < 3; ++i) s.add_sample(i * 1000);
        s.simple({0, 1, 2});
        c.spoil(s);
        Instrument instrument = s.build();
        const auto& zones = instrument.Presets.at(0).Zones;
        ASSERT_EQ(zones.size(), 2u);
        for (const Zone& z : zones) ASSERT_LT(z.SampleIndex, static_cast<int>(instrument.Samples.size()));
        EXPECT_EQ(instrument.Samples[static_cast<std::size_t>(zones[0].SampleIndex)].FileOffset, 0);
        EXPECT_EQ(instrument.Samples[static_cast<std::size_t>(zones[1].SampleIndex)].FileOffset, 2000);
    }
}

// Layers are listed as a, a missing index 40, a skipped layer, then b; only a and b give zones.
TEST(ZoneList, SkippedAndMissingLayersGiveNoZonesButValidOnesKeepTheirGroupNumbers)
{
    Staging s;
    int sample = s.add_sample();
    int a = s.add_layer({s.add_region(sample)});
    int skipped = s.add_layer({s.add_region(sample)}, [](StagingLayer& l) { l.Skip = 1; });
    int b = s.add_layer({s.add_region(sample)});
    StagingPreset p;
    p.add_layer(a);
    p.add_layer(40);  // no such layer
    p.add_layer(skipped);
    p.add_layer(b);
    s.set.add_preset(p);

    Instrument instrument = s.build();
    const Preset& preset = instrument.Presets.at(0);
    // Labels follow layer indexes, with Key one above the index, so b (layer 2) gets label "layer
    // 2" and group 3 rather than a number from its place in the preset's list.
    ASSERT_EQ(preset.GroupLabels.size(), 3u);
    EXPECT_EQ(preset.GroupLabels[0].Text, "layer 0");
    EXPECT_EQ(preset.GroupLabels[2].Text, "layer 2");
    EXPECT_EQ(preset.GroupLabels[2].Key, 3);
    ASSERT_EQ(preset.Zones.size(), 2u);
    EXPECT_EQ(preset.Zones[0].GroupNumber, 1);
    EXPECT_EQ(preset.Zones[1].GroupNumber, 3);
}

// A left and right region of one linked pair in one layer merge into one sample holding both
// streams, with or without pans.
TEST(StereoPairing, MatchingLeftAndRightRegionsBecomeOneTwoStreamZone)
{
    for (bool pansGiven : {true, false}) {
        SCOPED_TRACE(pansGiven ? "pans given" : "no pans");
        Staging s;
        int left = s.add_pair();
        int right = left + 1;
        int lr = s.add_region(left, [&](StagingRegion& r) {
            if (pansGiven) r.set(kGenPan, -500);
        });
        int rr = s.add_region(right, [&](StagingRegion& r) {
            if (pansGiven) r.set(kGenPan, 500);
        });
        s.add_preset({s.add_layer({lr, rr})});

        Instrument instrument = s.build();
        ASSERT_EQ(instrument.Samples.size(), 1u);
        const SampleInfo& info = instrument.Samples[0];
        EXPECT_EQ(info.TwoStreams, 1);
        EXPECT_EQ(info.Channels, 1);
        // The two streams keep their own offsets, 1000 and 9000, and 4000 bytes of 16-bit data
        // give 2000 frames per stream.
        EXPECT_EQ(info.FileOffset, 1000);
        EXPECT_EQ(info.FileOffset2, 9000);
        EXPECT_EQ(info.FrameCount, 2000);
        EXPECT_EQ(info.Name, "merged 0");
        // The origin records both staging samples behind the merged one.
        EXPECT_EQ(s.origins.at(0).StagingIndex, left);
        EXPECT_EQ(s.origins.at(0).PartnerIndex, right);
        ASSERT_EQ(instrument.Presets[0].Zones.size(), 1u);
        // -500 + 500 = 0, and with no pans given the hard-left and hard-right defaults also
        // cancel.
        EXPECT_EQ(instrument.Presets[0].Zones[0].Pan, 0);
        EXPECT_EQ(instrument.Presets[0].Zones[0].SampleIndex, 0);
        EXPECT_TRUE(s.region(lr).Paired && s.region(rr).Paired);
    }
}

TEST(StereoPairing, ThePanOfAMergedPairIsTheUnclampedSumOfBothHalves)
{
    struct Case {
        float left, right;  // NAN: not given, so hard left or hard right
        int pan;
    };
    // An ungiven left pan counts as -500 and an ungiven right as 500: -300 + 500 = 200 and -500 +
    // 100 = -400, while -300 + -400 = -700 is kept unclamped.
    for (const Case c : {Case{-300, -400, -700}, Case{-300, NAN, 200}, Case{NAN, 100, -400}}) {
        SCOPED_TRACE(c.pan);
        Staging s;
        int left = s.add_pair();
        int lr = s.add_region(left, [&](StagingRegion& r) {
            if (!std::isnan(c.left)) r.set(kGenPan, c.left);
        });
        int rr = s.add_region(left + 1, [&](StagingRegion& r) {
            if (!std::isnan(c.right)) r.set(kGenPan, c.right);
        });
        s.add_preset({s.add_layer({lr, rr})});
        Instrument instrument = s.build();
        ASSERT_EQ(instrument.Presets[0].Zones.size(), 1u);
        EXPECT_EQ(instrument.Presets[0].Zones[0].Pan, c.pan);
    }
}

TEST(StereoPairing, HalvesThatDoNotMatchStayTwoMonoZones)
{
    struct Case {
        const char* what;
        std::function<void(Staging&, int left, int leftRegion, int rightRegion)> change;
    };
    // Any difference in tuning, attenuation, root key, sample modes, ranges, loop points, offsets,
    // rate, pitch correction, sample type or link keeps the halves apart.
    const Case cases[] = {
        {"fine tune", [](Staging& s, int, int, int r) { s.region(r).set(kGenFineTune, 3); }},
        {"attenuation through the layer",
         [](Staging& s, int, int, int) { s.layer(1).set(kGenInitialAttenuation, 10); }},
        {"root key given on one side", [](Staging& s, int, int l, int) { s.region(l).set(kGenOverridingRootKey, 60); }},
        {"sample modes",
         [](Staging& s, int, int l, int r) {
             s.region(l).set(kGenSampleModes, 1);
             s.region(r).set(kGenSampleModes, 3);
         }},
        {"key range", [](Staging& s, int, int l, int) { s.region(l).set(kGenKeyRange, range_value(0, 100)); }},
        {"region loop start", [](Staging& s, int, int l, int) { s.region(l).LoopStart = 7; }},
        {"start offset given", [](Staging& s, int, int l, int) { s.region(l).HasStartOffset = 1; }},
        {"sample rate", [](Staging& s, int left, int, int) { s.sample(left + 1).Rate = 22050.0f; }},
        {"sample root key", [](Staging& s, int left, int, int) { s.sample(left + 1).RootKey = 61; }},
        {"sample loop end", [](Staging& s, int left, int, int) { s.sample(left + 1).LoopEnd = 99; }},
        {"pitch correction", [](Staging& s, int left, int, int) { s.sample(left + 1).PitchCorrection = 1.0f; }},
        {"left sample not marked left",
         [](Staging& s, int left, int, int) { s.sample(left).SampleType = kSampleTypeMono; }},
        {"link out of range", [](Staging& s, int left, int, int) { s.sample(left).Link = 77; }},
        {"link to itself",
         [](Staging& s, int left, int, int) { s.sample(left).Link = static_cast<std::uint16_t>(left + 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staging s;
        int left = s.add_pair();
        int lr = s.add_region(left);
        int rr = s.add_region(left + 1);
        // Each half sits in its own layer of one preset, so a layer edit reaches one side only.
        s.add_preset({s.add_layer({lr}), s.add_layer({rr})});
        c.change(s, left, lr, rr);
        Instrument instrument = s.build();
        ASSERT_EQ(instrument.Samples.size(), 2u);
        EXPECT_EQ(instrument.Samples[0].TwoStreams, 0);
        EXPECT_EQ(instrument.Samples[1].TwoStreams, 0);
        ASSERT_EQ(instrument.Presets[0].Zones.size(), 2u);
        EXPECT_EQ(instrument.Presets[0].Zones[0].SampleIndex, 0);
        EXPECT_EQ(instrument.Presets[0].Zones[1].SampleIndex, 1);
    }
}

TEST(StereoPairing, RatesArePairedAfterRoundingAndEqualChangesOnBothSidesStillPair)
{
    Staging s;
    int left = s.add_pair();
    // 44100.4 still pairs, because rates are compared after rounding.
    s.sample(left + 1).Rate = 44100.4f;
    int lr = s.add_region(left, [](StagingRegion& r) { r.set(kGenFineTune, 12); });
    int rr = s.add_region(left + 1, [](StagingRegion& r) { r.set(kGenFineTune, 12); });
    s.add_preset({s.add_layer({lr, rr})});
    Instrument instrument = s.build();
    ASSERT_EQ(instrument.Samples.size(), 1u);
    EXPECT_EQ(instrument.Samples[0].TwoStreams, 1);
}

// The left sample is also played alone in a second preset, so building both presets leaves the
// pair as two mono samples in both.
TEST(StereoPairing, APairPlayedAloneAnywhereFallsBackToMonoEverywhere)
{
    Staging s;
    int left = s.add_pair();
    int lr = s.add_region(left);
    int rr = s.add_region(left + 1);
    int alone = s.add_region(left);
    s.add_preset({s.add_layer({lr, rr})}, "stereo");
    s.add_preset({s.add_layer({alone})}, "left alone");

    Instrument all = s.build();
    ASSERT_EQ(all.Samples.size(), 2u);
    EXPECT_EQ(all.Samples[0].TwoStreams + all.Samples[1].TwoStreams, 0);
    EXPECT_EQ(all.Presets[0].Zones.size(), 2u);
    EXPECT_EQ(all.Presets[1].Zones.size(), 1u);
    EXPECT_EQ(all.Presets[0].Zones[0].Pan, 0);  // mono zones keep their own (unset) pan

    // Converted alone, the stereo preset keeps its pair.
    Instrument first = s.build(0, false);
    ASSERT_EQ(first.Samples.size(), 1u);
    EXPECT_EQ(first.Samples[0].TwoStreams, 1);
    EXPECT_EQ(first.Presets.size(), 1u);
}

// The halves are in different presets, so no merge is attempted.
TEST(StereoPairing, TheRightHalfIsSoughtOnlyInTheSamePreset)
{
    Staging s;
    int left = s.add_pair();
    s.add_preset({s.add_layer({s.add_region(left)})});
    s.add_preset({s.add_layer({s.add_region(left + 1)})});
    Instrument instrument = s.build();
    EXPECT_EQ(instrument.Samples.size(), 2u);
    EXPECT_EQ(instrument.Presets[0].Zones.size(), 1u);
    EXPECT_EQ(instrument.Presets[1].Zones.size(), 1u);
}

TEST(Generators, EachGeneratorCombinesRegionValueLayerAmountAndDefault)
{
    struct Case {
        int generator;
        bool regionSets;
        float regionValue;
        bool layerSets;
        std::int16_t layerAmount;
        double expected;
        bool given;
    };
    // Values come out in engine units: cents of cutoff double per 1200 (layer 1200 doubles it, and
    // -1200 alone halves the 20000 default); timecents give seconds, with -1200 at 0.5 s and +2400
    // added at 2 s; pan, Q and sends divide by 10. Attenuation is -0.0385 per unit, so 200 gives
    // -7.7. Layer amounts for root key and exclusive class are ignored. Mod sustain in per mille
    // gives 250 -> 0.75, and volume sustain 100 cB gives 10^(-100/200) = 0.316.
    const Case cases[] = {
        {kGenInitialFilterFc, true, 6862, false, 0, std::exp2(8.75), true},
        {kGenInitialFilterFc, true, 6862, true, 1200, 2 * std::exp2(8.75), true},
        {kGenInitialFilterFc, false, 0, false, 0, 20000.0, false},
        {kGenInitialFilterFc, false, 0, true, -1200, 10000.0, true},
        {kGenAttackVolEnv, true, -1200, false, 0, 0.5, true},
        {kGenAttackVolEnv, true, -1200, true, 2400, 2.0, true},
        {kGenReleaseModEnv, true, 0, false, 0, 1.0, true},
        {kGenFreqModLfo, true, 1200, false, 0, 2 * 8.176, true},
        {kGenFreqVibLfo, false, 0, true, -1200, 8.176 / 2, true},
        {kGenDelayVibLfo, false, 0, false, 0, 0.0, false},
        {kGenPan, true, 200, true, 100, 30.0, true},
        {kGenInitialFilterQ, true, 100, false, 0, 10.0, true},
        {kGenReverbEffectsSend, false, 0, true, 250, 25.0, true},
        {kGenInitialAttenuation, true, 100, false, 0, -3.85, true},
        {kGenInitialAttenuation, true, 100, true, 100, -7.7, true},
        {kGenScaleTuning, false, 0, false, 0, 100.0, false},
        {kGenScaleTuning, false, 0, true, -50, 50.0, true},
        {kGenCoarseTune, true, -5, true, 2, -3.0, true},
        {kGenOverridingRootKey, true, 40, true, 5, 40.0, true},  // layer amounts of other generators are ignored
        {kGenExclusiveClass, false, 0, true, 3, 0.0, false},
        {kGenKeyRange, true, range_value(10, 20), false, 0, 10 + 256 * 20, true},
        {kGenSustainModEnv, false, 0, false, 0, 1.0, false},
        {kGenSustainModEnv, true, 250, false, 0, 0.75, true},
        {kGenSustainVolEnv, false, 0, false, 0, 1.0, false},
        {kGenSustainVolEnv, true, 60, true, 40, 0.316227766, true},             // 100 cB down: -10 dB
        {kGenSustainVolEnv, true, -1000, false, 0, std::pow(10.0, 2.2), true},  // clamped at +144 before the gain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "generator " << c.generator << " region " << c.regionValue << " layer "
                                        << c.layerAmount);
        StagingRegion region;
        StagingLayer layer;
        if (c.regionSets) region.set(c.generator, c.regionValue);
        if (c.layerSets) layer.set(c.generator, c.layerAmount);
        // Giga is used so SoundFont decay shortening does not touch these values.
        GeneratorSet set = combine_generators(layer, region, FormatType::Giga);
        EXPECT_NEAR(set.value(c.generator), c.expected, std::fabs(c.expected) * 1e-6 + 1e-9);
        EXPECT_EQ(set.given(c.generator), c.given);
    }
}

// For SoundFont 2, packed SoundFont and Sfz, a 2 s decay toward a 200 cB volume sustain (20 of 100
// dB) becomes 2 * 0.2 = 0.4 s, and a 200 per-mille mod sustain gives 0.8 with the same 0.4 s; Giga
// and NativeBank keep 2 s.
TEST(Generators, SoundFontDecaysAreShortenedToTheShareThatReachesTheSustain)
{
    // 200 cB down is 20 of the 100 dB a SoundFont 2 decay spans.
    auto decay_with_sustain = [](FormatType formatType, int sustainGenerator, int decayGenerator) {
        StagingRegion region;
        region.set(sustainGenerator, 200);
        region.set(decayGenerator, 1200);  // 2 s
        return combine_generators(StagingLayer{}, region, formatType);
    };
    for (FormatType format : {FormatType::SoundFont2, FormatType::SoundFontPacked, FormatType::Sfz}) {
        SCOPED_TRACE(static_cast<int>(format));
        GeneratorSet volume = decay_with_sustain(format, kGenSustainVolEnv, kGenDecayVolEnv);
        EXPECT_NEAR(volume.value(kGenSustainVolEnv), 0.1, 1e-9);
        EXPECT_NEAR(volume.value(kGenDecayVolEnv), 0.4, 1e-9);
        GeneratorSet modulation = decay_with_sustain(format, kGenSustainModEnv, kGenDecayModEnv);
        EXPECT_NEAR(modulation.value(kGenSustainModEnv), 0.8, 1e-9);
        EXPECT_NEAR(modulation.value(kGenDecayModEnv), 0.4, 1e-9);
    }
    for (FormatType format : {FormatType::Giga, FormatType::NativeBank}) {
        SCOPED_TRACE(static_cast<int>(format));
        EXPECT_NEAR(decay_with_sustain(format, kGenSustainVolEnv, kGenDecayVolEnv).value(kGenDecayVolEnv), 2.0, 1e-9);
    }
    // A sustain louder than silence by the full range leaves the decay alone.
    StagingRegion full;
    full.set(kGenDecayVolEnv, 1200);
    EXPECT_NEAR(combine_generators(StagingLayer{}, full, FormatType::SoundFont2).value(kGenDecayVolEnv), 2.0, 1e-9);
    // Below silence counts as silence: the whole decay.
    full.set(kGenSustainVolEnv, 1440);
    EXPECT_NEAR(combine_generators(StagingLayer{}, full, FormatType::SoundFont2).value(kGenDecayVolEnv), 2.0, 1e-9);

    Zone z = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        r.set(kGenSustainVolEnv, 200);
        r.set(kGenDecayVolEnv, 1200);
    });
    EXPECT_NEAR(z.Sustain, 0.1f, 1e-6f);
    EXPECT_NEAR(z.Decay, 0.4f, 1e-6f);
}

TEST(Zones, AttenuationBecomesAVolumeGain)
{
    Zone z = single_zone(FormatType::SoundFont2, [](StagingRegion& r) { r.set(kGenInitialAttenuation, 100); });
    // Attenuation 100 combines to -3.85 dB, and Volume doubles per 6 dB: 2^(-3.85 / 6).
    EXPECT_FLOAT_EQ(z.Volume, static_cast<float>(std::exp2(-3.85 / 6.0)));
    EXPECT_FLOAT_EQ(single_zone(FormatType::SoundFont2, {}).Volume, 1.0f);
}

TEST(Zones, FilterEnvelopeDepthIsARatioInCentsOrAShareOfTheWayToTheRangeEdge)
{
    // The cutoff, in the generator's units, that makes a 1000 Hz filter.
    const double cutoff1000 = 1200.0 * std::log2(1000.0) - 3638.0;
    struct Case {
        FormatType format;
        float depth;
        bool cutoffGiven;
        double expected;
    };
    // Giga takes a share of the way to the range edge, 1200 cents being the whole way: 600 from
    // 1000 Hz gives 1 + 0.5 * (20000 / 1000 - 1) = 10.5, and -600 gives 1 + 0.5 * (20 / 1000 - 1)
    // = 0.51. The other formats take 2^(depth / 1200), so 600 gives √2.
    const Case cases[] = {
        {FormatType::Giga, 600, true, 10.5},
        {FormatType::Giga, -600, true, 0.51},
        {FormatType::Giga, 2400, true, 20.0},  // the share stops at the whole way
        {FormatType::Giga, 600, false, 1.0},   // already at 20 kHz
        {FormatType::SoundFont2, 600, true, std::sqrt(2.0)},
        {FormatType::SoundFontPacked, -1200, true, 0.5},
        {FormatType::Sfz, 1200, true, 2.0},
        {FormatType::NativeBank, 30000, true, 65536.0},  // exponent clamped at 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << " depth " << c.depth);
        Zone z = single_zone(c.format, [&](StagingRegion& r) {
            r.set(kGenModEnvToFilterFc, c.depth);
            if (c.cutoffGiven) r.set(kGenInitialFilterFc, static_cast<float>(cutoff1000));
        });
        EXPECT_NEAR(z.FilterEnvRatio, c.expected, c.expected * 1e-4);
    }
}

TEST(Zones, ValuesAreClampedToTheEngineRanges)
{
    struct Case {
        const char* what;
        int generator;
        float value;
        std::function<double(const Zone&)> field;
        double expected;
    };
    // Each case sets one generator on a Giga region and reads the zone field it reaches. Attack is
    // capped at 200 s, fine tune at ±2400, key track at 1200 and rounded, root key at 127,
    // exclusive group at 255, and the attenuation boost at 2^24. NaN values come out as 0.
    const Case cases[] = {
        {"attack above 200 s", kGenAttackVolEnv, 9999, [](const Zone& z) { return static_cast<double>(z.Attack); },
         200.0},
        {"attack below 10 us", kGenAttackVolEnv, -32768, [](const Zone& z) { return static_cast<double>(z.Attack); },
         0.0},
        {"release", kGenReleaseVolEnv, 0, [](const Zone& z) { return static_cast<double>(z.Release); }, 1.0},
        {"amplitude delay", kGenDelayVolEnv, 1200, [](const Zone& z) { return static_cast<double>(z.AmpDelay); }, 2.0},
        {"filter hold", kGenHoldModEnv, 20000, [](const Zone& z) { return static_cast<double>(z.FilterHold); }, 200.0},
        {"filter envelope delay", kGenDelayModEnv, -1200,
         [](const Zone& z) { return static_cast<double>(z.FilterEnvDelay); }, 0.5},
        {"key track", kGenScaleTuning, 5000, [](const Zone& z) { return static_cast<double>(z.KeyTrack); }, 1200.0},
        {"key track rounded", kGenScaleTuning, 49.6f, [](const Zone& z) { return static_cast<double>(z.KeyTrack); },
         50.0},
        {"coarse tune", kGenCoarseTune, 300, [](const Zone& z) { return static_cast<double>(z.CoarseTune); }, 200.0},
        {"fine tune", kGenFineTune, -3000.5f, [](const Zone& z) { return static_cast<double>(z.FineTune); }, -2400.0},
        {"fine tune kept fractional", kGenFineTune, 12.25f,
         [](const Zone& z) { return static_cast<double>(z.FineTune); }, 12.25},
        {"cutoff below 20 Hz", kGenInitialFilterFc, 1500, [](const Zone& z) { return static_cast<double>(z.Cutoff); },
         20.0},
        {"cutoff above 20 kHz", kGenInitialFilterFc, 14000, [](const Zone& z) { return static_cast<double>(z.Cutoff); },
         20000.0},
        {"resonance", kGenInitialFilterQ, 1000, [](const Zone& z) { return static_cast<double>(z.Resonance); }, 96.0},
        {"reverb send", kGenReverbEffectsSend, 2000, [](const Zone& z) { return static_cast<double>(z.ReverbSend); },
         1000.0},
        {"chorus send", kGenChorusEffectsSend, 250, [](const Zone& z) { return static_cast<double>(z.ChorusSend); },
         250.0},
        {"negative send", kGenChorusEffectsSend, -250, [](const Zone& z) { return static_cast<double>(z.ChorusSend); },
         0.0},
        {"sustain above full", kGenSustainVolEnv, -300, [](const Zone& z) { return static_cast<double>(z.Sustain); },
         1.0},
        {"filter sustain", kGenSustainModEnv, 1500, [](const Zone& z) { return static_cast<double>(z.FilterSustain); },
         0.0},
        {"attenuation boost", kGenInitialAttenuation, -9000,
         [](const Zone& z) { return static_cast<double>(z.Volume); }, std::exp2(24.0)},
        {"root key", kGenOverridingRootKey, 200, [](const Zone& z) { return static_cast<double>(z.RootKey); }, 127.0},
        {"exclusive group", kGenExclusiveClass, 300,
         [](const Zone& z) { return static_cast<double>(z.ExclusiveGroup); }, 255.0},
        {"pan", kGenPan, -250, [](const Zone& z) { return static_cast<double>(z.Pan); }, -250.0},
        {"envelope to pitch", kGenModEnvToPitch, -99.6f,
         [](const Zone& z) { return static_cast<double>(z.FilterEnvToPitch); }, -100.0},
        {"LFO to pitch", kGenModLfoToPitch, 50, [](const Zone& z) { return static_cast<double>(z.LfoToPitch); }, 50.0},
        {"vibrato to pitch", kGenVibLfoToPitch, 70, [](const Zone& z) { return static_cast<double>(z.VibratoToPitch); },
         70.0},
        {"LFO rate", kGenFreqModLfo, 0, [](const Zone& z) { return static_cast<double>(z.LfoRate); }, 8.176},
        {"vibrato delay", kGenDelayVibLfo, -2400, [](const Zone& z) { return static_cast<double>(z.VibratoDelay); },
         0.25},
        {"LFO to filter", kGenModLfoToFilterFc, -1200, [](const Zone& z) { return static_cast<double>(z.LfoToFilter); },
         0.5},
        {"LFO to filter clamped", kGenModLfoToFilterFc, 30000,
         [](const Zone& z) { return static_cast<double>(z.LfoToFilter); }, 65536.0},
        {"LFO to volume", kGenModLfoToVolume, 60, [](const Zone& z) { return static_cast<double>(z.LfoToVolume); },
         2.0},
        {"NaN attack", kGenAttackVolEnv, NAN, [](const Zone& z) { return static_cast<double>(z.Attack); }, 0.0},
        {"NaN root key", kGenOverridingRootKey, NAN, [](const Zone& z) { return static_cast<double>(z.RootKey); }, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Zone z = single_zone(FormatType::Giga, [&](StagingRegion& r) { r.set(c.generator, c.value); });
        // Relative tolerance with a small absolute floor, so expected zeros compare too.
        EXPECT_NEAR(c.field(z), c.expected, std::fabs(c.expected) * 1e-5 + 1e-6);
    }
}

TEST(Zones, UngivenGeneratorsLeaveTheZoneDefaults)
{
    Zone z = single_zone(FormatType::SoundFont2, {});
    // A default Zone supplies the root key to compare, since no generator sets it.
    Zone defaults;
    EXPECT_EQ(z.RootKey, defaults.RootKey);
    EXPECT_EQ(z.KeyTrack, 100);
    EXPECT_EQ(z.Cutoff, 20000.0f);
    EXPECT_EQ(z.Sustain, 1.0f);
    EXPECT_EQ(z.FilterSustain, 1.0f);
    EXPECT_EQ(z.FilterEnvRatio, 1.0f);
    EXPECT_EQ(z.LfoRate, 0.0f);  // the 8.176 Hz base counts only under a layer amount
    EXPECT_EQ(z.LfoToFilter, 1.0f);
    EXPECT_EQ(z.LfoToVolume, 1.0f);
    EXPECT_EQ(z.Pan, 0);
    EXPECT_EQ(z.LoopMode, 0);
}

TEST(Zones, LoopModeComesFromSampleModesUnlessTheRegionGivesOne)
{
    struct Case {
        int sampleModes;  // -1: not given
        int regionLoopMode;
        int expected;
        bool keepsLoopPoints;
    };
    // The final mode maps sample modes 0, 1, 2 and 3 to 1, 3, 1 and 4, and ungiven modes to 0. A
    // region mode of 5, 2 or 6 wins, while 7 gives way to the sample modes. Loop points are
    // dropped whenever the result is 1 or 2.
    const Case cases[] = {
        {0, 0, 1, false}, {1, 0, 3, true},  {2, 0, 1, false}, {3, 0, 4, true},  {-1, 0, 0, true},
        {1, 5, 5, true},  {3, 2, 2, false}, {-1, 6, 6, true}, {0, 7, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample modes " << c.sampleModes << " loop mode " << c.regionLoopMode);
        Zone z = single_zone(FormatType::SoundFont2, [&](StagingRegion& r) {
            if (c.sampleModes >= 0) r.set(kGenSampleModes, static_cast<float>(c.sampleModes));
            r.LoopMode = static_cast<std::int16_t>(c.regionLoopMode);
            r.LoopStart = 100;
            r.LoopEnd = 900;
        });
        EXPECT_EQ(z.LoopMode, c.expected);
        EXPECT_EQ(z.ZoneLoopStart, c.keepsLoopPoints ? 100 : 0);
        EXPECT_EQ(z.ZoneLoopEnd, c.keepsLoopPoints ? 900 : 0);
    }
}

TEST(Zones, LayerAmountsOfSampleModesAndRootKeyDoNotReachTheZone)
{
    // The layer's sample modes and root key amounts are ignored, and the region's 48.4 rounds down
    // to 48.
    Zone z = single_zone(
        FormatType::SoundFont2, [](StagingRegion& r) { r.set(kGenOverridingRootKey, 48.4f); },
        [](StagingLayer& l) {
            l.set(kGenSampleModes, 1);
            l.set(kGenOverridingRootKey, 12);
        });
    EXPECT_EQ(z.RootKey, 48);
    EXPECT_EQ(z.LoopMode, 0);
}

TEST(Zones, StartOffsetAndEndFrameAreTakenOnlyWhenGiven)
{
    Zone given = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        // Offsets and end frames are taken only with their Has flags set; the second zone sets the
        // values without the flags and gets 0.
        r.StartOffset = r.StartOffsetCopy = 44;
        r.HasStartOffset = 1;
        r.EndFrame = r.EndFrameCopy = 999;
        r.HasEndFrame = 1;
    });
    EXPECT_EQ(given.SampleOffset, 44);
    EXPECT_EQ(given.SampleEndFrame, 999);
    Zone absent = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        r.StartOffset = 44;
        r.EndFrame = 999;
    });
    EXPECT_EQ(absent.SampleOffset, 0);
    EXPECT_EQ(absent.SampleEndFrame, 0);
}

// Reserved1 carries a round-robin position, as the round-robin test passes it; note that fadeInEnd
// comes before reserved.
ZoneCondition condition(int kind, int low, int high, int fadeInEnd = 0, int reserved = 0)
{
    ZoneCondition c;
    c.Kind = static_cast<std::uint8_t>(kind);
    c.Low = static_cast<std::uint8_t>(low);
    c.High = static_cast<std::uint8_t>(high);
    c.Reserved1 = static_cast<std::uint8_t>(reserved);
    c.FadeInEnd = static_cast<std::uint8_t>(fadeInEnd);
    return c;
}

// A keyswitch condition fills the zone's keyswitch range and makes the preset track keyswitches
// starting with none (-1). A release trigger marks release zones. A condition with a fade-in end
// marks its controller for crossfades, while kind 7 without one does not.
TEST(Presets, ConditionsAreCopiedAndMarkWhatThePresetMustTrack)
{
    Staging s;
    int sample = s.add_sample();
    int plain = s.add_region(sample);
    int conditioned = s.add_region(sample, [](StagingRegion& r) {
        r.ConditionCount = 5;
        r.Conditions[0] = condition(kCondKeyswitch, 24, 26);
        r.Conditions[1] = condition(kCondReleaseTrigger, 64, 127);
        r.Conditions[2] = condition(11, 0, 127, 90);  // crossfade
        r.Conditions[3] = condition(7, 0, 63);        // switch
        r.Conditions[4] = condition(1, 0, 127);
    });
    s.add_preset({s.add_layer({plain, conditioned})});

    Instrument instrument = s.build();
    const Preset& p = instrument.Presets.at(0);
    ASSERT_EQ(p.Zones.size(), 2u);
    EXPECT_EQ(p.Zones[0].ConditionCount, 0);
    const Zone& z = p.Zones[1];
    EXPECT_EQ(z.ConditionCount, 5);
    EXPECT_EQ(z.Conditions[2].FadeInEnd, 90);
    EXPECT_EQ(z.KeyswitchLow, 24);
    EXPECT_EQ(z.KeyswitchHigh, 26);
    EXPECT_EQ(p.HasKeyswitches, 1);
    EXPECT_EQ(p.HasReleaseZones, 1);
    EXPECT_EQ(p.CrossfadeControllers[11], 1);
    EXPECT_EQ(p.CrossfadeControllers[7], 0);
    EXPECT_EQ(p.ModOffDefault, 1);
    EXPECT_EQ(p.CurrentKeyswitch, -1);
}

TEST(Presets, AtMostTwentyConditionsAreCopied)
{
    // 25 conditions are cut to kMaxZoneConditions, and a negative count copies none.
    for (int count : {25, -3}) {
        Zone z = single_zone(FormatType::SoundFont2, [&](StagingRegion& r) {
            r.ConditionCount = count;
            for (auto& c : r.Conditions) c = condition(kCondRandom, 0, 127);
        });
        EXPECT_EQ(z.ConditionCount, count > 0 ? kMaxZoneConditions : 0);
    }
}

TEST(Zones, CrossfadeWidthsCountFromTheZoneEdgesAndOnlyForRealRamps)
{
    // Key 40-80 with fade-in 40-52 gives 52 - 40 = 12, and fade-out 70-80 gives 80 - 70 = 10.
    // Velocity 10-120 with fade-out from 0 gives 120 - 0 = 120, while a fade-in of 30-30 has no
    // ramp and gives 0.
    Zone z = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        r.set(kGenKeyRange, range_value(40, 80));
        r.set(kGenVelRange, range_value(10, 120));
        r.KeyFadeIn = {40, 52};
        r.KeyFadeOut = {70, 80};
        r.KeyFadeInvert = 1;
        r.VelocityFadeIn = {30, 30};  // no ramp
        r.VelocityFadeOut = {0, 250};
        r.VelocityFadeInvert = 1;
        r.RoundRobinLength = 4;
    });
    EXPECT_EQ(z.KeyFadeIn, 12);
    EXPECT_EQ(z.KeyFadeOut, 10);
    EXPECT_EQ(z.KeyFadeInvert, 1);
    EXPECT_EQ(z.VelocityFadeIn, 0);
    EXPECT_EQ(z.VelocityFadeOut, 120);
    EXPECT_EQ(z.VelocityFadeInvert, 1);
    EXPECT_EQ(z.RoundRobinLength, 4);

    Zone wide = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        // 255 - 0 is clamped to 127.
        r.KeyFadeIn = {0, 255};  // wider than any key range
        r.VelocityFadeInvert = 1;
    });
    EXPECT_EQ(wide.KeyFadeIn, 127);
    EXPECT_EQ(wide.VelocityFadeInvert, 0);  // taken only with a velocity fade

    Zone none = single_zone(FormatType::SoundFont2, [](StagingRegion& r) {
        r.KeyFadeOut = {90, 90};
        r.KeyFadeInvert = 1;
    });
    // A fade without a ramp also drops its invert flag.
    EXPECT_EQ(none.KeyFadeOut, 0);
    EXPECT_EQ(none.KeyFadeInvert, 0);
}

TEST(Presets, RoundRobinZonesOfOneRangeShareTheirSequenceLength)
{
    Staging s;
    int sample = s.add_sample();
    auto rr = [&](int position, int low, std::int16_t length = 0) {
        return s.add_region(sample, [=](StagingRegion& r) {
            r.set(kGenKeyRange, range_value(low, low + 10));
            r.ConditionCount = 1;
            r.Conditions[0] = condition(kCondRoundRobin, 0, 127, 0, position);
            r.RoundRobinLength = length;
        });
    };
    // The key-20 zones hold positions 0, 1, 2 and 1; those without their own length get 3, the
    // count of distinct positions, while a3 keeps its 7.
    int a0 = rr(0, 20), a1 = rr(1, 20), a2 = rr(2, 20), a3 = rr(1, 20, 7);
    // Zones sharing one position form no sequence and get length 0, as does a zone alone in its
    // range.
    int b0 = rr(3, 40), b1 = rr(3, 40);  // all at one position: no sequence
    int c0 = rr(5, 60);
    int plain = s.add_region(sample, [](StagingRegion& r) { r.set(kGenKeyRange, range_value(20, 30)); });
    s.add_preset({s.add_layer({a0, b0, a1, c0, a2, b1, a3, plain})});

    Instrument instrument = s.build();
    const auto& zones = instrument.Presets.at(0).Zones;
    ASSERT_EQ(zones.size(), 8u);
    struct Expect {
        int position, length;
    };
    const Expect expected[] = {{0, 3}, {3, 0}, {1, 3}, {5, 0}, {2, 3}, {3, 0}, {1, 7}, {0, 0}};
    for (std::size_t i = 0; i < zones.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(zones[i].RoundRobinPosition, expected[i].position);
        EXPECT_EQ(zones[i].RoundRobinLength, expected[i].length);
    }
}

TEST(Presets, SelectionNamesBanksAndSourceIndexes)
{
    Staging s;
    int sample = s.add_sample();
    for (int i = 0; i < 3; ++i) {
        StagingPreset p;
        p.Name = "program " + std::to_string(i);
        p.Bank = static_cast<std::uint16_t>(i);
        p.Program = static_cast<std::uint16_t>(10 + i);
        p.add_layer(s.add_layer({s.add_region(sample)}));
        s.set.add_preset(p);
    }
    // Presets count from one, so index 3 is the third preset added and index 1 the first.
    s.set.Presets[3].Drum = 1;
    s.set.Presets[2].Name = std::string(300, 'x');
    s.set.Presets[1].Name = std::string("short\0padding", 13);

    Instrument all = s.build();
    ASSERT_EQ(all.Presets.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(all.Presets[static_cast<std::size_t>(i)].SourceIndex, i);
    // The first name ends at its embedded NUL, and the 300-character one is cut to 256.
    EXPECT_EQ(all.Presets[0].Name, "short");
    EXPECT_EQ(all.Presets[1].Name.size(), 256u);
    EXPECT_EQ(all.Presets[1].MidiBank, 1);
    EXPECT_EQ(all.Presets[1].MidiProgram, 11);
    EXPECT_EQ(all.Presets[1].IsDrumKit, 0);
    // A drum preset reports bank 128 whatever Bank it had.
    EXPECT_EQ(all.Presets[2].MidiBank, 128);
    EXPECT_EQ(all.Presets[2].IsDrumKit, 1);

    // presetIndex counts from zero over the added presets, so 1 selects program 11, renumbered as
    // source 0.
    Instrument second = s.build(1, false);
    ASSERT_EQ(second.Presets.size(), 1u);
    EXPECT_EQ(second.Presets[0].MidiProgram, 11);
    EXPECT_EQ(second.Presets[0].SourceIndex, 0);

    // An index outside the presets builds them all.
    for (int outOfRange : {3, -1}) EXPECT_EQ(s.build(outOfRange, false).Presets.size(), 3u);
}

// The unused sample is left out and the always-loaded one comes first by staging order, so the
// used sample becomes index 1.
TEST(Samples, OnlyUsedOrAlwaysLoadedSamplesAreBuiltInIndexOrder)
{
    Staging s;
    int unused = s.add_sample(0);
    int always = s.add_sample(100);
    int used = s.add_sample(200);
    s.sample(always).AlwaysLoad = 1;
    s.simple({used});

    Instrument instrument = s.build();
    ASSERT_EQ(instrument.Samples.size(), 2u);
    EXPECT_EQ(instrument.Samples[0].FileOffset, 100);
    EXPECT_EQ(instrument.Samples[1].FileOffset, 200);
    EXPECT_EQ(instrument.Presets[0].Zones.at(0).SampleIndex, 1);
    EXPECT_FALSE(s.sample(unused).Used);
    EXPECT_TRUE(s.sample(always).Used);
    EXPECT_EQ(s.origins.at(1).StagingIndex, used);
    // An unpaired sample names itself as its own partner.
    EXPECT_EQ(s.origins.at(1).PartnerIndex, used);
}

TEST(Samples, FormatFieldsBecomeSampleInfoFields)
{
    struct Case {
        int bits;
        int format;
        bool stereo;
        int dataLength;
        int expectedBits;
        int expectedFrames;
    };
    // Bits round up to 16, 24, 32 or 33, float 32-bit becomes 33, and zero or negative bits
    // default to 16. Frames are DataLength / (bytes * channels): 2000 / (2 * 2) = 500 for 16-bit
    // stereo and 16000 / (8 * 2) = 1000 for 64-bit stereo; a negative length gives 0.
    const Case cases[] = {
        {16, kSampleFormatPcm, false, 2000, 16, 1000},   {16, kSampleFormatPcm, true, 2000, 16, 500},
        {12, kSampleFormatPcm, false, 2000, 16, 1000},   {20, kSampleFormatPcm, false, 3000, 24, 1000},
        {8, kSampleFormatPcm, true, 2000, 8, 1000},      {32, kSampleFormatFloat, false, 4000, 33, 1000},
        {32, kSampleFormatPcm, false, 4000, 32, 1000},   {33, kSampleFormatPcm, false, 4000, 33, 1000},
        {64, kSampleFormatFloat, true, 16000, 64, 1000}, {0, kSampleFormatPcm, false, 2000, 16, 1000},
        {-9, kSampleFormatPcm, false, 2000, 16, 1000},   {16, kSampleFormatPcm, false, -2000, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, format " << c.format << (c.stereo ? ", stereo" : ""));
        Staging s;
        int sample = s.add_sample(64, c.dataLength);
        s.sample(sample).Bits = static_cast<std::int16_t>(c.bits);
        s.sample(sample).Format = static_cast<std::int16_t>(c.format);
        s.sample(sample).Stereo = c.stereo ? 1 : 0;
        s.sample(sample).Channels = static_cast<std::int16_t>(c.stereo ? 2 : 1);
        s.simple({sample});
        Instrument instrument = s.build();
        ASSERT_EQ(instrument.Samples.size(), 1u);
        EXPECT_EQ(instrument.Samples[0].Bits, c.expectedBits);
        EXPECT_EQ(instrument.Samples[0].Channels, c.stereo ? 2 : 1);
        EXPECT_EQ(instrument.Samples[0].FrameCount, c.expectedFrames);
    }
}

TEST(Samples, RateLoopByteOrderTuneAndPathAreCarriedOver)
{
    for (FormatType format : {FormatType::SoundFont2, FormatType::SoundFontPacked, FormatType::Sfz, FormatType::Giga}) {
        SCOPED_TRACE(static_cast<int>(format));
        Staging s(format);
        int inside = s.add_sample(10, 200);
        int own = s.add_sample(20, 200);
        StagingSample& a = s.sample(inside);
        a.Rate = 3.0f;
        a.ByteOrder = 1;
        a.LoopFlag = 1;
        a.LoopStart = 5;
        a.LoopEnd = 50;
        a.PitchCorrection = -12.0f;
        a.Compressed = 1;
        a.FramesPerBlock = 2048;
        a.CompressionParam = 3;
        StagingSample& b = s.sample(own);
        b.Rate = NAN;
        b.OwnFile = 1;
        b.Path = "/library/samples/b.wav";
        s.simple({inside, own});

        Instrument instrument = s.build();
        ASSERT_EQ(instrument.Samples.size(), 2u);
        const SampleInfo& x = instrument.Samples[0];
        // Both a rate of 3 and a NaN rate come out as 10.
        EXPECT_EQ(x.SampleRate, 10.0f);
        EXPECT_EQ(x.BigEndian, 1);
        EXPECT_EQ(x.HasLoop, 1);
        EXPECT_EQ(x.LoopStart, 5);
        EXPECT_EQ(x.LoopEnd, 50);
        const bool soundFont = format == FormatType::SoundFont2 || format == FormatType::SoundFontPacked;
        // Pitch correction becomes Tune only for the two SoundFont formats.
        EXPECT_EQ(x.Tune, soundFont ? -12.0f : 0.0f);
        EXPECT_EQ(x.Path, "/library/bank.sf2");
        EXPECT_EQ(x.External, 0);
        EXPECT_EQ(x.Name, "sample 0");
        const SampleOrigin& origin = s.origins.at(0);
        // Compression fields and data location reach the origin only for Giga.
        EXPECT_EQ(origin.Compressed, format == FormatType::Giga ? 1 : 0);
        EXPECT_EQ(origin.FramesPerBlock, format == FormatType::Giga ? 2048 : 0);
        EXPECT_EQ(origin.CompressionParam, format == FormatType::Giga ? 3 : 0);
        EXPECT_EQ(origin.DataOffset, format == FormatType::Giga ? 10 : 0);
        EXPECT_EQ(origin.DataLength, format == FormatType::Giga ? 200 : 0);

        const SampleInfo& y = instrument.Samples[1];
        EXPECT_EQ(y.SampleRate, 10.0f);
        EXPECT_EQ(y.Path, "/library/samples/b.wav");
        EXPECT_EQ(y.External, 1);
        EXPECT_EQ(y.HasLoop, 0);
    }
}

// Records every progress value; the other prompts answer with cancel or an empty choice.
class ProgressLog final : public platform::UserPrompts {
public:
    platform::PromptAnswer message(const std::string&, const std::string&, platform::MessageKind) override
    {
        return platform::PromptAnswer::Cancel;
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int permille) override { Values.push_back(permille); }
    void pump_messages(int) override {}
    std::vector<int> Values;
};

// Forty regions in one layer, shared by two presets, give enough steps to see each band filled.
TEST(Progress, PairingAndPresetBuildingFillTheirBandsInOrder)
{
    Staging s;
    int sample = s.add_sample();
    std::vector<int> regions;
    for (int i = 0; i < 40; ++i) regions.push_back(s.add_region(sample));
    StagingLayer layer;
    for (int r : regions) layer.add_region(r);
    s.set.Layers.push_back(layer);
    s.add_preset({0});
    s.add_preset({0});

    ProgressLog log;
    LoadProgress progress(&log);
    // Pairing reports within 100-200 and presets within 200-600.
    progress.ZoneList = {100, 200};
    progress.Presets = {200, 600};
    Instrument instrument = s.build(-1, true, &progress);
    EXPECT_EQ(instrument.Presets[1].Zones.size(), 40u);
    ASSERT_GE(log.Values.size(), 10u);
    EXPECT_EQ(log.Values.front(), 100);
    EXPECT_EQ(log.Values.back(), 600);
    EXPECT_NE(std::find(log.Values.begin(), log.Values.end(), 200), log.Values.end());
    // Two presets split 200-600 in half, so the first one ends at 200 + 400 / 2 = 400.
    EXPECT_NE(std::find(log.Values.begin(), log.Values.end(), 400), log.Values.end());  // halfway: first preset done
    EXPECT_TRUE(std::is_sorted(log.Values.begin(), log.Values.end()));
    // Values rise strictly, with none repeated.
    EXPECT_EQ(std::adjacent_find(log.Values.begin(), log.Values.end()), log.Values.end());  // no repeats
}

TEST(Build, ABuildReplacesThePreviousResultAndKeepsThePath)
{
    Staging s;
    s.simple({s.add_sample()});
    Instrument instrument;
    instrument.FilePath = "/somewhere/else.sfz";
    instrument.Samples.resize(5);
    instrument.Presets.resize(4);
    // The instrument's own FilePath is kept and given to its samples, while its old 5 samples and
    // 4 presets are replaced.
    build_instrument(instrument, s.set, 0, true);
    EXPECT_EQ(instrument.FilePath, "/somewhere/else.sfz");
    EXPECT_EQ(instrument.Samples.size(), 1u);
    EXPECT_EQ(instrument.Samples[0].Path, "/somewhere/else.sfz");
    EXPECT_EQ(instrument.Presets.size(), 1u);

    StagingSet empty;
    // A set with nothing in it empties both lists.
    build_instrument(instrument, empty, 0, true);
    EXPECT_TRUE(instrument.Presets.empty());
    EXPECT_TRUE(instrument.Samples.empty());
}

}  // namespace
}  // namespace tk
