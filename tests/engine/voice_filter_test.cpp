#include "engine/voice_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"

namespace tk {
namespace {

using std::numbers::pi;

// One voice of part 0 playing `zone`, filtered block by block.
struct FilterRig {
    EngineState engine;
    RenderScratch scratch;
    PartSlot& part = engine.Parts[0];
    Zone zone;
    Voice& voice = engine.voice(0);

    FilterRig() { scratch.resize(engine.BlockSize); }

    void start(int channels = 1, int velocity = 100)
    {
        voice = Voice{};
        voice.State = kVoiceSounding;
        voice.Part = 0;
        voice.Channels = static_cast<short>(channels);
        voice.Velocity = velocity;
        voice.ZoneRef = &zone;
        setup_filter(engine, part, zone, voice);
    }

    // Filters `left` (and `right` for stereo voices) in place in blocks of
    // `block` frames; a mono voice leaves `right` as it was.
    void process(std::vector<float>& left, std::vector<float>& right, int block = 256)
    {
        right.resize(left.size());
        for (std::size_t at = 0; at < left.size();) {
            const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at));
            std::copy_n(left.data() + at, n, scratch.SignalLeft.data());
            std::copy_n(right.data() + at, n, scratch.SignalRight.data());
            render_filter(voice, scratch, n);
            std::copy_n(scratch.SignalLeft.data(), n, left.data() + at);
            std::copy_n(scratch.SignalRight.data(), n, right.data() + at);
            voice.Time += n;
            at += static_cast<std::size_t>(n);
        }
    }

    float cutoff_index_of(float hz) const { return cutoff_index(engine, hz); }
};

std::vector<float> sine(double hz, double sampleRate, int frames, double amplitude = 0.5)
{
    std::vector<float> x(static_cast<std::size_t>(frames));
    for (int k = 0; k < frames; ++k)
        x[static_cast<std::size_t>(k)] = static_cast<float>(amplitude * std::sin(2 * pi * hz * k / sampleRate));
    return x;
}

// Amplitude of the `hz` component of y[from, to), by correlation.
double amplitude_at(const std::vector<float>& y, double hz, double sampleRate, int from, int to)
{
    double s = 0, c = 0;
    for (int k = from; k < to; ++k) {
        double w = 2 * pi * hz * k / sampleRate;
        s += static_cast<double>(y[static_cast<std::size_t>(k)]) * std::sin(w);
        c += static_cast<double>(y[static_cast<std::size_t>(k)]) * std::cos(w);
    }
    return 2 * std::hypot(s, c) / (to - from);
}

// The design the table samples: a resonant two-pole analog low-pass
// 1 / (s^2 + o s + 1) taken through the bilinear transform, with the cutoff
// of table row `row` and the damping of column `column`.
double design_gain(double sampleRate, int row, int column, double hz)
{
    double cutoff = (row / 5000.0) * (row / 5000.0) * sampleRate / 2;
    double o = std::clamp((1 - std::pow(column / 100.0, 0.4)) * 1.4142135, 0.1, 1.4);
    double w = std::tan(pi * hz / sampleRate) / std::tan(pi * cutoff / sampleRate);
    return 1 / std::hypot(1 - w * w, o * w);
}

double db(double gain) { return 20 * std::log10(gain); }

int row_of(float index) { return static_cast<int>(index); }

TEST(VoiceFilter, IndexMapping)
{
    EngineState engine;
    EXPECT_EQ(static_cast<int>(cutoff_index(engine, 50.0f)), 238);
    EXPECT_EQ(static_cast<int>(cutoff_index(engine, 21000.0f)), 4879);
    EXPECT_NEAR(static_cast<double>(cutoff_index(engine, 11025.0f)), 5000 * std::sqrt(0.5), 1e-2);
    EXPECT_FLOAT_EQ(resonance_index(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(resonance_index(10.0f), 50.0f);
    EXPECT_FLOAT_EQ(resonance_index(20.0f), 100.0f);
    EXPECT_FLOAT_EQ(resonance_index(35.0f), 100.0f);
    EXPECT_FLOAT_EQ(resonance_index(-6.0f), 0.0f);
}

TEST(VoiceFilter, TableDampingRunsFromOnePointFourToOneTenth)
{
    // The damping each coefficient set was built with, read back from the
    // coefficients: b1 = 2 a0 (1 - f^2) gives f, then o = (1 - b2) / (2 a0 f).
    struct Case {
        int column;
        double damping;
    };
    const Case cases[] = {
        {static_cast<int>(resonance_index(0.0f)), 1.4},
        {static_cast<int>(resonance_index(10.0f)), (1 - std::pow(0.5, 0.4)) * 1.4142135},
        {static_cast<int>(resonance_index(20.0f)), 0.1},
        {static_cast<int>(resonance_index(40.0f)), 0.1},
        {101, 0.1},
        {102, 0.1},
    };
    const EngineTables& tables = engine_tables();
    for (int row : {238, 1064, 3000, 4879}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "row " << row << " column " << c.column);
            const FilterCoefficients& k = tables.filter(row, c.column);
            double a0 = static_cast<double>(k.A0);
            double f = std::sqrt(1 - static_cast<double>(k.B1) / (2 * a0));
            double o = (1 - static_cast<double>(k.B2)) / (2 * a0 * f);
            EXPECT_NEAR(o, c.damping, 2e-3 * c.damping);
            EXPECT_FLOAT_EQ(k.A1, 2 * k.A0);
        }
    }
    // Rows outside 238..4879 repeat the edge rows, and columns past 100 the last one.
    auto same = [&](int rowA, int columnA, int rowB, int columnB) {
        const FilterCoefficients a = tables.filter(rowA, columnA);
        const FilterCoefficients b = tables.filter(rowB, columnB);
        return std::memcmp(&a, &b, sizeof a) == 0;
    };
    EXPECT_TRUE(same(0, 50, 238, 50));
    EXPECT_TRUE(same(-7, 50, 238, 50));
    EXPECT_TRUE(same(4999, 7, 4879, 7));
    EXPECT_TRUE(same(9000, 7, 4879, 7));
    EXPECT_TRUE(same(3000, 102, 3000, 100));
    EXPECT_TRUE(same(3000, -1, 3000, 0));
    EXPECT_FALSE(same(239, 50, 238, 50));
    EXPECT_FALSE(same(3000, 50, 3000, 100));
}

