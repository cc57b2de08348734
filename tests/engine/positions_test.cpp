#include "engine/positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/engine_limits.h"
#include "engine/running_sum.h"
#include "engine/voice.h"

namespace tk {
namespace {

struct Split {
    std::vector<int> positions;
    std::vector<float> fractions;
};

Split positions_for(float startFraction, std::vector<float> increments, int n)
{
    Split s{std::vector<int>(static_cast<std::size_t>(n) + 4, -7), std::move(increments)};
    make_positions(startFraction, s.fractions.data(), s.positions.data(), n);
    return s;
}

Voice looping_voice(int loopStart, int loopEnd, int frameCount)
{
    Voice v;
    v.State = kVoiceSounding;
    v.FrameCount = frameCount;
    v.Looping = 1;
    v.LoopStart = loopStart;
    v.LoopEnd = loopEnd;
    return v;
}

// The running position must be the plain sequential float sum; a 4-lane
// prefix sum rounds differently, which the vibrato-like increments show.
TEST(Positions, RunningSumIsSequentialInFloat)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> wobble(-0.02f, 0.02f);
    for (int n : {2048, 64, 7, 6, 5, 0}) {
        std::vector<float> increments;
        for (int i = 0; i < n + 4; ++i) increments.push_back(1.0594631f + wobble(rng));
        const float start = 0.37f;
        Split s = positions_for(start, increments, n);

        float p = start;
        float lanes[4] = {};  // what a prefix sum in 4 lanes would produce
        float laneBase = start;
        int differsFromLanes = 0;
        for (int i = 0; i < n + 4; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const int whole = static_cast<int>(p);
            EXPECT_EQ(s.positions[u], whole) << "n " << n << " frame " << i;
            EXPECT_EQ(s.fractions[u], p - static_cast<float>(whole)) << "n " << n << " frame " << i;
            if (i % 4 == 0 && i + 4 <= n + 4) {
                float partial = 0;
                for (int k = 0; k < 4; ++k) {
                    lanes[k] = laneBase + partial;
                    partial += increments[u + static_cast<std::size_t>(k)];
                }
                laneBase += partial;
            }
            if (lanes[i % 4] != p) ++differsFromLanes;
            p += increments[u];
        }
        if (n == 2048) {
            EXPECT_GT(differsFromLanes, 0) << "the fixture cannot tell the orders apart";
        }
    }
}

// Equal steps are summed without the sequential chain (from 128 sums on),
// which must not change a bit: starts and steps across many binades, steps
// below half a spacing,
// steps exactly half-way between two grid points (ties), falling sums that
// cross zero, and equal stretches broken by other steps.
TEST(Positions, RunningSumsOfEqualStepsAreTheSequentialOnes)
{
    struct Case {
        const char* name;
        float start, step;
        int count;
    };
    const Case cases[] = {
        {"pitch up, from a fraction", 0.37f, 1.0594631f, 2052},
        {"pitch down, from zero", 0.0f, 0.2973018f, 2052},
        {"far into the sample", 1.5e6f, 0.87f, 2052},
        {"release phase", 1.0f, -1.0f / 13230.0f, 13300},
        {"decay phase", 0.6f, -1.0f / 441.0f, 600},
        {"below half a spacing", 3.0f, 1e-8f, 300},
        {"half a spacing: ties", 1.0f, 0x1p-24f, 300},
        {"one and a half spacings: ties", 1.0f, 3 * 0x1p-24f, 300},
        {"ties from an odd grid point", 1.0f + 0x1p-23f, 3 * 0x1p-24f, 300},
        {"half a spacing from an odd grid point", 3.0f + 0x1p-22f, 0x1p-23f, 300},
        {"just over a tie", 1.0f, 3 * 0x1p-24f + 0x1p-40f, 300},
        {"exact binary fraction", 0.25f, 0.5f, 2052},
        {"landing on a binade edge", 0.5f, 0.125f, 200},
        {"falling onto a binade edge", 1.0f + 20 * 0x1p-23f, -1.4f * 0x1p-23f, 200},
        {"negative start", -3.0f, 0.7f, 200},
        {"a host's small block", 0.37f, 1.0594631f, 68},
    };
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        std::vector<float> steps(static_cast<std::size_t>(c.count), c.step);
        for (bool broken : {false, true}) {
            if (broken)  // other steps scattered through the equal ones
                for (int i = 0; i < c.count; i += 37 + static_cast<int>(rng() % 50))
                    steps[static_cast<std::size_t>(i)] = c.step * 1.25f;
            std::vector<float> fromArray(static_cast<std::size_t>(c.count) + 1, -1.0f);
            std::vector<float> fromConstant(fromArray);
            running_sum(c.start, steps.data(), fromArray.data(), c.count);
            if (!broken) running_sum(c.start, c.step, fromConstant.data(), c.count);
            float value = c.start;
            for (int k = 0; k < c.count; ++k) {
                const auto u = static_cast<std::size_t>(k);
                ASSERT_EQ(fromArray[u], value) << c.name << (broken ? ", broken" : "") << ", sum " << k;
                if (!broken) {
                    ASSERT_EQ(fromConstant[u], value) << c.name << ", sum " << k;
                }
                value += steps[u];
            }
            EXPECT_EQ(fromArray.back(), -1.0f) << c.name << ": wrote past the end";
        }
    }

