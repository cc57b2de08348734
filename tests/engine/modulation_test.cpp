#include "engine/modulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"

namespace tk {
namespace {

double cents_of(float ratio) { return 1200.0 * std::log2(static_cast<double>(ratio)); }

// One voice of part 0 driven through the oscillator stages block by block,
// the way the voice chain runs them, recording what reaches the increments
// (vibrato) and the signal (tremolo) with unit input.
struct ModRig {
    EngineState engine;
    RenderScratch scratch;
    PartSlot& part = engine.Parts[0];
    Voice& voice = engine.voice(0);
    std::vector<float> increments;
    std::vector<float> levels;

    ModRig() { scratch.resize(engine.BlockSize); }

    // Stereo unless told: the tremolo then reaches both signals.
    void start(int channels = 2)
    {
        voice = Voice{};
        voice.State = kVoiceSounding;
        voice.Part = 0;
        voice.Channels = static_cast<short>(channels);
        setup_mod_oscillator(engine, part, voice);
    }

    void run(int frames, int block = 256)
    {
        while (frames > 0) {
            const int n = std::min(block, frames);
            std::fill_n(scratch.IncrementBuffer.data(), n, 1.0f);
            std::fill_n(scratch.SignalLeft.data(), n, 1.0f);
            std::fill_n(scratch.SignalRight.data(), n, 1.0f);
            render_modulation(voice, scratch, n);
            render_vibrato(voice, scratch, n);
            render_tremolo(voice, scratch, n);
            finish_modulation(voice, n);
            for (int k = 0; k < n; ++k) {
                ASSERT_EQ(scratch.SignalLeft[static_cast<std::size_t>(k)],
                          scratch.SignalRight[static_cast<std::size_t>(k)]);
            }
            increments.insert(increments.end(), scratch.IncrementBuffer.data(), scratch.IncrementBuffer.data() + n);
            levels.insert(levels.end(), scratch.SignalLeft.data(), scratch.SignalLeft.data() + n);
            voice.Time += n;
            frames -= n;
        }
    }