TEST(VoiceFilter, MagnitudeResponseOnSines)
{
    struct Case {
        float cutoff;
        float resonanceDb;
        double probeHz;  // 0: the cutoff of the row in use
    };
    const Case cases[] = {
        {1000.0f, 0.0f, 0},      {1000.0f, 0.0f, 250}, {1000.0f, 0.0f, 2000}, {1000.0f, 0.0f, 4000},
        {1000.0f, 5.0f, 0},      {1000.0f, 10.0f, 0},  {1000.0f, 20.0f, 0},   {1000.0f, 30.0f, 0},
        {1000.0f, 20.0f, 1500},  {200.0f, 12.0f, 0},   {200.0f, 12.0f, 800},  {5000.0f, 6.0f, 10000},
        {12000.0f, 0.0f, 18000}, {50.0f, 3.0f, 0},
    };
    const double rate = 44100;
    double atCutoff[4] = {};  // 1000 Hz at 0, 5, 10, 20 dB
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cutoff << " Hz, " << c.resonanceDb << " dB, probe " << c.probeHz);
        FilterRig rig;
        rig.zone.Cutoff = c.cutoff;
        rig.zone.Resonance = c.resonanceDb;
        rig.start();
        ASSERT_TRUE(rig.voice.Filter.FilterOn);
        const int row = row_of(rig.voice.Filter.CutoffIndex);
        const int column = static_cast<int>(rig.voice.Filter.ResonanceIndex);
        const double probe = c.probeHz > 0 ? c.probeHz : (row / 5000.0) * (row / 5000.0) * rate / 2;

        std::vector<float> left = sine(probe, rate, 44100), right;
        rig.process(left, right);
        const double gain = amplitude_at(left, probe, rate, 22050, 44100) / 0.5;
        EXPECT_NEAR(db(gain), db(design_gain(rate, row, column, probe)), 0.1);

        if (c.probeHz == 0 && c.cutoff == 1000.0f) {
            // At its cutoff the filter has gain 1 / damping.
            const double damping = std::clamp((1 - std::pow(column / 100.0, 0.4)) * 1.4142135, 0.1, 1.4);
            EXPECT_NEAR(gain, 1 / damping, 0.01 / damping);
            int slot = c.resonanceDb == 0 ? 0 : c.resonanceDb == 5 ? 1 : c.resonanceDb == 10 ? 2 : 3;
            if (c.resonanceDb <= 20) atCutoff[slot] = gain;
            if (c.resonanceDb >= 20) {
                EXPECT_NEAR(db(gain), 20.0, 0.1);
            }
        }
        if (c.probeHz >= 4 * static_cast<double>(c.cutoff)) {
            EXPECT_LT(db(gain), -22.0);
        }
        if (c.probeHz > 0 && c.probeHz <= static_cast<double>(c.cutoff) / 4) {
            EXPECT_NEAR(db(gain), 0.0, 0.5);
        }
    }
    // The resonance peak grows with the resonance.
    EXPECT_NEAR(db(atCutoff[0]), -2.92, 0.05);
    EXPECT_LT(atCutoff[0], atCutoff[1]);
    EXPECT_LT(atCutoff[1], atCutoff[2]);
    EXPECT_LT(atCutoff[2], atCutoff[3]);
}

