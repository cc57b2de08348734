#include "loading/exb/exb_envelopes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tk {
namespace {

using exb::reduce_envelope;
using exb::SixStageEnvelope;

TEST(ExbEnvelopes, TablesInterpolateBetweenTheirPointsAndHoldTheirEnds)
{
    EXPECT_DOUBLE_EQ(exb::stage_seconds(-1), 0);
    EXPECT_DOUBLE_EQ(exb::stage_seconds(0.18536), 1);
    EXPECT_NEAR(exb::stage_seconds((0.18536 + 0.19190) / 2), 1.05, 1e-9);
    EXPECT_DOUBLE_EQ(exb::stage_seconds(0.96112), 150000);
    EXPECT_DOUBLE_EQ(exb::stage_seconds(2), 150000);

    EXPECT_DOUBLE_EQ(exb::cutoff_hz(-0.5), 57);
    EXPECT_NEAR(exb::cutoff_hz(std::log(1000.0 / 57) / std::log(20000.0 / 57)), 1000, 1e-6);
    EXPECT_NEAR(exb::cutoff_hz(std::log(1100.0 / 57) / std::log(20000.0 / 57)), 1100, 10);
    EXPECT_DOUBLE_EQ(exb::cutoff_hz(1.5), 20000);
}

// Normalised times of 1, 2, 3 and 4 seconds and of 0.5 and 0.1 seconds.
SixStageEnvelope with_levels(float l0, float l1, float l2, float l3, float l4 = 0, float l5 = 0)
{
    return {{0.18536f, 0.23309f, 0.26134f, 0.28158f, 0.13908f, 0.04532f}, {l0, l1, l2, l3, l4, l5}};
}

TEST(ExbEnvelopes, StagesAreScaledByTheLevelTheyTravelAndSortedByTheLevelShape)
{
    struct Case {
        float l0, l1, l2, l3;
        double attack, hold, decay, sustain;
    };
    const Case cases[] = {
        // Rising to full, holding: attack takes the first stage, the flat ones hold.
        {100, 100, 100, 100, 1, 2 + 3, 4, 100},
        // Rising in steps: everything up to the sustain level is attack.
        {25, 50, 75, 100, (1 + 2 + 3 + 4) * 0.25, 0, 0, 100},
        // Up, then down to a sustain: decay of both falling stages.
        {100, 100, 50, 20, 1, 2, 3 * 0.5 + 4 * 0.3, 20},
        // Levels of 0 from the start: no attack, and a sustain of 0 after a decay.
        {0, 0, 0, 0, 0, 3, 4, 0},
        // V > W = X < Y with V above half: the middle holds.
        {80, 40, 40, 60, 1 * 0.8, 2 * 0.4 + 3, 4 * 0.2, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.l0 << " " << c.l1 << " " << c.l2 << " " << c.l3);
        const auto r = reduce_envelope(with_levels(c.l0, c.l1, c.l2, c.l3));
        EXPECT_NEAR(r.Attack, c.attack, 1e-4);
        EXPECT_NEAR(r.Hold, c.hold, 1e-4);
        EXPECT_NEAR(r.Decay, c.decay, 1e-4);
        EXPECT_DOUBLE_EQ(r.Sustain, c.sustain);
        EXPECT_DOUBLE_EQ(r.Delay, 0);
    }
}

TEST(ExbEnvelopes, ReleaseIsBothReleaseStagesUnlessALevelEndsOne)
{
    // Release 1 (0.5 s) is a time, not a rate; release 2 (0.1 s) travels from L4 to L5.
    EXPECT_NEAR(reduce_envelope(with_levels(100, 100, 100, 100, 50, 0)).Release, 0.5 + 0.1 * 0.5, 1e-4);
    EXPECT_NEAR(reduce_envelope(with_levels(100, 100, 100, 100, 100, 0)).Release, 0.1, 1e-4);
    EXPECT_NEAR(reduce_envelope(with_levels(100, 100, 100, 100, 0, 0)).Release, 0.5, 1e-4);
}

}  // namespace
}  // namespace tk
