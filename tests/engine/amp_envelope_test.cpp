/*
 * Tests the amplitude envelope by rendering one note of a constant, looped sample and comparing
 * the output level frame by frame with the expected curve. Times are in seconds at 44100 frames a
 * second and the expected lengths are rounded down to multiples of 4 frames. The checks cover a
 * linear attack, hold, a decay falling as the fourth power toward sustain, a release falling as
 * the eighth power, a linear fade for stolen voices, the sustain pedal, and MIDI sound controllers
 * that rescale the times.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/amp_envelope.h"
#include "engine/midi_input.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

using test::Rig;

// A constant looped sample played at its own rate: the output divided by
// the full level is the envelope itself.
struct EnvelopeRig {
    Rig rig;
    // Plain resampling, and a loop from 100 to 3900 keeps the note sounding for as long as any
    // test renders.
    explicit EnvelopeRig(const Zone& shape, int blockSize = 256) : rig(blockSize)
    {
        rig.engine.HQResampling = 0;
        Zone z = shape;
        z.LoopMode = kLoopContinuous;
        test::install_instrument(rig.engine, 0,
                                 test::samples_of(test::make_sample({.Frames = 4000, .LoopStart = 100, .LoopEnd = 3900},
                                                                    test::constant(1.0))),
                                 {z});
    }
    // Envelope level at a rendered frame.
    double level(int frame) const { return static_cast<double>(rig.left[static_cast<std::size_t>(frame)]) / full; }
    // 32767 / 32768 is the largest 16-bit sample value as a fraction; times the master gain of 0.5
    // it is what the output shows at envelope level 1.
    static constexpr double full = 32767.0 / 32768.0 * 0.5;  // stored value x master gain
};

// Starts from test::full_zone and sets the five envelope values; the times are seconds, sustain is
// a level where 1 is full.
Zone with(float attack, float hold, float decay, float sustain, float release)
{
    Zone z = test::full_zone();
    z.Attack = attack;
    z.Hold = hold;
    z.Decay = decay;
    z.Sustain = sustain;
    z.Release = release;
    return z;
}

TEST(AmpEnvelope, AttackRampsLinearlyToFullLevel)
{
    EnvelopeRig r(with(0.1f, 0, 0, 1, 0.1f));
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(8192);
    // 0.1 s is 4410 frames; rounded down to a multiple of 4 that is 4408, so frame 2204 should be
    // at level 0.5.
    const int length = 4408;  // 4410 frames rounded down to a multiple of 4
    for (int f : {0, 1000, 2204, 4404}) EXPECT_NEAR(r.level(f), static_cast<double>(f) / length, 1e-4) << f;
    EXPECT_NEAR(r.level(length), 1.0, 1e-6);
    EXPECT_NEAR(r.level(8000), 1.0, 1e-6);
}

TEST(AmpEnvelope, VeryShortAttackStartsAtFullLevel)
{
    EnvelopeRig r(with(0.0005f, 0, 0, 1, 0.1f));
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(256);
    // The attack here would last about 22 frames, yet the very first frame is already at full
    // level.
    EXPECT_NEAR(r.level(0), 1.0, 1e-6);
}

TEST(AmpEnvelope, DecayFallsAsTheFourthPowerTowardSustainAfterTheHold)
{
    EnvelopeRig r(with(0, 0.05f, 0.1f, 0.5f, 0.1f));
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(16384);
    // 0.05 s = 2205 frames gives 2204 and 0.15 s = 6615 gives 6612, so the decay lasts 4408
    // frames.
    const int start = 2204, end = 6612;  // 0.05 s and 0.15 s, rounded down to multiples of 4
    EXPECT_NEAR(r.level(start - 4), 1.0, 1e-6);
    for (int m : {0, 1000, 3000}) {
        double p = 1.0 - static_cast<double>(m) / (end - start);
        // At m = 1000, p = 1 - 1000/4408 = 0.773 and p^4 = 0.357, so the level is about 0.679.
        EXPECT_NEAR(r.level(start + m), std::pow(p, 4) * 0.5 + 0.5, 1e-4) << m;
    }
    EXPECT_NEAR(r.level(12000), 0.5, 1e-6);
    // Holding at sustain 0.5 keeps the voice alive.
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 1);
}

TEST(AmpEnvelope, ReleaseFallsAsTheEighthPowerFromTheLevelReached)
{
    EnvelopeRig r(with(0, 0, 0.1f, 0.5f, 0.2f));
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(8192);  // sustaining at 0.5
    r.rig.midi(0, 0x80, 60, 0);
    r.rig.render(8192 + 2048);
    // 0.2 s release is 8820 frames, already a multiple of 4.
    const int length = 8820;
    EXPECT_NEAR(r.level(8192), 0.5, 1e-4);
    EXPECT_NEAR(r.level(8192 + length / 2), 0.5 / 256, 1e-5);  // half way: (1/2)^8
    // A quarter of the way through, (0.75)^8 is about 0.100, so the level is about 0.050.
    EXPECT_NEAR(r.level(8192 + length / 4), 0.5 * std::pow(0.75, 8), 1e-4);
    // Four frames past the release length the output is exactly zero and the voice has been freed.
    EXPECT_EQ(r.level(8192 + length + 4), 0.0);
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 0);
}

TEST(AmpEnvelope, ReleaseDuringTheAttackStartsFromTheAttackLevel)
{
    EnvelopeRig r(with(1.0f, 0, 0, 1, 0.1f));
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(11024);
    r.rig.midi(0, 0x80, 60, 0);
    r.rig.render(1024);
    // After 11024 of the 44100 attack frames the level is about 0.25, and the release starts from
    // there, not from 1.
    double reached = 11024.0 / 44100;
    EXPECT_NEAR(r.level(11024), reached, 1e-3);
    // The release length used is that of 0.1 s, 4408 frames.
    EXPECT_NEAR(r.level(11024 + 1), reached * std::pow(1.0 - 1.0 / 4408, 8), 1e-3);
}

TEST(AmpEnvelope, StolenVoicesFadeOutLinearly)
{
    EnvelopeRig r(with(0, 0, 0, 1, 2.0f));
    // With room for one voice, the note on part 1 takes the voice of the note on part 0.
    r.rig.engine.PolyphonyLimiter = 1;
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(1024);
    r.rig.engine.Parts[1].Instrument = r.rig.engine.Parts[0].Instrument;
    r.rig.engine.Parts[1].Out = 1;  // the stealing note sounds elsewhere
    r.rig.midi(0, 0x91, 61, 127);
    r.rig.render(2048);
    // The fade takes 880 frames whatever the zone's 2 s release.
    const int length = 880;  // 0.02 s
    for (int m : {0, 220, 440, 660}) EXPECT_NEAR(r.level(1024 + m), 1.0 - static_cast<double>(m) / length, 2e-3) << m;
    EXPECT_EQ(r.level(1024 + length + 4), 0.0);
}

TEST(AmpEnvelope, ZeroSustainEndsTheVoiceAtTheEndOfItsDecayWhileHeld)
{
    EnvelopeRig r(with(0, 0, 1.0f, 0.0f, 0.1f));
    r.rig.midi(0, 0x90, 60, 127);
    // The 1 s decay ends at 44100 frames, beyond the first 40960; the voice ends there while the
    // key is still down.
    r.rig.render(40960);
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 1);
    r.rig.render(4096);
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 0);
    // Half way through the decay p = 0.5, and 0.5^4 = 0.0625 with sustain 0.
    EXPECT_NEAR(r.level(22050), std::pow(0.5, 4), 1e-3);
}

TEST(AmpEnvelope, ReleaseWaitsForThePedalThenRunsItsOwnTime)
{
    EnvelopeRig r(with(0, 0, 0, 1, 0.1f));
    // Controller 64 at 127 holds the note past its note-off.
    r.rig.midi(0, 0xB0, 64, 127);
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.midi(0, 0x80, 60, 0);
    r.rig.render(4096);
    EXPECT_NEAR(r.level(4000), 1.0, 1e-6);
    r.rig.midi(0, 0xB0, 64, 0);
    r.rig.render(8192);
    // The release starts when the pedal lifts at frame 4096; 2204 frames later is half of 4408, so
    // (1/2)^8 = 1/256.
    EXPECT_NEAR(r.level(4096 + 2204), 1.0 / 256, 1e-5);
    EXPECT_EQ(test::sounding_voices(r.rig.engine), 0);
}

TEST(AmpEnvelope, SoundControllersShapeTheTimes)
{
    PartSlot part;
    struct Case {
        int controller, value;
        float in, out;
    };
    // The expected values fit: value 64 leaves the time, below 64 it is scaled by (value/64)^2, as
    // 4 s at 16 gives 0.25, and above 64 it grows by ((value-64)/64)^2 times (50 - in), as 2 s at
    // 96 gives 14.
    const Case cases[] = {
        {kSoundAttack, 64, 1.0f, 1.0f},
        {kSoundAttack, 0, 1.0f, 0.0f},
        {kSoundAttack, 32, 1.0f, 0.25f},
        {kSoundAttack, 127, 1.0f, 1.0f + (63.0f / 64) * (63.0f / 64) * 49.0f},
        {kSoundRelease, 96, 2.0f, 2.0f + 0.25f * 48.0f},
        {kSoundDecay, 16, 4.0f, 0.25f},
    };
    for (const Case& c : cases) {
        part.SoundController[c.controller] = {c.value, 1};
        EXPECT_NEAR(shape_time_by_controller(part, c.controller, c.in), c.out, 1e-5) << c.controller << "=" << c.value;
        // Clearing Changed makes the same stored value have no effect.
        part.SoundController[c.controller].Changed = 0;
        EXPECT_EQ(shape_time_by_controller(part, c.controller, c.in), c.in) << "unchanged controllers do nothing";
    }
}

TEST(AmpEnvelope, Controller73AtZeroRemovesTheAttack)
{
    EnvelopeRig r(with(0.5f, 0, 0, 1, 0.1f));
    // Controller 73 set to 0 before the note-on applies to that note's attack.
    r.rig.midi(0, 0xB0, 73, 0);
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(256);
    EXPECT_NEAR(r.level(0), 1.0, 1e-6);
}

}  // namespace
}  // namespace tk