TEST(VoiceFilter, ZoneAtTwentyKilohertzWithResonanceIsUnfiltered)
{
    FilterRig rig;
    rig.zone.Cutoff = 20000.0f;
    rig.zone.Resonance = 12.0f;
    rig.start(2);
    EXPECT_FALSE(rig.voice.Filter.FilterOn);
    EXPECT_FALSE(rig.voice.Filter.ZoneFilterOn);
    EXPECT_TRUE(rig.voice.Filter.ZoneResonanceOn);

    std::vector<float> left = sine(15000, 44100, 1024), right = sine(300, 44100, 1024);
    const std::vector<float> inLeft = left, inRight = right;
    rig.process(left, right);
    EXPECT_EQ(left, inLeft);
    EXPECT_EQ(right, inRight);

    // A part without filter stays unfiltered whatever the zone asks for.
    FilterRig off;
    off.zone.Cutoff = 500.0f;
    off.part.NoFilter = 1;
    off.start();
    EXPECT_FALSE(off.voice.Filter.FilterOn);
}

TEST(VoiceFilter, SoundControllersShapeTheStartCutoffAndResonance)
{
    struct Case {
        float zoneHz, zoneDb;
        int cc74, cc71;  // -1: not received
        float hz, resonanceIndex;
        bool on;
    };
    const float upper = 1000.0f + (63.0f / 64.0f) * (63.0f / 64.0f) * 19000.0f;
    const Case cases[] = {
        {1000, 0, 0, -1, 50, 0, true},
        {1000, 0, 127, -1, upper, 0, true},
        {1000, 0, 64, -1, 1000, 0, true},
        {1000, 0, 32, -1, 0.25f * 950 + 50, 0, true},
        {20000, 0, 0, -1, 50, 0, true},        // darkening switches the filter on
        {20000, 0, 127, -1, 20000, 0, false},  // brightening does not
        {1000, 10, -1, 0, 1000, 0, true},
        {1000, 10, -1, 32, 1000, 25, true},
        {1000, 10, -1, 127, 1000, 5 * (10 + 10 * 63.0f / 64.0f), true},
        {20000, 10, -1, 127, 20000, 0, false},  // resonance alone is no filter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoneHz << " Hz " << c.zoneDb << " dB cc74 " << c.cc74 << " cc71 "
                                        << c.cc71);
        FilterRig rig;
        rig.zone.Cutoff = c.zoneHz;
        rig.zone.Resonance = c.zoneDb;
        if (c.cc74 >= 0) rig.part.SoundController[kSoundCutoff] = {c.cc74, 1};
        if (c.cc71 >= 0) rig.part.SoundController[kSoundResonance] = {c.cc71, 1};
        rig.start();
        EXPECT_EQ(rig.voice.Filter.FilterOn != 0, c.on);
        EXPECT_NEAR(static_cast<double>(rig.voice.Filter.FilterCutoffHz), static_cast<double>(c.hz), 0.01);
        if (c.on) {
            EXPECT_NEAR(static_cast<double>(rig.voice.Filter.CutoffIndex),
                        5000 * std::sqrt(2 * static_cast<double>(c.hz) / 44100), 0.01);
            EXPECT_NEAR(static_cast<double>(rig.voice.Filter.ResonanceIndex), static_cast<double>(c.resonanceIndex),
                        1e-3);
        }
    }
}

TEST(VoiceFilter, VelocityLowersTheCutoff)
{
    struct Case {
        float zoneHz;
        float amount;      // FilterVel
        float startsFrom;  // FilterVelStart, < 0: not set
        int velocity;
        float hz;
    };
    const Case cases[] = {
        {4000, 0.5f, -1, 127, 4000},
        {4000, 0.5f, -1, 0, 1000},  // 0.5^2 x 4000
        {4000, 0.5f, -1, 64, 1000 + (64.0f / 127) * (64.0f / 127) * 3000},
        {4000, 0.5f, 0.5f, 60, 1000},  // below the start velocity 63.5
        {4000, 0.5f, 0.5f, 127, 4000},
        {4000, 0.0f, -1, 0, 50},
        {20000, 0.5f, -1, 0, 5000},  // switches the filter on
        {4000, 1.0f, -1, 0, 4000},   // amount 1: no effect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoneHz << " Hz amount " << c.amount << " from " << c.startsFrom
                                        << " velocity " << c.velocity);
        FilterRig rig;
        rig.zone.Cutoff = c.zoneHz;
        rig.part.FilterVel = c.amount;
        rig.part.Flags.FilterVel = 1;
        if (c.startsFrom >= 0) {
            rig.part.FilterVelStart = c.startsFrom;
            rig.part.Flags.FilterVelStart = 1;
        }
        rig.start(1, c.velocity);
        EXPECT_TRUE(rig.voice.Filter.FilterOn);
        EXPECT_NEAR(static_cast<double>(rig.voice.Filter.FilterCutoffHz), static_cast<double>(c.hz), 0.05);
    }
}