    for (int n : {2048, 61, 256, 252}) {
        const std::size_t frames = static_cast<std::size_t>(n) + 4;
        Split s = positions_for(0.81f, std::vector<float>(frames, 1.3348398f), n);
        Split one{std::vector<int>(frames, -7), std::vector<float>(frames, -7.0f)};
        make_positions(0.81f, 1.3348398f, one.fractions.data(), one.positions.data(), n);
        float p = 0.81f;
        for (int i = 0; i < n + 4; ++i) {
            const auto u = static_cast<std::size_t>(i);
            const int whole = static_cast<int>(p);
            ASSERT_EQ(s.positions[u], whole) << "n " << n << " frame " << i;
            ASSERT_EQ(s.fractions[u], p - static_cast<float>(whole)) << "n " << n << " frame " << i;
            ASSERT_EQ(one.positions[u], whole) << "one increment, n " << n << " frame " << i;
            ASSERT_EQ(one.fractions[u], p - static_cast<float>(whole)) << "one increment, n " << n << " frame " << i;
            p += 1.3348398f;
        }
    }
}

// Whatever the increments, positions stay in a range where adding them to a
// source position cannot overflow, and fractions stay finite.
TEST(Positions, AbsurdIncrementsAreClamped)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float increment : {1e30f, inf, nan, 3e9f}) {
        Split s = positions_for(0.5f, std::vector<float>(12, increment), 8);
        for (std::size_t i = 1; i < s.positions.size(); ++i) {
            EXPECT_LE(s.positions[i], 1 << 30) << increment;
            EXPECT_GE(s.positions[i], 0) << increment;
            EXPECT_TRUE(std::isfinite(s.fractions[i])) << increment;
        }

        for (int start : {std::numeric_limits<int>::max() - 3, (1 << 30) - 5, 1000}) {
            Voice plain;
            plain.State = kVoiceSounding;
            plain.FrameCount = 1000;
            plain.SourcePosition = start;
            Split copy = s;
            wrap_resident_positions(plain, copy.positions.data(), copy.fractions.data(), 8);
            for (int p : copy.positions) EXPECT_GE(p, start < (1 << 30) ? start : 1 << 30) << increment;
            EXPECT_EQ(plain.State, kVoiceFree) << increment << " from " << start;
        }

        Voice looping = looping_voice(100, 110, 1000);
        looping.SourcePosition = 105;
        wrap_resident_positions(looping, s.positions.data(), s.fractions.data(), 8);
        for (int p : s.positions) {
            EXPECT_GE(p, 104) << increment;
            EXPECT_LT(p, 114) << increment;
        }
        EXPECT_EQ(looping.State, kVoiceSounding) << increment;
    }

    // Offsets that do not come from make_positions: the sum would not fit in an int.
    Voice plain;
    plain.State = kVoiceSounding;
    plain.FrameCount = 1000;
    plain.SourcePosition = std::numeric_limits<int>::max();
    std::vector<int> offsets(12, std::numeric_limits<int>::max());
    wrap_resident_positions(plain, offsets.data(), std::vector<float>(12, 0.0f).data(), 8);
    for (int p : offsets) EXPECT_EQ(p, 1 << 30);
    EXPECT_EQ(plain.State, kVoiceFree);
}

