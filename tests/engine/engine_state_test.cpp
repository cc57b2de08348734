/*
 * Checks the engine's default state and the free helpers that change it: panning, master level,
 * solo and mute silencing, controller reset, collection of unused instruments, part linking with
 * owner re-election, and the count of resident sample bytes. Each test builds its own EngineState
 * or test::Rig, so no state carries over between tests. The collection test depends on call order.
 * A note must be started, rendered, released and rendered again before the part drops its
 * instrument, so that only a releasing voice still refers to it.
 */
#include <gtest/gtest.h>

#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

TEST(EngineState, FreshEngineHasTheDocumentedDefaults)
{
    EngineState engine;
    // Each of the kPartCount parts starts on the channel equal to its index, unsilenced and with
    // no instrument.
    for (int i = 0; i < kPartCount; ++i) {
        EXPECT_EQ(engine.PartChannel[i], i);
        EXPECT_EQ(engine.PartSilenced[i], 0);
        const PartSlot& p = engine.Parts[static_cast<std::size_t>(i)];
        EXPECT_EQ(p.PitchBend, 2);
        EXPECT_FLOAT_EQ(p.Velocity, 2.0f);
        EXPECT_FLOAT_EQ(p.Cutoff, 20000.0f);
        // In MIDI numbering controller 7 is volume and 10 is pan, so a fresh part starts at full
        // volume and centred.
        EXPECT_EQ(p.ControllerValues[7], 127);
        EXPECT_EQ(p.ControllerValues[10], 64);
        EXPECT_EQ(p.ControllerValues[74], 64);
        EXPECT_EQ(p.Instrument, nullptr);
    }
    // The two master values agree: -6 dB at six decibels per doubling is a gain of 0.5.
    EXPECT_FLOAT_EQ(engine.MasterLevel, -6.0f);
    EXPECT_FLOAT_EQ(engine.MasterGain, 0.5f);
    EXPECT_FLOAT_EQ(engine.SampleRate, 44100.0f);
    EXPECT_EQ(engine.BlockSize, 2048);
    EXPECT_EQ(engine.HQResampling, 2);
    EXPECT_EQ(test::sounding_voices(engine), 0);
}

TEST(EngineState, PanLawIsUnityAtCentreAndSilentOnTheFarSide)
{
    EngineState engine;
    // Pan runs from -500 to 500 with 0 at centre; a centred part keeps unity gain on both sides
    // rather than being cut.
    EXPECT_EQ(engine.pan_left(0), 1.0f);
    EXPECT_EQ(engine.pan_right(0), 1.0f);
    EXPECT_EQ(engine.pan_left(500), 0.0f);
    EXPECT_EQ(engine.pan_right(500), 1.0f);
    EXPECT_EQ(engine.pan_right(-500), 0.0f);
    EXPECT_EQ(engine.pan_left(-500), 1.0f);
    // The far side falls off as a square: at 250 the left gain is (1 - 250/500)^2 = 0.25.
    EXPECT_NEAR(engine.pan_left(250), 0.25f, 1e-6);  // (1 - 0.5)^2
}

TEST(EngineState, MasterLevelConvertsAtSixDecibelsPerDoubling)
{
    EngineState engine;
    set_master_level(engine, 0.0f);
    EXPECT_FLOAT_EQ(engine.MasterGain, 1.0f);
    // 12 dB is two doublings, so the gain is 2 x 2 = 4.
    set_master_level(engine, 12.0f);
    EXPECT_FLOAT_EQ(engine.MasterGain, 4.0f);
    // A level far above the top is clamped to 96 dB.
    set_master_level(engine, 500.0f);
    EXPECT_FLOAT_EQ(engine.MasterLevel, 96.0f);
}

TEST(EngineState, SoloAndMuteSilenceTheRightParts)
{
    struct Case {
        std::vector<int> solo, mute;
        std::vector<int> audible;
    };
    // Each case lists soloed parts, muted parts and parts that must stay audible. The fourth shows
    // a mute on part 4 wins over its solo, and the fifth that without a solo a mute on 5 leaves
    // its neighbours 4 and 6 playing.
    const Case cases[] = {
        {{}, {}, {0, 1, 2, 3, 4, 15}}, {{2}, {}, {2}}, {{2, 4}, {}, {2, 4}}, {{2, 4}, {4}, {2}},
        {{}, {5}, {0, 1, 2, 3, 4, 6}},
    };
    for (const Case& c : cases) {
        EngineState engine;
        for (int p : c.solo) engine.Parts[static_cast<std::size_t>(p)].Solo = 1;
        for (int p : c.mute) engine.Parts[static_cast<std::size_t>(p)].Mute = 1;
        update_silencing(engine);
        for (int p : c.audible) EXPECT_EQ(engine.PartSilenced[p], 0) << "part " << p;
        int audibleCount = 0;
        for (int p = 0; p < kPartCount; ++p) audibleCount += engine.PartSilenced[p] == 0;
        // Without a solo the audible list is only a sample of the unmuted parts, so the exact
        // count is checked only when some part is soloed.
        if (!c.solo.empty()) {
            EXPECT_EQ(audibleCount, static_cast<int>(c.audible.size()));
        }
    }
}