TEST(VoiceFilter, EnvelopeRatioSetsDepthAndStartFactor)
{
    struct Case {
        float zoneHz, ratio;
        float baseHz, depth, start, peak;
    };
    const Case cases[] = {
        {1000, 4.0f, 4000, 0.75f, 0.5f, 1.0f},             // base raised to the top, pulled down to 1000
        {4000, 0.25f, 4000, -0.75f, 1.0f, 0.5f},           // falls to 1000 at the peak
        {8000, 4.0f, 20000, 0.6f, std::sqrt(0.4f), 1.0f},  // the top is clamped to 20 kHz
        {1000, 1.0f, 1000, 0.0f, 0.0f, 0.0f},              // no envelope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoneHz << " Hz ratio " << c.ratio);
        FilterRig rig;
        rig.zone.Cutoff = c.zoneHz;
        rig.zone.FilterEnvRatio = c.ratio;
        rig.start();
        const FilterState& f = rig.voice.Filter;
        EXPECT_FLOAT_EQ(f.FilterCutoffHz, c.baseHz);
        EXPECT_NEAR(static_cast<double>(f.EnvDepth), static_cast<double>(c.depth), 1e-6);
        EXPECT_EQ(f.EnvOn != 0, c.depth != 0);
        if (c.depth != 0) {
            EXPECT_NEAR(static_cast<double>(f.EnvStart), static_cast<double>(c.start), 1e-5);
            EXPECT_NEAR(static_cast<double>(f.EnvPeak), static_cast<double>(c.peak), 1e-5);
        }
    }

    // The part's depth replaces the zone's.
    FilterRig rig;
    rig.zone.Cutoff = 2000.0f;
    rig.part.FilterDepth = -0.5f;
    rig.part.Flags.FilterDepth = 1;
    rig.start();
    EXPECT_FLOAT_EQ(rig.voice.Filter.EnvDepth, -0.5f);
    EXPECT_NEAR(static_cast<double>(rig.voice.Filter.EnvPeak), std::sqrt(0.5), 1e-5);
}

TEST(VoiceFilter, EnvelopeMovesTheCutoffThroughItsStages)
{
    // 1000 Hz zone, ratio 4: the envelope runs between 1000 and 4000 Hz.
    // Attack 1 ms, hold 0.5 s, decay 0.5 s to sustain 0.5, release 0.2 s at
    // 1.5 s. A 3 kHz probe shows which cutoff acts in each stretch.
    const double rate = 44100, probe = 3000;
    FilterRig rig;
    rig.zone.Cutoff = 1000.0f;
    rig.zone.FilterEnvRatio = 4.0f;
    rig.zone.FilterHold = 0.5f;
    rig.zone.FilterDecay = 0.5f;
    rig.zone.FilterSustain = 0.5f;
    rig.zone.FilterRelease = 0.2f;
    rig.start();
    const float top = rig.voice.Filter.CutoffIndex;

    std::vector<float> left = sine(probe, rate, 44100 * 2 + 22050), right;
    std::vector<float> first(left.begin(), left.begin() + 66150), second(left.begin() + 66150, left.end());
    rig.process(first, right);
    rig.voice.Time = 66150;  // note-off at 1.5 s
    release_filter_envelope(rig.voice);
    rig.process(second, right);
    first.insert(first.end(), second.begin(), second.end());

    struct Window {
        int from, to;
        float factor;
    };
    const Window windows[] = {
        {4410, 22000, 1.0f},               // hold: the peak, 4000 Hz
        {48510, 66150, 0.75f},             // sustain: half-way in index terms
        {79380, 44100 * 2 + 22050, 0.5f},  // released: back to the start, 1000 Hz
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(w.from);
        const int row = row_of(top * w.factor);
        const double gain = amplitude_at(first, probe, rate, w.from, w.to) / 0.5;
        EXPECT_NEAR(db(gain), db(design_gain(rate, row, 0, probe)), 0.1);
    }
    EXPECT_LT(db(amplitude_at(first, probe, rate, 79380, 44100 * 2) / 0.5), -18.0);
}

TEST(VoiceFilter, ReleaseLeavesFromTheHeldFactor)
{
    // Attack 0.1 s, hold 0.1 s, decay 0.1 s, sustain 0.5, envelope 0.5 .. 1.
    struct Case {
        int at;
        float from;
    };
    const Case cases[] = {
        {2048, 1.0f},    // during the attack: from the peak, not from where the attack had got to
        {6144, 1.0f},    // during the hold: the decay is dropped
        {10240, 0.75f},  // during the decay: from the sustain
        {16384, 0.75f},  // sustaining
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        FilterRig rig;
        rig.zone.Cutoff = 1000.0f;
        rig.zone.FilterEnvRatio = 4.0f;
        rig.zone.FilterAttack = 0.1f;
        rig.zone.FilterHold = 0.1f;
        rig.zone.FilterDecay = 0.1f;
        rig.zone.FilterSustain = 0.5f;
        rig.zone.FilterRelease = 0.05f;
        rig.start();
        std::vector<float> left(static_cast<std::size_t>(c.at)), right;
        rig.process(left, right);
        release_filter_envelope(rig.voice);
        EXPECT_NEAR(static_cast<double>(rig.voice.Filter.EnvReleaseFrom), static_cast<double>(c.from), 1e-6);
        std::vector<float> rest(8192);
        rig.process(rest, right);
        EXPECT_FALSE(rig.voice.Filter.EnvReleaseOn);
        EXPECT_NEAR(static_cast<double>(rig.voice.Filter.EnvHeld), 0.5, 1e-6);
    }

    // Without an envelope the call changes nothing.
    FilterRig plain;
    plain.zone.Cutoff = 1000.0f;
    plain.start();
    release_filter_envelope(plain.voice);
    EXPECT_FALSE(plain.voice.Filter.EnvReleaseOn);
}