// Increments that are exact binary fractions keep every float sum exact,
// so the positions have a closed form: the unwrapped position, folded back
// into the loop by whole loop lengths once it reaches LoopEnd + 4. Any
// block size must give the same sequence, with the voice carrying
// SourcePosition and SourceFraction from block to block.
TEST(Positions, LoopWrapKeepsThePeriodAcrossBlocks)
{
    struct Case {
        int loopStart, loopEnd;
        std::vector<double> increments;  // repeated
        int startPosition;
    };
    const std::vector<Case> cases = {
        {100, 300, {1.25}, 10},          {100, 300, {1.0}, 0}, {0, 64, {0.5, 0.75, 1.5, 2.0, 0.25}, 3},
        {50, 60, {7.0, 3.5}, 40},         // increments near the loop length
        {50, 60, {37.0, 11.0, 0.5}, 55},  // longer than the loop: several lengths at once
        {50, 60, {100.0}, 20},            // far past LoopEnd + 4 from outside the loop
    };
    for (const Case& c : cases) {
        const long long length = c.loopEnd - c.loopStart;
        const long long wrapAt = c.loopEnd + kLoopOverrun;
        auto increment = [&](std::size_t frame) { return c.increments[frame % c.increments.size()]; };
        for (int n : {4, 64, 128, 2048}) {
            Voice v = looping_voice(c.loopStart, c.loopEnd, c.loopEnd + 50);
            v.SourcePosition = c.startPosition;
            std::size_t first = 0;  // output frame at the start of the block
            double blockStart = c.startPosition;
            for (; first < 4096; first += static_cast<std::size_t>(n)) {
                std::vector<float> increments;
                for (std::size_t i = 0; i < static_cast<std::size_t>(n) + 4; ++i)
                    increments.push_back(static_cast<float>(increment(first + i)));
                Split s = positions_for(v.SourceFraction, increments, n);
                wrap_resident_positions(v, s.positions.data(), s.fractions.data(), n);

                double x = blockStart;
                for (std::size_t i = 0; i < static_cast<std::size_t>(n) + 4; ++i) {
                    long long whole = static_cast<long long>(std::floor(x));
                    const double fraction = x - std::floor(x);
                    if (whole >= wrapAt) whole -= ((whole - wrapAt) / length + 1) * length;
                    ASSERT_EQ(s.positions[i], whole)
                        << "loop " << c.loopStart << ".." << c.loopEnd << " n " << n << " frame " << first + i;
                    ASSERT_EQ(static_cast<double>(s.fractions[i]), fraction)
                        << "loop " << c.loopStart << ".." << c.loopEnd << " n " << n << " frame " << first + i;
                    x += increment(first + i);
                }
                for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) blockStart += increment(first + i);
                EXPECT_EQ(v.SourcePosition, s.positions[static_cast<std::size_t>(n)]);
                EXPECT_EQ(v.SourceFraction, s.fractions[static_cast<std::size_t>(n)]);
                ASSERT_EQ(v.State, kVoiceSounding);
            }
        }
    }
}

// A voice without a loop runs on past its data; it ends with the block
// after which its position is at or past FrameCount + 4, not before.
TEST(Positions, NonLoopedVoiceEndsPastItsData)
{
    const int frameCount = 100, n = 16;
    for (float increment : {1.0f, 0.75f, 3.0f, 0.5f}) {
        Voice v;
        v.State = kVoiceSounding;
        v.FrameCount = frameCount;
        v.LoopEnd = kNoLoopEnd;
        v.SourcePosition = 2;
        double position = 2;
        int blocks = 0;
        while (v.sounding() && blocks < 100) {
            Split s = positions_for(v.SourceFraction, std::vector<float>(n + 4, increment), n);
            wrap_resident_positions(v, s.positions.data(), s.fractions.data(), n);
            for (int i = 0; i < n + 4; ++i)
                EXPECT_EQ(s.positions[static_cast<std::size_t>(i)],
                          static_cast<int>(position + i * static_cast<double>(increment)));
            position += n * static_cast<double>(increment);
            ++blocks;
            EXPECT_EQ(v.SourcePosition, static_cast<int>(position));
            EXPECT_EQ(v.sounding(), position < frameCount + kLoopOverrun) << increment << " block " << blocks;
        }
        EXPECT_FALSE(v.sounding()) << increment;
    }
}

}  // namespace
}  // namespace tk