TEST(EngineState, ControllerResetLeavesController127Alone)
{
    PartSlot part;
    part.ControllerValues[127] = 99;
    part.ControllerValues[20] = 5;
    part.SustainPedal = 127;
    part.SoundController[kSoundCutoff] = {10, 1};
    // The reset zeroes ordinary controllers, puts 8 back to 64, releases the sustain pedal and
    // returns the cutoff sound controller to 64 with its changed flag clear, while controller 127
    // keeps its value.
    reset_part_controllers(part);
    EXPECT_EQ(part.ControllerValues[127], 99);
    EXPECT_EQ(part.ControllerValues[20], 0);
    EXPECT_EQ(part.ControllerValues[8], 64);
    EXPECT_EQ(part.SustainPedal, 0);
    EXPECT_EQ(part.SoundController[kSoundCutoff].Value, 64);
    EXPECT_EQ(part.SoundController[kSoundCutoff].Changed, 0);
}

TEST(EngineState, InstrumentHeldOnlyByAReleasingVoiceSurvivesCollection)
{
    test::Rig rig;
    SampleInfo s = test::make_sample({.Frames = 44100, .LoopStart = 100, .LoopEnd = 44000}, test::sine(0.01));
    Zone z = test::full_zone();
    z.LoopMode = kLoopContinuous;
    z.Release = 0.5f;
    // A continuous loop keeps the voice sounding until its release ends, so only the note-off
    // decides when the instrument can be freed.
    Instrument& instrument = test::install_instrument(rig.engine, 0, test::samples_of(std::move(s)), {z});
    // Status 0x90 is a note-on on channel 0 (key 60, velocity 100) and 0x80 the matching note-off;
    // the 256 frames rendered after it leave the voice inside its 0.5 s release.
    rig.midi(0, 0x90, 60, 100);
    rig.render(512);
    rig.midi(0, 0x80, 60, 0);
    rig.render(256);
    rig.engine.Parts[0].Instrument = nullptr;  // the part moves on
    collect_unreferenced_instruments(rig.engine);
    // The part no longer refers to the instrument but the releasing voice does, so collection must
    // leave it in place.
    EXPECT_FALSE(instrument.is_free());
    // 44100 frames is one second at the default rate, longer than the 0.5 s release.
    rig.render(44100);  // the release ends
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
    collect_unreferenced_instruments(rig.engine);
    EXPECT_TRUE(instrument.is_free());
}

TEST(EngineState, LinkingSharesTheInstrumentAndReelectionPicksTheLowestPart)
{
    EngineState engine;
    Zone z = test::full_zone();
    z.Attack = 0.2f;
    Zone z2 = test::full_zone();
    z2.Attack = 0.6f;
    // The two zones on part 3 have attacks 0.2 and 0.6; part 5 starts with its own attack
    // override.
    Instrument& instrument = test::install_instrument(engine, 3, {}, {z, z2});
    engine.Parts[5].Flags.Attack = 1;
    engine.Parts[5].Attack = 9.0f;
    link_part(engine, 5, 3);
    EXPECT_EQ(engine.Parts[5].Instrument, &instrument);
    // A link to part 3 is stored as 4, one above the target's index, and linking drops the part's
    // own attack override in favour of the zones' midpoint.
    EXPECT_EQ(engine.Parts[5].LinkedPart, 4);
    EXPECT_EQ(engine.Parts[5].Flags.Attack, 0);
    EXPECT_FLOAT_EQ(engine.Parts[5].Attack, 0.4f);  // midpoint of the zones

    // Marking part 3 as linked to part 5 (stored as 6) leaves the instrument with no owner.
    // Re-election makes the lowest user, part 3, the owner with 0, while part 5 keeps its link.
    engine.Parts[3].LinkedPart = 6;  // every user linked: nobody owns it
    reelect_owners(engine);
    EXPECT_EQ(engine.Parts[3].LinkedPart, 0);
    EXPECT_EQ(engine.Parts[5].LinkedPart, 4);

    // Both calls must be ignored, so part 7 stays without an instrument.
    link_part(engine, 7, 7);   // a part cannot link to itself
    link_part(engine, 99, 3);  // nor can a part that does not exist
    EXPECT_EQ(engine.Parts[7].Instrument, nullptr);
}

TEST(EngineState, ResidentBytesCountEveryFormatAndBothStreams)
{
    EngineState engine;
    std::vector<SampleInfo> samples;
    // 24-bit stereo, 100 frames: 3 bytes x 2 channels x 100 = 600.
    samples.push_back(test::make_sample({.Bits = 24, .Channels = 2, .Frames = 100}, test::constant(0)));
    // Format 33 is the 4-byte float format, so 10 mono frames take 40 bytes.
    samples.push_back(test::make_sample({.Bits = 33, .Channels = 1, .Frames = 10}, test::constant(0)));
    // Two 16-bit streams of 10 frames add 2 x 10 x 2 = 40, for the expected total of 680.
    samples.push_back(
        test::make_sample({.Bits = 16, .Channels = 2, .TwoStreams = true, .Frames = 10}, test::constant(0)));
    test::install_instrument(engine, 0, std::move(samples), {test::full_zone()});
    count_resident_bytes(engine);
    EXPECT_EQ(engine.ResidentBytes, 3 * 100 * 2 + 4 * 10 + 2 * 10 * 2);
}

}  // namespace
}  // namespace tk