TEST(VoiceFilter, StateCarriesAcrossBlocks)
{
    // An impulse rendered in one block and in pieces gives the same samples,
    // also while the envelope moves the cutoff.
    const std::vector<std::vector<int>> splits = {{512}, {256, 256}, {4, 508}, {3, 5, 504}, {1, 511}, {100, 412}};
    for (int channels : {1, 2}) {
        for (float ratio : {1.0f, 4.0f}) {
            std::vector<float> reference[2];
            for (const std::vector<int>& split : splits) {
                SCOPED_TRACE(testing::Message()
                             << channels << " channels, ratio " << ratio << ", first block " << split[0]);
                FilterRig rig;
                rig.zone.Cutoff = 1000.0f;
                rig.zone.Resonance = 10.0f;
                rig.zone.FilterEnvRatio = ratio;
                rig.zone.FilterAttack = 0.05f;
                rig.start(channels);
                std::vector<float> left(512), right(512);
                left[0] = 1.0f;
                right[0] = channels == 2 ? -0.5f : 0.0f;
                std::size_t at = 0;
                for (int n : split) {
                    const auto from = static_cast<std::ptrdiff_t>(at);
                    std::vector<float> l(left.begin() + from, left.begin() + from + n);
                    std::vector<float> r(right.begin() + from, right.begin() + from + n);
                    rig.process(l, r, n);
                    std::copy(l.begin(), l.end(), left.begin() + from);
                    std::copy(r.begin(), r.end(), right.begin() + from);
                    at += static_cast<std::size_t>(n);
                }
                if (split.size() == 1) {
                    reference[0] = left;
                    reference[1] = right;
                    ASSERT_GT(std::fabs(left[200]), 1e-6f);  // still ringing late in the block
                } else {
                    EXPECT_EQ(left, reference[0]);
                    EXPECT_EQ(right, reference[1]);
                }
                if (channels == 1) {
                    EXPECT_EQ(right, std::vector<float>(512));  // mono: one signal, the right one untouched
                } else {
                    for (std::size_t k = 0; k < left.size(); ++k) ASSERT_NEAR(right[k], -0.5f * left[k], 1e-9f) << k;
                }
            }
        }
    }
}

TEST(VoiceFilter, SilenceNeverDecaysIntoDenormals)
{
    // A 50 Hz filter rings down from an impulse through the whole float
    // range within a second of silence unless something holds it off.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        FilterRig rig;
        rig.zone.Cutoff = 50.0f;
        rig.start(channels);
        std::vector<float> left(44100), right(44100);
        left[0] = right[0] = 1.0f;
        rig.process(left, right);
        for (std::size_t k = 0; k < left.size(); ++k) {
            ASSERT_NE(std::fpclassify(left[k]), FP_SUBNORMAL) << k;
            ASSERT_NE(std::fpclassify(right[k]), FP_SUBNORMAL) << k;
            ASSERT_LT(std::fabs(left[k]), k < 22050 ? 1.0f : 1e-9f) << k;
        }
    }
}

TEST(VoiceFilter, ControllerChangesRampTheCutoff)
{
    FilterRig rig;
    rig.zone.Cutoff = 1000.0f;
    rig.zone.Resonance = 10.0f;
    rig.start();
    const float from = rig.voice.Filter.CutoffIndex;
    const float to = rig.cutoff_index_of(50.0f);
    std::vector<float> silence(1024), right;

    // Ramp length min(BlockSize, 50 ms) = 2048 frames at the defaults.
    rig.part.SoundController[kSoundCutoff] = {0, 1};
    update_filter(rig.engine, 0);
    EXPECT_TRUE(rig.voice.Filter.CutoffRamping);
    EXPECT_FALSE(rig.voice.Filter.ResonanceRamping);
    rig.process(silence, right);
    EXPECT_NEAR(static_cast<double>(rig.voice.Filter.CutoffIndex), static_cast<double>(from + to) / 2, 1e-2);
    rig.process(silence, right);
    EXPECT_FALSE(rig.voice.Filter.CutoffRamping);
    EXPECT_FLOAT_EQ(rig.voice.Filter.CutoffIndex, to);

    // Resonance 0 by controller 71, over a block-size ramp.
    rig.engine.BlockSize = 256;
    rig.part.SoundController[kSoundResonance] = {0, 1};
    update_filter(rig.engine, 0);
    EXPECT_TRUE(rig.voice.Filter.ResonanceRamping);
    EXPECT_FALSE(rig.voice.Filter.CutoffRamping);
    std::vector<float> block(256);
    rig.process(block, right);
    EXPECT_FALSE(rig.voice.Filter.ResonanceRamping);
    EXPECT_FLOAT_EQ(rig.voice.Filter.ResonanceIndex, 0.0f);

    // A part without filter ignores the controllers.
    rig.part.NoFilter = 1;
    rig.part.SoundController[kSoundCutoff] = {100, 1};
    update_filter(rig.engine, 0);
    EXPECT_FALSE(rig.voice.Filter.CutoffRamping);
}

