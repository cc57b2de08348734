/*
 * Checks the reduction of a timed point envelope to delay, attack, hold, decay, sustain and
 * release generators, and the mapping of a normalised filter cutoff to hertz. Each parameterised
 * case fills an Envelope from its points and sustain index, runs write_envelope for the amplitude
 * or filter target into an empty StagingRegion, then checks every generator the case lists: absent
 * when its expected value is kUnset, otherwise within 0.01 of it. Generators a case does not list
 * are left unchecked.
 */
#include "loading/halion/halion_envelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/test_names.h"

namespace tk::halion {
namespace {

// Marks a stage that must stay unwritten; the test detects it with std::isnan, as NaN compares
// unequal even to itself.
constexpr double kUnset = std::numeric_limits<double>::quiet_NaN();

struct Stage {
    int Generator;
    double Value;  // kUnset: not written
};

struct EnvelopeCase {
    std::string Name;
    std::vector<EnvelopePoint> Points;  // times to the next point in seconds
    // Index into Points of the sustain point; a case may put it past the last point.
    int Sustain;
    EnvelopeTarget Target;
    std::vector<Stage> Expected;
};

// Seconds to timecents, 1200 per doubling of time: 0.5 s gives -1200 and 0.1 s about -3986.
double tc(double seconds) { return 1200.0 * std::log2(seconds); }

class EnvelopeReduction : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(EnvelopeReduction, WritesTheStagesOfThePoints)
{
    const EnvelopeCase& c = GetParam();
    Envelope env;
    // The envelope holds times at a tenth of the seconds written in the case, the scale the
    // fixture writer also stores, so 0.2 s enters as 0.02.
    for (const EnvelopePoint& p : c.Points) env.Points.push_back({p.Time / 10.0, p.Level});
    env.Sustain = c.Sustain;
    StagingRegion region;
    write_envelope(env, c.Target, region);
    for (const Stage& s : c.Expected) {
        SCOPED_TRACE("generator " + std::to_string(s.Generator));
        if (std::isnan(s.Value)) {
            EXPECT_FALSE(region.has(s.Generator));
        } else {
            // ASSERT ends this case before value() is read for a generator that was not written.
            ASSERT_TRUE(region.has(s.Generator));
            EXPECT_NEAR(region.value(s.Generator), s.Value, 0.01);
        }
    }
}

// Amplitude sustain is an attenuation of -200 log10 of the level, so 0.5 gives about 60.2 and a
// silent level the full 1000; filter sustain is the share below full times 1000, so 0.25 gives
// 750.
INSTANTIATE_TEST_SUITE_P(
    Cases, EnvelopeReduction,
    ::testing::Values(
        // Two silent points: the first segment is the delay, the attack starts after it.
        EnvelopeCase{"SilentStartIsADelay",
                     {{0.2, 0}, {0.1, 0}, {0.3, 1}, {0.4, 0.5}, {0, 0}},
                     3,
                     EnvelopeTarget::Amplitude,
                     {{kGenDelayVolEnv, tc(0.2)},
                      {kGenAttackVolEnv, tc(0.1)},
                      {kGenHoldVolEnv, kUnset},
                      {kGenDecayVolEnv, tc(0.3)},
                      {kGenSustainVolEnv, -200 * std::log10(0.5)},
                      {kGenReleaseVolEnv, tc(0.4)}}},
        // Sustain at full level with no decay: the hold becomes the decay.
        EnvelopeCase{"FullSustainMovesHoldToDecay",
                     {{0.1, 0}, {0.2, 1}, {0.5, 1}, {0, 0}},
                     2,
                     EnvelopeTarget::Amplitude,
                     {{kGenDelayVolEnv, kUnset},
                      {kGenAttackVolEnv, tc(0.1)},
                      {kGenHoldVolEnv, kUnset},
                      {kGenDecayVolEnv, tc(0.2)},
                      {kGenSustainVolEnv, 0},
                      {kGenReleaseVolEnv, tc(0.5)}}},
        // A peak held over two points before falling to a full-level sustain keeps one point of hold.
        EnvelopeCase{"HoldEndsOnePointAfterThePeak",
                     {{0.1, 0.5}, {0.2, 1}, {0.3, 1}, {0.4, 1}, {0, 0}},
                     3,
                     EnvelopeTarget::Filter,
                     {{kGenAttackModEnv, tc(0.1)},
                      {kGenHoldModEnv, tc(0.2)},
                      {kGenDecayModEnv, tc(0.3)},
                      {kGenSustainModEnv, 0},
                      {kGenReleaseModEnv, tc(0.4)}}},
        EnvelopeCase{"FilterSustainIsTheShareBelowFull",
                     {{0.3, 1}, {0.2, 0.25}, {0, 0}},
                     1,
                     EnvelopeTarget::Filter,
                     {{kGenAttackModEnv, kUnset},
                      {kGenDecayModEnv, tc(0.3)},
                      {kGenSustainModEnv, 750},
                      {kGenReleaseModEnv, tc(0.2)}}},
        EnvelopeCase{"SilentSustainIsFullAttenuation",
                     {{0.5, 1}, {0, 0}},
                     1,
                     EnvelopeTarget::Amplitude,
                     {{kGenDecayVolEnv, tc(0.5)}, {kGenSustainVolEnv, 1000}}},
        // A sustain index past the points and no points at all stay within what is there.
        EnvelopeCase{"SustainIndexPastTheEnd",
                     {{0.1, 1}, {0.2, 0.5}},
                     200,
                     EnvelopeTarget::Amplitude,
                     {{kGenDecayVolEnv, tc(0.1)}, {kGenSustainVolEnv, -200 * std::log10(0.5)}, {kGenReleaseVolEnv, kUnset}}},
        EnvelopeCase{"NoPointsLeavesFullSustain",
                     {},
                     0,
                     EnvelopeTarget::Amplitude,
                     {{kGenAttackVolEnv, kUnset}, {kGenDecayVolEnv, kUnset}, {kGenSustainVolEnv, 0}}}),
    [](const auto& caseInfo) { return test::test_name(caseInfo.param.Name); });

// Inputs at or below 0 hold at 20 and inputs at or above 1 hold at 17000, even for -3 and 5e36;
// 0.524 lands on 500, and halfway between two table inputs 1500 is expected within 1e-9.
TEST(HalionCutoff, FollowsTheTableBetweenItsPointsAndHoldsAtItsEnds)
{
    EXPECT_DOUBLE_EQ(cutoff_hz(0), 20);
    EXPECT_DOUBLE_EQ(cutoff_hz(-3), 20);
    EXPECT_DOUBLE_EQ(cutoff_hz(0.524), 500);
    EXPECT_NEAR(cutoff_hz((0.6436 + 0.7632) / 2), 1500, 1e-9);
    EXPECT_DOUBLE_EQ(cutoff_hz(1), 17000);
    EXPECT_DOUBLE_EQ(cutoff_hz(5e36), 17000);
}

}  // namespace
}  // namespace tk::halion
