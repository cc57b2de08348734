/*
 * Imports small banks from disk through ExbFixture and checks the staged presets, layers and
 * regions. The cases cover how voices group into layers and how zone, voice and preset parameters
 * add up and convert to generator values. They also cover how envelopes, cords and links apply,
 * and how stereo samples and windows become regions. SetUp writes two pool samples, a looping mono
 * one and a stereo one. load writes the bank with ids 1 and 2 mapped to them, imports it and
 * requires an empty report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "loading/exb/exb_fixture.h"

namespace tk {
namespace {

using test::exbw::Ebl;
using test::exbw::Preset;
using test::exbw::Voice;
using test::exbw::Zone;

// Seconds as timecents: 2 s gives 1200.
double timecents(double seconds) { return 1200 * std::log2(seconds); }

// The inverse of the cutoff scale, logarithmic from 57 Hz to 20000 Hz: 57 Hz gives 0 and 20000 Hz
// gives 1.
float normalised_cutoff(double hz) { return static_cast<float>(std::log(hz / 57) / std::log(20000.0 / 57)); }

class ExbImporter : public test::ExbFixture {
protected:
    void SetUp() override
    {
        write_sample(1, Ebl{.Name = "Mono", .Loops = true}.bytes());
        write_sample(2, Ebl{.Name = "Wide", .Stereo = true}.bytes());
    }
    void load(std::vector<Preset> presets)
    {
        write_bank({std::move(presets), {{.Id = 1, .Number = 1}, {.Id = 2, .Number = 2}}});
        ASSERT_TRUE(import());
        ASSERT_TRUE(report_.empty()) << report_.lines(bank_path()).front();
    }
    std::vector<long long> regions_of(int layer) const
    {
        // Turns a layer's region list text back into indexes into set_.Regions.
        return region_list_indexes(set_.Layers.at(static_cast<std::size_t>(layer)).RegionList);
    }
};

TEST_F(ExbImporter, RunsOfSingleZoneVoicesShareALayerAndOtherVoicesHaveTheirOwn)
{
    Preset p{.Name = "Keys"};
    // Voices 0 and 1 are neighbouring single-zone voices, voice 2 has two zones, and voice 3 is
    // single-zone again after it.
    p.Voices = {{.Zones = {{}}}, {.Zones = {{}}}, {.Zones = {{}, {}}, .Windows = {{.Low = 20, .High = 80}, {}}},
                {.Zones = {{}}}};
    load({p, test::one_zone_preset("Solo", 1, 4)});

    ASSERT_EQ(set_.preset_count(), 2);
    EXPECT_EQ(set_.Presets[1].Name, "Keys");
    // Each layer index is four digits and a space; the bank's presets start at Presets[1].
    EXPECT_EQ(set_.Presets[1].LayerList, "0000 0001 0002 ");
    EXPECT_EQ(set_.Presets[2].LayerList, "0003 ");
    EXPECT_EQ(set_.Presets[2].Bank, 1);
    EXPECT_EQ(set_.Presets[2].Program, 4);
    ASSERT_EQ(set_.Layers.size(), 4u);
    EXPECT_EQ(set_.Layers[0].Name, "Keys 1");
    EXPECT_EQ(set_.Layers[2].Name, "Keys 3");
    EXPECT_EQ(set_.Layers[3].Name, "Solo 1");
    EXPECT_EQ(set_.Layers[3].Amounts[kGenInstrument], 3);
    // The two neighbouring single-zone voices share layer 0 and give regions 0 and 1; the two-zone
    // voice gives regions 2 and 3 in a layer of its own.
    EXPECT_EQ(regions_of(0), (std::vector<long long>{0, 1}));
    EXPECT_EQ(regions_of(1), (std::vector<long long>{2, 3}));
    // Key ranges pack the high key in the upper byte and the low key in the lower byte: 0 to 127
    // is 127 << 8.
    EXPECT_EQ(set_.Layers[0].Amounts[kGenKeyRange], 127 << 8);
    // A voice of several zones gives its windows to its layer.
    EXPECT_EQ(set_.Layers[1].Amounts[kGenKeyRange], 80 << 8 | 20);
    // Neither transpose nor volume: the preset leaves the layer's tuning and level alone.
    EXPECT_FALSE(set_.Layers[0].has(kGenCoarseTune));
    EXPECT_FALSE(set_.Layers[0].has(kGenInitialAttenuation));
}

TEST_F(ExbImporter, AZoneTakesItsVoicesWindowsTuningLevelFilterAndLfos)
{
    Voice v{.Zones = {{.FineTune = 20.25f, .RootKey = 64, .Volume = -1.5f, .Pan = 5,
                       .Windows = {{}, {.Low = 10, .High = 120}}}},
            .Windows = {{.Low = 36, .LowFade = 4, .HighFade = 6, .High = 96}, {}},
            .ControllerWindows = {{17, {.Low = 0, .LowFade = 10, .High = 127}}, {99, {.Low = 5, .High = 6}}, {0, {}}},
            .StartPercent = 50,
            .CoarseTune = 2,
            .Transpose = 1,
            .FineTune = 10.5f,
            .KeyTrackingOff = 1,
            .Mode = 1,
            .Volume = -3,
            .Pan = 10,
            .Filter = std::array<float, 3>{1, normalised_cutoff(1000), 0.5f},
            .Lfos = {{0.5f, 8.176f}}};
    load({{.Name = "Lead", .Transpose = -12, .Volume = -6, .Voices = {v}}});

    ASSERT_EQ(set_.Regions.size(), 1u);
    const StagingRegion& r = region(0);
    // The key range comes from the voice's window, 36 to 96, and the velocity range from the
    // zone's own window, 10 to 120.
    EXPECT_EQ(r.value(kGenKeyRange), 96 * 256 + 36);
    EXPECT_EQ(r.value(kGenVelRange), 120 * 256 + 10);
    EXPECT_EQ(r.KeyFadeIn.From, 36);
    // LowFade 4 makes a fade in from 36 to 40, and HighFade 6 a fade out from 90 to 96.
    EXPECT_EQ(r.KeyFadeIn.To, 40);
    EXPECT_EQ(r.KeyFadeOut.From, 90);
    EXPECT_EQ(r.KeyFadeOut.To, 96);
    EXPECT_FALSE(r.VelocityFadeIn.counts());
    EXPECT_EQ(r.value(kGenOverridingRootKey), 64);
    EXPECT_EQ(r.value(kGenSampleId), 0);
    EXPECT_EQ(r.value(kGenSampleModes), 1);
    EXPECT_EQ(r.LoopStart, 10);
    EXPECT_EQ(r.LoopEnd, 90);
    // Voice coarse tune 2 plus transpose 1.
    EXPECT_EQ(r.value(kGenCoarseTune), 3);
    EXPECT_EQ(r.value(kGenFineTune), 30);  // 30.75 cut toward zero
    // KeyTrackingOff 1 gives a scale tuning of 0, and that value is stored even though it is 0.
    EXPECT_TRUE(r.has(kGenScaleTuning));
    EXPECT_EQ(r.value(kGenScaleTuning), 0);
    // Voice mode 1 becomes exclusive class 1.
    EXPECT_EQ(r.value(kGenExclusiveClass), 1);
    // Zone pan 5 plus voice pan 10, at 7.8125 per step.
    EXPECT_FLOAT_EQ(static_cast<float>(r.value(kGenPan)), 15 * 7.8125f);
    // Zone -1.5 dB plus voice -3 dB, at about -25.97 per dB.
    EXPECT_NEAR(r.value(kGenInitialAttenuation), -4.5 * -25.974025974, 1e-3);
    EXPECT_NEAR(r.value(kGenInitialFilterFc), timecents(1000) - 3638, 0.01);
    EXPECT_NEAR(r.value(kGenInitialFilterQ), 120, 1e-3);
    // The LFO delay of 0.5 s is -1200 timecents, and the rate of 8.176 Hz is 0 cents.
    EXPECT_NEAR(r.value(kGenDelayModLfo), -1200, 0.01);
    EXPECT_NEAR(r.value(kGenFreqModLfo), 0, 0.01);
    EXPECT_FALSE(r.has(kGenDelayVibLfo));
    EXPECT_NEAR(r.value(kGenFreqVibLfo), timecents(0.001 * 0.1223091976516634), 0.01);
    EXPECT_EQ(r.StartOffset, 50);
    EXPECT_EQ(r.StartOffsetCopy, 50);
    EXPECT_EQ(r.HasStartOffset, 1);

    // Of the three controller windows, the first, which has a fade, gives a fading condition, the
    // second gives a plain range of 5 to 6, and the code-0 window gives none.
    ASSERT_EQ(r.ConditionCount, 2);
    EXPECT_EQ(r.Conditions[0].Kind, 1);
    EXPECT_EQ(r.Conditions[0].FadeInStart, 0);
    EXPECT_EQ(r.Conditions[0].FadeInEnd, 10);
    EXPECT_EQ(r.Conditions[0].FadeOutStart, 127);
    EXPECT_EQ(r.Conditions[0].FadeOutEnd, 127);
    EXPECT_EQ(r.Conditions[1].Kind, 0);
    EXPECT_EQ(r.Conditions[1].Low, 5);
    EXPECT_EQ(r.Conditions[1].High, 6);

    const StagingLayer& layer = set_.Layers[0];
    EXPECT_EQ(layer.Amounts[kGenCoarseTune], -12);
    // The preset's -12 semitones and -6 dB go on the layer, not the region: -6 × -25.97 = 155.84.
    EXPECT_EQ(layer.Amounts[kGenInitialAttenuation], 156);  // 155.84 rounded
}

TEST_F(ExbImporter, EnvelopesBecomeTimecentsCappedAndReleaseVoicesGetTheirCondition)
{
    // The amplitude envelope starts at level 0, its first stage takes 1 s, and its first release
    // stage sits at the table's 150000 s end.
    test::exbw::Envelope amp{{0.18536f, 0, 0, 0, 0.96112f, 0}, {0, 100, 100, 50, 30, 0}};
    test::exbw::Envelope mod{{0, 0, 0.23309f, 0, 0, 0}, {100, 100, 40, 40, 0, 0}};
    load({{.Name = "Pluck", .Voices = {{.Zones = {{}}, .Mode = 9, .Envelopes = {amp, mod}}}}});
    const StagingRegion& r = region(0);

    EXPECT_FALSE(r.has(kGenAttackVolEnv));  // first level 0: no attack
    EXPECT_FALSE(r.has(kGenDelayVolEnv));
    // The release comes out capped at 163.6 s, however long its stages add up to.
    EXPECT_NEAR(r.value(kGenReleaseVolEnv), timecents(163.6), 0.01);
    // A sustain of 50 % in centibels: -200 × log10 0.5 ≈ 60.2.
    EXPECT_NEAR(r.value(kGenSustainVolEnv), -200 * std::log10(0.5), 0.01);
    EXPECT_NEAR(r.value(kGenDecayVolEnv), timecents(0.000001), 0.01);
    // Modulation: flat to 100, then a 2 s decay over 60 % to a sustain of 40 %.
    EXPECT_NEAR(r.value(kGenDecayModEnv), timecents(2 * 0.6), 0.01);
    EXPECT_NEAR(r.value(kGenSustainModEnv), 600, 0.01);

    // Voice mode 9 gives a release trigger condition on the range 64 to 127.
    ASSERT_EQ(r.ConditionCount, 1);
    EXPECT_EQ(r.Conditions[0].Kind, kCondReleaseTrigger);
    EXPECT_EQ(r.Conditions[0].Low, 64);
    EXPECT_EQ(r.Conditions[0].High, 127);
    EXPECT_EQ(r.Conditions[0].Reserved1, 1);
}

TEST_F(ExbImporter, CordsFromAssignableControllersAreFrozenAtTheirInitialValues)
{
    test::exbw::Envelope amp{{0, 0, 0, 0, 0.23309f, 0}, {100, 100, 100, 100, 50, 0}};  // release 2 s
    Voice v{.Zones = {{}},
            .Filter = std::array<float, 3>{1, normalised_cutoff(1000), 0},
            .Envelopes = {amp},
            .Cords = {{20, 56, 50}, {21, 56, 100}, {32, 75, -50}, {1, 75, 100}}};
    Preset p{.Name = "Swell", .Voices = {v}};
    // A = 64 (half way), B not set, C = 127 (counts as 128: all the way).
    p.Controllers = std::array<std::uint8_t, 16>{64, 255, 127};
    load({p});
    const StagingRegion& r = region(0);
    // Cord 20, from A at half with amount 50, adds 19000 × 0.5 × 0.5 = 4750 Hz to the 1000 Hz
    // cutoff. Cord 21 reads the unset B and adds nothing.
    EXPECT_NEAR(r.value(kGenInitialFilterFc), timecents(1000 + 19000 * 0.5 * 0.5) - 3638, 0.01);
    // Cord 32, from C at full with amount -50, lengthens the 2 s release by 98 × 0.5 = 49 s, to 51
    // s; cord 1 adds nothing to it.
    EXPECT_NEAR(r.value(kGenReleaseVolEnv), timecents(2 - (100 - 2) * 1 * -50 * 0.01), 0.01);
}

TEST_F(ExbImporter, ALinkingVoicePlaysTheOtherPresetsOwnVoicesThroughItsWindowsAndTuning)
{
    Voice link{.Zones = {{}},
               .Windows = {{.Low = 60, .High = 72}, {}},
               .CoarseTune = 12,
               .KeyTrackingOff = 1,
               .Linked = true,
               .LinkedPreset = 1,
               .Volume = -2,
               .Pan = 10};
    Voice broken{.Zones = {{}}, .Linked = true, .LinkedPreset = 9};
    Voice bass{.Zones = {{.RootKey = 40}}, .CoarseTune = 1, .Pan = -4};
    Voice nested{.Zones = {{}}, .Linked = true, .LinkedPreset = 0};
    // Preset 0 links preset 1 and a preset 9 that is not in the bank, and preset 1's second voice
    // links back to preset 0.
    load({{.Name = "Layered", .Voices = {link, broken}}, {.Name = "Bass", .Voices = {bass, nested}}});

    // Each link adds a layer after the own-voice layers: layers 2 and 3 for preset 0's links, and
    // layer 4 for preset 1's link.
    EXPECT_EQ(set_.Presets[1].LayerList, "0000 0002 0003 ");
    EXPECT_EQ(set_.Presets[2].LayerList, "0001 0004 ");
    ASSERT_EQ(set_.Layers.size(), 5u);
    EXPECT_EQ(set_.Layers[2].Name, "Linked Bass");
    EXPECT_EQ(set_.Layers[4].Name, "Linked Layered");
    EXPECT_EQ(set_.Layers[3].Name, "Linked preset #9");
    EXPECT_TRUE(set_.Layers[0].RegionList.empty());  // linking voices play only through their link
    EXPECT_TRUE(set_.Layers[3].RegionList.empty());
    const std::vector<long long> linked = regions_of(2);
    ASSERT_EQ(linked.size(), 1u);  // nested links are not followed
    const StagingRegion& r = region(static_cast<std::size_t>(linked[0]));
    EXPECT_EQ(r.value(kGenKeyRange), 72 * 256 + 60);
    // The root key comes from the linked zone. Coarse tune is 12 from the link plus 1 from the
    // bass voice, scale tuning 0 comes from the link's key tracking off, and pan is 10 - 4 = 6.
    EXPECT_EQ(r.value(kGenOverridingRootKey), 40);
    EXPECT_EQ(r.value(kGenCoarseTune), 13);
    EXPECT_EQ(r.value(kGenScaleTuning), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(r.value(kGenPan)), 6 * 7.8125f);
    EXPECT_NEAR(r.value(kGenInitialAttenuation), -2 * -25.974025974, 1e-3);
}

TEST_F(ExbImporter, AStereoSampleGivesTwoRegionsPannedApartAroundTheZonesPan)
{
    Voice v{.Zones = {{.SampleId = 2}, {.SampleId = 2, .Pan = -32}, {.SampleId = 7}}};
    load({{.Name = "Wide", .Voices = {v}}});
    ASSERT_EQ(set_.Regions.size(), 4u);  // the zone on a sample id nobody has plays nothing
    // Each stereo zone gives a left and a right region, 500 either side of its pan and clamped to
    // ±500. Pan -32 is -250, so the pair is -750, clamped to -500, and 250.
    const double pans[4] = {-500, 500, -500, 250};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(region(i).value(kGenPan), pans[i]);
        // Even regions take the first sample of each pair, odd ones the second.
        EXPECT_EQ(region(i).SampleIndex, i % 2 == 0 ? 1 : 2);
    }
    EXPECT_EQ(set_.Layers[0].RegionList, "00000000 00000001 00000002 00000003 ");
}

TEST_F(ExbImporter, AZoneWithoutItsVelocityWindowTakesTheWholeRangeAndEmptyWindowsPlayNothing)
{
    // The first zone has only a key window, so its velocity range is the full 0 to 127.
    Voice v{.Zones = {{.Windows = {{.Low = 30, .High = 40}}},
                      {.Windows = {{.Low = 50, .High = 60}, {}}},
                      {.Windows = {{.Low = 70, .High = 80}, {}}}},
            .Windows = {{.Low = 0, .High = 65}, {}}};
    load({{.Name = "Gaps", .Voices = {v}}});
    // The voice window of 0 to 65 overlaps the first two zones' key windows but not 70 to 80, so
    // the third zone gives no region.
    ASSERT_EQ(set_.Regions.size(), 2u);
    EXPECT_EQ(region(0).value(kGenKeyRange), 40 * 256 + 30);
    EXPECT_EQ(region(0).value(kGenVelRange), 127 * 256);
    EXPECT_EQ(region(1).value(kGenKeyRange), 60 * 256 + 50);
}

}  // namespace
}  // namespace tk