TEST(VoiceFilter, ControllersSwitchTheFilterOnButNeverOff)
{
    FilterRig rig;
    rig.zone.Cutoff = 20000.0f;
    rig.zone.Resonance = 6.0f;
    rig.start();
    ASSERT_FALSE(rig.voice.Filter.FilterOn);
    std::vector<float> silence(2048), right;
    rig.process(silence, right);

    rig.part.SoundController[kSoundCutoff] = {0, 1};
    update_filter(rig.engine, 0);
    EXPECT_TRUE(rig.voice.Filter.FilterOn);
    EXPECT_FLOAT_EQ(rig.voice.Filter.CutoffIndex, rig.cutoff_index_of(20000.0f));
    // The zone's own resonance comes with it.
    EXPECT_TRUE(rig.voice.Filter.ResonanceRamping);
    rig.process(silence, right);
    EXPECT_FLOAT_EQ(rig.voice.Filter.CutoffIndex, rig.cutoff_index_of(50.0f));
    EXPECT_FLOAT_EQ(rig.voice.Filter.ResonanceIndex, 30.0f);

    // Back to the middle: not wanted any more, so it opens up and stays on.
    rig.part.SoundController[kSoundCutoff] = {64, 1};
    update_filter(rig.engine, 0);
    rig.process(silence, right);
    EXPECT_TRUE(rig.voice.Filter.FilterOn);
    EXPECT_FLOAT_EQ(rig.voice.Filter.CutoffIndex, rig.cutoff_index_of(20000.0f));
    EXPECT_FLOAT_EQ(rig.voice.Filter.ResonanceIndex, 0.0f);

    // Voices of other parts and free voices are left alone.
    Voice& other = rig.engine.voice(3);
    other.State = kVoiceSounding;
    other.Part = 2;
    Voice& idle = rig.engine.voice(4);
    idle.Part = 0;
    rig.part.SoundController[kSoundCutoff] = {0, 1};
    update_filter(rig.engine, 0);
    EXPECT_FALSE(other.Filter.FilterOn);
    EXPECT_FALSE(idle.Filter.FilterOn);
}

TEST(VoiceFilter, RowIsClampedAtLowSampleRates)
{
    // At 22050 Hz, 20 kHz maps past the last row.
    FilterRig rig;
    rig.engine.SampleRate = 22050.0f;
    rig.zone.Cutoff = 5000.0f;
    rig.zone.Resonance = 20.0f;
    rig.part.Cutoff = 20000.0f;
    rig.part.Flags.Cutoff = 1;
    rig.start(2);
    ASSERT_GT(rig.voice.Filter.CutoffIndex, 4999.0f);

    std::vector<float> left = sine(2000, 22050, 22050), right = sine(500, 22050, 22050);
    rig.process(left, right);
    // The last row is a cutoff near Nyquist: low tones pass unchanged.
    EXPECT_NEAR(amplitude_at(left, 2000, 22050, 11025, 22050), 0.5, 0.01);
    EXPECT_NEAR(amplitude_at(right, 500, 22050, 11025, 22050), 0.5, 0.01);

    // Ramping up past the table by controller and down by the envelope.
    rig.part.Flags.Cutoff = 0;
    rig.part.SoundController[kSoundCutoff] = {127, 1};
    rig.zone.FilterEnvRatio = 0.25f;
    rig.start(2);
    update_filter(rig.engine, 0);
    rig.process(left, right);
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float x) { return std::isfinite(x); }));
}