    double cents(int frame) const { return cents_of(increments[static_cast<std::size_t>(frame)]); }
};

// Frames where a recording has a local maximum (or minimum).
std::vector<int> turning_points(const std::vector<float>& x, bool maxima, int from = 1)
{
    std::vector<int> found;
    for (std::size_t k = static_cast<std::size_t>(std::max(from, 1)); k + 1 < x.size(); ++k) {
        bool peak = maxima ? (x[k] > x[k - 1] && x[k] >= x[k + 1]) : (x[k] < x[k - 1] && x[k] <= x[k + 1]);
        if (peak) found.push_back(static_cast<int>(k));
    }
    return found;
}

TEST(EngineTables, LookupsRoundToTheNearestEntryAndClamp)
{
    EXPECT_FLOAT_EQ(pitch_lookup(1.0f, 1.0f), 2.0f);
    EXPECT_FLOAT_EQ(pitch_lookup(-1.0f, 0.5f), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(pitch_lookup(0.0f, 1.0f), 1.0f);
    // 0.49 and 0.51 of an entry land on 0 and 1.
    EXPECT_EQ(pitch_index(0.49f / 50000.0f, 1.0f), 0);
    EXPECT_EQ(pitch_index(0.51f / 50000.0f, 1.0f), 1);
    EXPECT_EQ(pitch_index(-0.51f / 50000.0f, 1.0f), -1);
    // Far outside the range: clamped to 2 octaves plus 256 entries.
    EXPECT_EQ(pitch_index(1.0e6f, 1.0f), 100256);
    EXPECT_EQ(pitch_index(-1.0e6f, 1.0f), -100256);
    EXPECT_EQ(sine_index(7.0f), 50256);
    EXPECT_EQ(sine_index(-7.0f), -50256);
    EXPECT_FLOAT_EQ(sine_lookup(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(sine_lookup(-1.0f), -1.0f);
    EXPECT_NEAR(static_cast<double>(sine_lookup(0.5f)), std::sqrt(0.5), 1e-6);
    EXPECT_NEAR(static_cast<double>(sine_lookup(1.0f / 3.0f)), 0.5, 1e-4);
}

TEST(ModOscillator, PeriodFollowsTheRate)
{
    struct Case {
        float sampleRate;
        float hz;
        int quarter;
        int block;
    };
    const Case cases[] = {
        {44100.0f, 5.0f, 2204, 256},  // P = 8820 frames; the quarter is kept on a multiple of 4
        {44100.0f, 0.0f, 2204, 100},  // no rate: 5 Hz
        {48000.0f, 2.0f, 6000, 256},  {44100.0f, 7.0f, 1572, 64},
        {96000.0f, 13.0f, 1844, 256}, {44100.0f, 3000.0f, 4, 64},  // never below 4 frames
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz at " << c.sampleRate);
        ModRig rig;
        rig.engine.SampleRate = c.sampleRate;
        rig.part.ModFreq = c.hz;
        rig.part.ModPitch = 1200.0f;  // a steep triangle: every frame lands on its own table entry
        rig.part.ModWheel = 127;
        rig.start();
        ASSERT_EQ(rig.voice.Mod.LfoQuarter, c.quarter);
        rig.run(c.quarter * 16 + 8, c.block);

        const std::vector<int> peaks = turning_points(rig.increments, true);
        const std::vector<int> troughs = turning_points(rig.increments, false);
        ASSERT_GE(peaks.size(), 3u);
        ASSERT_GE(troughs.size(), 3u);
        EXPECT_EQ(peaks[0], c.quarter);
        EXPECT_EQ(troughs[0], 3 * c.quarter);
        for (std::size_t i = 1; i < peaks.size(); ++i) EXPECT_EQ(peaks[i] - peaks[i - 1], 4 * c.quarter);
        for (std::size_t i = 1; i < troughs.size(); ++i) EXPECT_EQ(troughs[i] - troughs[i - 1], 4 * c.quarter);
        EXPECT_NEAR(rig.cents(peaks[1]), 1200.0, 0.05);
        EXPECT_NEAR(rig.cents(troughs[1]), -1200.0, 0.05);
    }
}

TEST(ModOscillator, VibratoDepthIsModPitchCentsTimesTheWheel)
{
    struct Case {
        float modPitch;
        int wheel;
        int modOff;
    };
    const Case cases[] = {{100.0f, 127, 0}, {50.0f, 127, 0}, {200.0f, 64, 0}, {35.0f, 0, 2}, {1200.0f, 127, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modPitch << " cents, wheel " << c.wheel << ", ModOff " << c.modOff);
        ModRig rig;
        rig.part.ModPitch = c.modPitch;
        rig.part.ModWheel = c.wheel;
        rig.part.ModOff = c.modOff;
        rig.start();
        rig.run(8816 * 2);
        const double depth = c.modOff == 2 ? 1.0 : c.wheel / 127.0;
        const double expected = static_cast<double>(c.modPitch) * depth;
        const auto [lo, hi] = std::minmax_element(rig.increments.begin(), rig.increments.end());
        EXPECT_NEAR(cents_of(*hi), expected, 0.05 + expected * 1e-4);
        EXPECT_NEAR(cents_of(*lo), -expected, 0.05 + expected * 1e-4);
        // The pitch follows the triangle itself: halfway up the first quarter
        // is half the depth.
        EXPECT_NEAR(rig.cents(1102), expected / 2, 0.05 + expected * 1e-4);
        EXPECT_FLOAT_EQ(rig.increments[0], 1.0f);
    }
}

TEST(ModOscillator, TremoloIsASineOfModVolOverSixtyOctaves)
{
    for (int modVol : {60, 30, 120}) {
        SCOPED_TRACE(modVol);
        ModRig rig;
        rig.part.ModVol = modVol;
        rig.part.ModWheel = 127;
        rig.start();
        rig.run(8816 * 2);
        const double octaves = modVol / 60.0;
        const auto [lo, hi] = std::minmax_element(rig.levels.begin(), rig.levels.end());
        EXPECT_NEAR(std::log2(static_cast<double>(*hi)), octaves, 1e-4);
        EXPECT_NEAR(std::log2(static_cast<double>(*lo)), -octaves, 1e-4);
        // Halfway up the triangle the tremolo has reached sin(45 degrees) of
        // its depth, while the vibrato (same triangle) is at exactly half.
        EXPECT_NEAR(std::log2(static_cast<double>(rig.levels[1102])), octaves * std::sqrt(0.5), 1e-4);
        EXPECT_NEAR(rig.cents(1102), 50.0, 0.05);
    }
}

TEST(ModOscillator, ModVolChangeStartsTheTremoloOnASoundingVoice)
{
    ModRig rig;
    rig.part.ModPitch = 0;
    rig.part.ModVol = 0;
    rig.part.ModWheel = 127;
    rig.start();
    rig.run(1024);
    EXPECT_FALSE(rig.voice.Mod.LfoOn);
    EXPECT_TRUE(std::all_of(rig.levels.begin(), rig.levels.end(), [](float x) { return x == 1.0f; }));

    rig.part.ModVol = 60;
    update_mod_volume(rig.engine, 0);
    rig.run(8816);
    EXPECT_FLOAT_EQ(rig.levels[1024], 1.0f);  // starts at phase 0
    EXPECT_NEAR(std::log2(static_cast<double>(rig.levels[1024 + 2204])), 1.0, 1e-4);
    EXPECT_NEAR(std::log2(static_cast<double>(rig.levels[1024 + 3 * 2204])), -1.0, 1e-4);

    rig.part.ModVol = 0;
    update_mod_volume(rig.engine, 0);
    EXPECT_FALSE(rig.voice.Mod.LfoOn);
}

TEST(ModOscillator, RateChangeRetimesTheSegmentAndTakesOverAtTheReversal)
{
    // 5 Hz: quarter 2204. 10 Hz: quarter 1100.
    struct Case {
        int changeAt;
        int nextTurn;  // frame of the re-timed reversal
        bool peakFirst;
    };
    const Case cases[] = {
        {1000, 1600, true},   // rising, phase 1000/2204: 1100 x 0.546 -> 600 frames to the peak
        {4000, 5300, false},  // falling, phase 0.185: 1100 x 1.185 -> 1300 frames to the trough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeAt);
        ModRig rig;
        rig.part.ModWheel = 127;
        rig.start();
        rig.run(c.changeAt, 100);
        rig.part.ModFreq = 10.0f;
        update_mod_rate(rig.engine, 0);
        rig.run(12000, 100);

        std::vector<int> first = turning_points(rig.increments, c.peakFirst, c.changeAt);
        std::vector<int> second = turning_points(rig.increments, !c.peakFirst, c.changeAt);
        ASSERT_GE(first.size(), 2u);
        ASSERT_GE(second.size(), 1u);
        EXPECT_EQ(first[0], c.nextTurn);
        EXPECT_EQ(second[0], c.nextTurn + 2 * 1100);
        EXPECT_EQ(first[1], c.nextTurn + 4 * 1100);
        // The re-timed segment still reaches the full depth.
        const double sign = c.peakFirst ? 1.0 : -1.0;
        EXPECT_NEAR(rig.cents(first[0]), 100.0 * sign, 0.05);
        EXPECT_NEAR(rig.cents(second[0]), -100.0 * sign, 0.05);
        EXPECT_EQ(rig.voice.Mod.LfoQuarter, 1100);
    }
}

TEST(ModOscillator, RateChangeStartsAStoppedOscillatorAtPhaseZero)
{
    // ModOff 1 keeps the oscillator off, but a rate knob starts it anyway.
    ModRig rig;
    rig.part.ModOff = 1;
    rig.part.ModWheel = 127;
    rig.start();
    rig.run(1000, 100);
    ASSERT_FALSE(rig.voice.Mod.LfoOn);
    rig.part.ModFreq = 10.0f;
    update_mod_rate(rig.engine, 0);
    rig.run(12000, 100);

    EXPECT_FLOAT_EQ(rig.increments[1000], 1.0f);
    std::vector<int> peaks = turning_points(rig.increments, true, 1000);
    std::vector<int> troughs = turning_points(rig.increments, false, 1000);
    ASSERT_GE(peaks.size(), 2u);
    ASSERT_GE(troughs.size(), 1u);
    // The first quarter still runs at the old rate and peaks at full depth.
    EXPECT_EQ(peaks[0], 1000 + 2204);
    EXPECT_NEAR(rig.cents(peaks[0]), 100.0, 0.05);
    EXPECT_EQ(troughs[0], peaks[0] + 2200);
    EXPECT_EQ(peaks[1], peaks[0] + 4400);
    EXPECT_NEAR(rig.cents(troughs[0]), -100.0, 0.05);
}

TEST(ModOscillator, WheelAtRestKeepsTheOscillatorOffUntilItMoves)
{
    ModRig rig;
    rig.part.ModOff = 0;
    rig.part.ModWheel = 0;
    rig.start();
    // A voice of another part must not be touched by this part's wheel.
    Voice& other = rig.engine.voice(5);
    other.State = kVoiceSounding;
    other.Part = 1;
    setup_mod_oscillator(rig.engine, rig.engine.Parts[1], other);

    rig.run(4000);
    EXPECT_FALSE(rig.voice.Mod.LfoOn);
    EXPECT_TRUE(std::all_of(rig.increments.begin(), rig.increments.end(), [](float x) { return x == 1.0f; }));

    rig.part.ModWheel = 127;
    update_mod_depth(rig.engine, 0);
    EXPECT_TRUE(rig.voice.Mod.LfoOn);
    EXPECT_FALSE(other.Mod.LfoOn);
    rig.run(8816);
    EXPECT_FLOAT_EQ(rig.increments[4000], 1.0f);  // phase 0 at the wheel move
    EXPECT_GT(rig.increments[4004], 1.0f);        // rising from there
    EXPECT_NEAR(rig.cents(4000 + 2204), 100.0, 0.05);
    EXPECT_NEAR(rig.cents(4000 + 3 * 2204), -100.0, 0.05);
}

TEST(ModOscillator, WheelRampsTheDepthAndStopsTheOscillatorAtZero)
{
    ModRig rig;
    rig.part.ModWheel = 127;
    rig.start();
    rig.run(2048);
    const int ramp = rig.engine.BlockSize / 2;  // 1024 frames

    // Half way: the depth glides from 1 to 64/127 instead of jumping.
    rig.part.ModWheel = 64;
    update_mod_depth(rig.engine, 0);
    rig.run(8816 * 2);
    EXPECT_FALSE(rig.voice.Mod.ModDepthRamping);
    EXPECT_NEAR(static_cast<double>(rig.voice.Mod.ModDepth), 64.0 / 127.0, 1e-6);
    // Half-way through the ramp (frame 2560, triangle falling from its peak
    // at 2204) the depth is half-way between 1 and 64/127.
    EXPECT_NEAR(rig.cents(2560), 100.0 * (1.0 - (2560.0 - 2204.0) / 2204.0) * (1.0 - 0.5 * (1.0 - 64.0 / 127.0)), 0.05);
    double highest = 0;
    for (std::size_t k = 2048 + static_cast<std::size_t>(ramp); k < rig.increments.size(); ++k)
        highest = std::max(highest, std::fabs(cents_of(rig.increments[k])));
    EXPECT_NEAR(highest, 100.0 * 64.0 / 127.0, 0.05);

    // To zero: the oscillator stops once the ramp has run out.
    const int at = static_cast<int>(rig.increments.size());
    rig.part.ModWheel = 0;
    update_mod_depth(rig.engine, 0);
    rig.run(4096);
    EXPECT_FALSE(rig.voice.Mod.LfoOn);
    EXPECT_NE(rig.increments[static_cast<std::size_t>(at) + 4], 1.0f);
    for (std::size_t k = static_cast<std::size_t>(at + ramp); k < rig.increments.size(); ++k)
        ASSERT_EQ(rig.increments[k], 1.0f) << k;
}

TEST(ModOscillator, ModOffDecidesWhetherTheOscillatorStarts)
{
    struct Case {
        int modOff;
        int wheel;
        float modPitch;
        int modVol;
        bool lfoOn;
        float depth;
    };
    const Case cases[] = {
        {0, 0, 100.0f, 0, false, 0.0f},  // the wheel will start it
        {0, 64, 100.0f, 0, true, 64.0f / 127.0f},
        {1, 127, 100.0f, 0, false, 1.0f},  // modulation off
        {2, 0, 100.0f, 0, true, 1.0f},     // always at full depth
        {0, 127, 0.0f, 0, false, 1.0f},    // nothing to modulate
        {0, 127, 0.0f, 30, true, 1.0f},    // tremolo alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ModOff " << c.modOff << " wheel " << c.wheel << " pitch " << c.modPitch
                                        << " vol " << c.modVol);
        ModRig rig;
        rig.part.ModOff = c.modOff;
        rig.part.ModWheel = c.wheel;
        rig.part.ModPitch = c.modPitch;
        rig.part.ModVol = c.modVol;
        rig.start();
        EXPECT_EQ(rig.voice.Mod.LfoOn != 0, c.lfoOn);
        EXPECT_FLOAT_EQ(rig.voice.Mod.ModDepth, c.depth);
    }

    // With ModOff set the wheel is ignored.
    ModRig rig;
    rig.part.ModOff = 1;
    rig.start();
    rig.part.ModWheel = 127;
    update_mod_depth(rig.engine, 0);
    EXPECT_FALSE(rig.voice.Mod.LfoOn);
}

TEST(ModOscillator, DelayHoldsThePitchAndTheFadeInRampsTheDepth)
{
    ModRig rig;
    rig.part.ModWheel = 127;
    rig.part.ModDelay = 0.1f;
    rig.part.Flags.ModDelay = 1;
    rig.part.ModAttack = 0.1f;
    rig.part.Flags.ModAttack = 1;
    rig.start();
    ASSERT_EQ(rig.voice.Mod.LfoStart, 4410);
    rig.run(4410 + 8816 * 2);

    for (int k = 0; k <= 4410; ++k) ASSERT_EQ(rig.increments[static_cast<std::size_t>(k)], 1.0f) << k;
    // The fade (0.1 s = 4408 frames from 4410) scales the triangle: a quarter
    // of the way in, the triangle is half-way up; the first reversal falls on
    // the multiple of 4 at or before 4410 + 2204, the fade about half-way.
    EXPECT_NEAR(rig.cents(4410 + 1102), 100.0 * 0.5 * 0.25, 0.05);
    EXPECT_NEAR(rig.cents(6612), 100.0 * (6612.0 - 4410.0) / 2204.0 * (1.0 - (8818.0 - 6612.0) / 4408.0), 0.05);
    // After the fade, full depth; the swing keeps the level the shortened
    // first quarter reached.
    const double reached = (6612.0 - 4410.0) / 2204.0;
    EXPECT_NEAR(rig.cents(6612 + 2 * 2204), 100.0 * (reached - 2), 0.05);
    EXPECT_NEAR(rig.cents(6612 + 4 * 2204), 100.0 * reached, 0.05);
    EXPECT_FALSE(rig.voice.Mod.ModFadeOn);
}

TEST(ModOscillator, GroupedLookupsMatchTheFrameByFrameForm)
{
    // The stages work four frames at a time. Reference: every frame looked up
    // on its own through pitch_lookup and sine_lookup, with the depth factor
    // (wheel ramp x fade) from the voice fields at the block start. Blocks
    // that are not multiples of 4 exercise the short last group; frames past
    // the block must stay untouched. Without a fade the result must be
    // identical. The fade level of a frame (1 short of the fade's end by
    // ModFadeStep per frame) may round differently from the stage's own
    // block-based sum, which can move a lookup by one table entry (two for
    // the tremolo, whose sine entry feeds its pitch lookup). A mono voice
    // leaves the right signal alone.
    struct Case {
        int block;
        bool fade;
        bool wheelMove;
        int channels = 2;
    };
    const Case cases[] = {{2048, false, false}, {7, false, true}, {100, false, true},   {13, true, true},
                          {256, true, false},   {1, false, true}, {100, false, true, 1}};
    const double entry = 1.0 / kPitchTableUnit;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.block << (c.fade ? ", fade" : "")
                                        << (c.wheelMove ? ", wheel move" : "") << ", " << c.channels << " channels");
        ModRig rig;
        rig.part.ModPitch = 1200.0f;  // steep: neighbouring frames are many entries apart
        rig.part.ModVol = 90;
        rig.part.ModWheel = 100;
        rig.part.ModFreq = 7.0f;
        if (c.fade) {
            rig.part.ModDelay = 0.01f;
            rig.part.Flags.ModDelay = 1;
            rig.part.ModAttack = 0.05f;
            rig.part.Flags.ModAttack = 1;
        }
        rig.start(c.channels);
        const int total = 6000;
        bool moved = false;
        int shapedFrames = 0;
        for (int done = 0; done < total;) {
            if (c.wheelMove && !moved && done >= 1500) {
                rig.part.ModWheel = 20;
                update_mod_depth(rig.engine, 0);
                moved = true;
            }
            const int n = std::min(c.block, total - done);
            const auto end = static_cast<std::size_t>(n) + 4;
            for (std::size_t k = 0; k < end; ++k) {
                rig.scratch.IncrementBuffer[k] = 0.75f + 0.001f * static_cast<float>(k % 17);
                rig.scratch.SignalLeft[k] = -0.5f + 0.01f * static_cast<float>(k % 11);
                rig.scratch.SignalRight[k] = 0.25f;
            }
            const std::vector<float> inc(rig.scratch.IncrementBuffer.data(), rig.scratch.IncrementBuffer.data() + end);
            const std::vector<float> left(rig.scratch.SignalLeft.data(), rig.scratch.SignalLeft.data() + end);

            Voice& v = rig.voice;
            render_modulation(v, rig.scratch, n);
            const ModulationState m = v.Mod;
            const bool runs = m.LfoOn && m.LfoStart < v.Time + n;
            render_vibrato(v, rig.scratch, n);
            render_tremolo(v, rig.scratch, n);

            for (int k = 0; k < n; ++k) {
                const auto i = static_cast<std::size_t>(k);
                float vibrato = 1.0f, tremolo = 1.0f;
                if (runs) {
                    const float kf = static_cast<float>(k);
                    float factor = 1.0f;
                    if (m.ModDepthRamping)
                        factor = k < m.ModDepthEnd - v.Time ? m.ModDepth + kf * m.ModDepthStep : m.ModDepthTarget;
                    if (m.ModFadeOn) {
                        const float ahead = static_cast<float>(m.ModFadeEnd - (v.Time + k));
                        factor *= std::clamp(1.0f - ahead * m.ModFadeStep, 0.0f, 1.0f);
                    }
                    const float wheel = m.ModDepthRamping ? 1.0f : m.ModDepth;
                    const float wave = rig.scratch.ModulationWork[i];
                    vibrato = pitch_lookup(wave * factor, wheel * m.VibratoDepth);
                    tremolo = pitch_lookup(sine_lookup(wave) * factor, wheel * m.TremoloDepth);
                    shapedFrames += factor != 1.0f;
                }
                const float gotVibrato = rig.scratch.IncrementBuffer[i];
                const float gotLeft = rig.scratch.SignalLeft[i];
                const float gotRight = rig.scratch.SignalRight[i];
                if (!c.fade) {
                    ASSERT_EQ(gotVibrato, inc[i] * vibrato) << "frame " << v.Time + k;
                    ASSERT_EQ(gotLeft, left[i] * tremolo) << "frame " << v.Time + k;
                    ASSERT_EQ(gotRight, c.channels == 2 ? 0.25f * tremolo : 0.25f) << "frame " << v.Time + k;
                } else {
                    ASSERT_NEAR(std::log2(static_cast<double>(gotVibrato / inc[i])),
                                std::log2(static_cast<double>(vibrato)), 1.01 * entry)
                        << "frame " << v.Time + k;
                    ASSERT_NEAR(std::log2(static_cast<double>(gotRight / 0.25f)),
                                std::log2(static_cast<double>(tremolo)), 2.01 * entry)
                        << "frame " << v.Time + k;
                }
            }
            for (std::size_t i = static_cast<std::size_t>(n); i < end; ++i) {
                ASSERT_EQ(rig.scratch.IncrementBuffer[i], inc[i]) << "past the block";
                ASSERT_EQ(rig.scratch.SignalLeft[i], left[i]) << "past the block";
                ASSERT_EQ(rig.scratch.SignalRight[i], 0.25f) << "past the block";
            }
            finish_modulation(v, n);
            v.Time += n;
            done += n;
        }
        // The ramp or fade really shaped part of the run.
        if (c.fade || c.wheelMove) {
            EXPECT_GT(shapedFrames, 500);
        }
    }
}

}  // namespace
}  // namespace tk