TEST(VoiceFilter, StaysStableUnderNoiseWhileTheCutoffSweeps)
{
    // Every resonance index 0..100 gets white noise while the cutoff is swept
    // 50 Hz -> 20 kHz -> 50 Hz as fast as controller updates go (one ramp of
    // 2048 frames each way), four times over (16384 frames); indexes 0, 50,
    // 90 and 100 get ten seconds of it. About 77 s of audio in all.
    std::minstd_rand random(12345);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    auto run = [&](int index, int frames) {
        FilterRig rig;
        rig.zone.Cutoff = 50.0f;
        rig.part.Resonance = (static_cast<float>(index) + 0.5f) / 5.0f;
        rig.part.Flags.Resonance = 1;
        rig.part.Flags.Cutoff = 1;
        rig.part.Cutoff = 50.0f;
        rig.start();
        ASSERT_EQ(static_cast<int>(rig.voice.Filter.ResonanceIndex), index);
        const int ramp = 2048;
        std::vector<float> left(ramp), right;
        float peak = 0;
        for (int done = 0; done < frames; done += ramp) {
            rig.part.Cutoff = (done / ramp) % 2 == 0 ? 20000.0f : 50.0f;
            update_filter(rig.engine, 0);
            for (float& x : left) x = noise(random);
            rig.process(left, right, 512);
            for (float y : left) {
                ASSERT_TRUE(std::isfinite(y)) << "index " << index << " frame " << done;
                peak = std::max(peak, std::fabs(y));
            }
        }
        EXPECT_LT(peak, 20.0f) << "index " << index;  // about 6 in practice
    };
    for (int index = 0; index <= 100; ++index) run(index, 4 * 2 * 2048);
    for (int index : {0, 50, 90, 100}) run(index, 441000);
}

// Filters [from, to) of left/right in blocks whose sizes cycle through `sizes`.
void process_split(FilterRig& rig, std::vector<float>& left, std::vector<float>& right, std::size_t from,
                   std::size_t to, const std::vector<int>& sizes)
{
    for (std::size_t at = from, i = 0; at < to; ++i) {
        const std::size_t n = std::min(static_cast<std::size_t>(sizes[i % sizes.size()]), to - at);
        const auto a = static_cast<std::ptrdiff_t>(at);
        const auto b = static_cast<std::ptrdiff_t>(at + n);
        std::vector<float> l(left.begin() + a, left.begin() + b), r(right.begin() + a, right.begin() + b);
        rig.process(l, r, static_cast<int>(n));
        std::copy(l.begin(), l.end(), left.begin() + a);
        std::copy(r.begin(), r.end(), right.begin() + a);
        at += n;
    }
}

TEST(VoiceFilter, FourFrameStepsStayWithinRoundingOfTheDirectForm)
{
    // The recursion advances four frames per step. Reference: the difference
    // equation frame by frame in double precision, with the float table
    // coefficients of the cell each 8-frame chunk used (read back from the
    // voice after every chunk). The filter's float results may differ from it
    // by rounding, which a resonant low cutoff amplifies: it rings with its own
    // rounding errors. Bound: 3 x the error of the same equation run frame by
    // frame in float, plus 1e-7 of the peak; and never above 1e-3 of the peak.
    struct Case {
        float hz, db;
        float ratio;  // 1: fixed cutoff; else an envelope that moves the cell every chunk
        int channels;
        bool silent;  // only the anti-denormal offsets drive the filter
    };
    const Case cases[] = {
        {50, 0, 1, 1, false},    {50, 20, 1, 1, false},      {120, 12, 1, 2, false},   {400, 20, 1, 1, false},
        {1000, 6, 1, 1, false},  {5000, 20, 1, 2, false},    {15000, 12, 1, 1, false}, {19000, 20, 1, 1, false},
        {1000, 10, 4, 2, false}, {200, 20, 0.25f, 1, false}, {50, 20, 1, 2, true},     {3000, 0, 1, 1, true},
    };
    std::minstd_rand random(99);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    const int frames = 44096;  // whole chunks
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hz << " Hz, " << c.db << " dB, ratio " << c.ratio << ", " << c.channels
                                        << " channels" << (c.silent ? ", silent" : ""));
        FilterRig rig;
        rig.part.Cutoff = c.hz;
        rig.part.Flags.Cutoff = 1;
        rig.zone.Resonance = c.db;
        rig.zone.FilterEnvRatio = c.ratio;
        rig.zone.FilterAttack = 0.2f;
        rig.zone.FilterDecay = 0.5f;
        rig.zone.FilterSustain = 0.3f;
        rig.start(c.channels);
        ASSERT_TRUE(rig.voice.Filter.FilterOn);

        std::vector<float> in[2];
        for (auto& channel : in) {
            channel.resize(static_cast<std::size_t>(frames));
            for (float& x : channel) x = c.silent ? 0.0f : noise(random);
        }
        std::vector<float> left = in[0], right = in[1];
        std::vector<FilterCoefficients> cells;
        int rowsSeen = 0, lastRow = -1;
        for (std::size_t at = 0; at < left.size(); at += 8) {
            std::vector<float> l(left.begin() + static_cast<std::ptrdiff_t>(at),
                                 left.begin() + static_cast<std::ptrdiff_t>(at + 8));
            std::vector<float> r(right.begin() + static_cast<std::ptrdiff_t>(at),
                                 right.begin() + static_cast<std::ptrdiff_t>(at + 8));
            rig.process(l, r, 8);
            std::copy(l.begin(), l.end(), left.begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(r.begin(), r.end(), right.begin() + static_cast<std::ptrdiff_t>(at));
            const FilterState& f = rig.voice.Filter;
            cells.push_back(engine_tables().filter(f.ChunkRow, f.ChunkColumn));
            rowsSeen += f.ChunkRow != lastRow;
            lastRow = f.ChunkRow;
        }
        if (c.ratio != 1) {
            EXPECT_GT(rowsSeen, 200);
        }

        for (int ch = 0; ch < c.channels; ++ch) {
            SCOPED_TRACE(ch == 0 ? "left" : "right");
            const std::vector<float>& out = ch == 0 ? left : right;
            const std::vector<float>& x = in[ch];
            double dx1 = 0, dx2 = 0, dy1 = 0, dy2 = 0;
            float fx1 = 0, fx2 = 0, fy1 = 0, fy2 = 0;
            double peak = 0, error = 0, floatError = 0;
            for (std::size_t k = 0; k < x.size(); ++k) {
                const FilterCoefficients& q = cells[k / 8];
                const bool odd = (k & 1) != 0;
                const double xd = static_cast<double>(x[k]);
                const double y = static_cast<double>(q.A0) * (xd + dx2) + static_cast<double>(q.A1) * dx1 -
                                 static_cast<double>(q.B1) * dy1 - static_cast<double>(q.B2) * dy2 +
                                 (odd ? -4.5e-13 : 4.5e-13);
                dx2 = dx1;
                dx1 = xd;
                dy2 = dy1;
                dy1 = y;
                const float yf =
                    q.A0 * (x[k] + fx2) + q.A1 * fx1 - q.B1 * fy1 - q.B2 * fy2 + (odd ? -4.5e-13f : 4.5e-13f);
                fx2 = fx1;
                fx1 = x[k];
                fy2 = fy1;
                fy1 = yf;
                peak = std::max(peak, std::fabs(y));
                error = std::max(error, std::fabs(static_cast<double>(out[k]) - y));
                floatError = std::max(floatError, std::fabs(static_cast<double>(yf) - y));
            }
            EXPECT_LE(error, 3 * floatError + 1e-7 * peak) << "peak " << peak;
            EXPECT_LE(error, 1e-3 * peak);
        }
    }
}

TEST(VoiceFilter, BlocksEndingInsideAStepGiveIdenticalResults)
{
    // Blocks of a few frames start and end inside the four-frame steps and the
    // 8-frame chunks; the output must equal that of two big blocks bit for
    // bit: while the envelope moves the cell every chunk and a note-off
    // starts its release at a frame that is not a multiple of 4, and when a
    // controller switches the filter on at such a frame. (Controller ramps
    // advance by whole blocks, so they are left out here.)
    const std::vector<int> sizes = {1, 2, 3, 5, 6, 7, 9, 13, 2, 1, 4, 11};
    const std::size_t change = 1001, frames = 3000;
    for (int channels : {1, 2}) {
        for (bool startsOff : {false, true}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << (startsOff ? "off" : "on") << " at start");
            std::minstd_rand random(5);
            std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
            std::vector<float> in[2];
            for (auto& channel : in) {
                channel.resize(frames);
                for (float& x : channel) x = noise(random);
            }
            std::vector<float> out[2][2];  // [split][channel]
            for (int split = 0; split < 2; ++split) {
                FilterRig rig;
                rig.zone.Cutoff = startsOff ? 20000.0f : 800.0f;
                rig.zone.Resonance = startsOff ? 0.0f : 12.0f;
                rig.zone.FilterEnvRatio = 4.0f;
                rig.zone.FilterAttack = 0.01f;
                rig.zone.FilterDecay = 0.02f;
                rig.zone.FilterSustain = 0.5f;
                rig.zone.FilterRelease = 0.02f;
                rig.start(channels);
                ASSERT_EQ(rig.voice.Filter.FilterOn != 0, !startsOff);
                std::vector<float> left = in[0], right = in[1];
                const std::vector<int> whole = {static_cast<int>(frames)};
                process_split(rig, left, right, 0, change, split ? sizes : whole);
                if (startsOff) {
                    // Wanted at the cutoff it already has: no ramp.
                    rig.part.Cutoff = 20000.0f;
                    rig.part.Flags.Cutoff = 1;
                    update_filter(rig.engine, 0);
                    ASSERT_TRUE(rig.voice.Filter.FilterOn);
                } else {
                    release_filter_envelope(rig.voice);
                    ASSERT_TRUE(rig.voice.Filter.EnvReleaseOn);
                }
                ASSERT_FALSE(rig.voice.Filter.CutoffRamping || rig.voice.Filter.ResonanceRamping);
                process_split(rig, left, right, change, frames, split ? sizes : whole);
                out[split][0] = left;
                out[split][1] = right;
            }
            EXPECT_EQ(out[1][0], out[0][0]);
            EXPECT_EQ(out[1][1], out[0][1]);
            EXPECT_NE(out[0][0], in[0]);
        }
    }
}

}  // namespace
}  // namespace tk
