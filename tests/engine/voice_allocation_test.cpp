/*
 * Tests how the engine turns MIDI into voices: which events count, how voices are picked and
 * stolen, which zone a condition selects, release triggers, pedals, loop modes, exclusive groups,
 * program changes, pitch bend, start pitch and gain, crossfades and gain ramps. Each test builds a
 * `Rig`, puts an instrument on part 0 with the `test::` helpers, and then drives it one of two
 * ways. It either queues events with `rig.midi` and delivers them through `flush_events` or
 * `render`, or it calls `note_on`, `control_change` and the like directly on the engine. It then
 * reads fields of the voices that are still sounding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/midi_input.h"
#include "engine/voice_allocation.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

using test::Rig;

// A sine sample of `frames` frames whose loop leaves 441 frames at each end; with the default
// length the loop runs from 441 to 43659.
SampleInfo looped_tone(int frames = 44100)
{
    return test::make_sample({.Frames = frames, .LoopStart = 441, .LoopEnd = frames - 441}, test::sine(0.01));
}

// A full zone limited to keys `lowKey..highKey` that loops continuously, so its voices sound until
// they are released or stolen.
Zone looped_zone(int lowKey = 0, int highKey = 127)
{
    Zone z = test::full_zone();
    z.LowKey = static_cast<short>(lowKey);
    z.HighKey = static_cast<short>(highKey);
    z.LoopMode = kLoopContinuous;
    return z;
}

// Scans the whole pool and keeps only voices that are sounding; a negative `part` or `key` matches
// any. The pointers point into the engine's own pool, so they stay valid only while that engine
// lives, and a voice that stops later still shows through them.
std::vector<Voice*> voices_of(EngineState& engine, int part = -1, int key = -1)
{
    std::vector<Voice*> found;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (v.sounding() && (part < 0 || v.Part == part) && (key < 0 || v.Key == key)) found.push_back(&v);
    }
    return found;
}

// Part 1 is given part 0's instrument and listens on channel 0 as well, so a single note-on on
// channel 0 must start one voice on each part, and a note-on with velocity 0 must then release
// both.
TEST(NoteEvents, VelocityZeroIsANoteOffAndTwoPartsOnOneChannelBothPlay)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    // Both parts point at the same `Instrument`, so there is no second install.
    rig.engine.Parts[1].Instrument = rig.engine.Parts[0].Instrument;
    rig.engine.PartChannel[1] = 0;
    rig.midi(0, 0x90, 60, 100);
    rig.flush_events();
    EXPECT_EQ(voices_of(rig.engine, 0).size(), 1u);
    EXPECT_EQ(voices_of(rig.engine, 1).size(), 1u);
    rig.midi(0, 0x90, 60, 0);
    rig.flush_events();
    for (Voice* v : voices_of(rig.engine)) {
        EXPECT_EQ(v->NoteOffSeen, 1);
        EXPECT_TRUE(v->release_started());
    }
}

// Checks that malformed events and out-of-range arguments start nothing extra: afterwards exactly
// two voices sound, and rendering with them must not read or write outside any array.
TEST(NoteEvents, JunkEventsAndOutOfRangeValuesDoNothing)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    vst::VstEventList<8> list;
    list.add_midi(-50, 0x90, 60, 100);      // negative delta counts as 0
    list.add_midi(1 << 30, 0x90, 61, 100);  // far past the block
    list.add_midi(0, 0xF0, 1, 2);           // system message
    list.add_midi(0, 0x95, 200, 255);       // data bytes masked to 7 bits, part 5 is empty
    vst::VstEvents* events = list.events();
    // Index 2 is the system message added third; changing its type means the list also holds one
    // event that is not MIDI at all.
    vst::event_at(*events, 2)->type = 99;  // not a MIDI event
    process_events(rig.engine, events, false);
    // A null event list must be accepted and do nothing.
    process_events(rig.engine, nullptr, false);
    note_on(rig.engine, -1, 60, 100, 0);
    note_on(rig.engine, 16, 60, 100, 0);
    note_on(rig.engine, 0, 128, 100, 0);
    note_on(rig.engine, 0, 60, 0, 0);
    note_on(rig.engine, 0, 60, 128, 0);
    control_change(rig.engine, 0, 200, 1, 0);
    control_change(rig.engine, 40, 7, 1, 0);
    pitch_bend(rig.engine, 99, 0, 0);
    EXPECT_EQ(test::sounding_voices(rig.engine), 2);
    rig.render(2048);  // renders without touching anything out of bounds
    // The key-60 voice came from the event with delta -50, so an offset of 0 shows that negative
    // deltas are clamped.
    EXPECT_EQ(voices_of(rig.engine, 0, 60)[0]->StartOffset, 0);
}

// While `Busy` is nonzero the whole event list is dropped, so the note-on queued here never starts
// a voice.
TEST(NoteEvents, BusyEngineIgnoresTheWholeList)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    rig.engine.Busy = 1;
    rig.midi(0, 0x90, 60, 100);
    rig.flush_events();
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
}

// Four zones that may not sound: sample index 7 when there are only two samples, index -1, sample
// 0 with frame counts but no data, and sample 1 with 12-bit samples. None of them may start a
// voice.
TEST(NoteEvents, InvalidSampleIndexesAndUnplayableSamplesNeverSound)
{
    Rig rig;
    SampleInfo noData;
    noData.FrameCount = noData.ResidentFrames = 100;
    SampleInfo badBits = looped_tone();
    badBits.Bits = 12;
    Zone outOfRange = looped_zone();
    outOfRange.SampleIndex = 7;
    Zone negative = looped_zone();
    negative.SampleIndex = -1;
    Zone first = looped_zone(), second = looped_zone();
    second.SampleIndex = 1;
    test::install_instrument(rig.engine, 0, test::samples_of(std::move(noData), std::move(badBits)),
                             {outOfRange, negative, first, second});
    rig.midi(0, 0x90, 60, 100);
    rig.render(512);
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
}

// Keys `i % 128` hit every key twice, and the 256 notes are expected to fill the pool. The next
// note must then steal voice 0, the oldest, by giving it a 0.02 s release and setting `Stolen`,
// while voice 1 keeps playing.
TEST(VoiceAllocation, WithoutALimitThe257thAllocationFadesOutTheFirstVoice)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    for (int i = 0; i < 256; ++i) note_on(rig.engine, 0, i % 128, 100, 0);
    EXPECT_FALSE(rig.engine.voice(0).release_started());
    note_on(rig.engine, 0, 1, 100, 0);
    EXPECT_TRUE(rig.engine.voice(0).release_started());
    EXPECT_EQ(rig.engine.voice(0).Stolen, 1);
    EXPECT_FLOAT_EQ(rig.engine.voice(0).ReleaseTime, 0.02f);
    EXPECT_FALSE(rig.engine.voice(1).release_started());
}

// With a limit of four, the fifth note releases the oldest note, key 60, on a linear ramp. After
// 1024 more frames, which cover the 20 ms fade, that voice has ended and four voices are left. The
// first render makes the four notes sound before the fifth one arrives.
TEST(VoiceAllocation, ALimitOfFourFadesTheFirstNoteAtTheFifthAndEndsItWithin20ms)
{
    Rig rig;
    rig.engine.PolyphonyLimiter = 4;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    for (int key = 60; key < 64; ++key) rig.midi(0, 0x90, key, 100);
    rig.render(256);
    EXPECT_EQ(test::sounding_voices(rig.engine), 4);
    rig.midi(0, 0x90, 64, 100);
    rig.flush_events();
    EXPECT_TRUE(voices_of(rig.engine, 0, 60)[0]->release_started());
    EXPECT_TRUE(voices_of(rig.engine, 0, 60)[0]->ReleaseLinear);
    rig.render(1024);  // 0.02 s is 880 frames
    EXPECT_TRUE(voices_of(rig.engine, 0, 60).empty());
    EXPECT_EQ(test::sounding_voices(rig.engine), 4);
}

// A negative limit and limits above the pool size must neither index past the pool nor let more
// than `kVoiceCount` voices sound, even after 1000 note-ons.
TEST(VoiceAllocation, AbsurdLimitsStayInsideThePool)
{
    for (int limit : {-5, 384, 100000}) {
        Rig rig;
        rig.engine.PolyphonyLimiter = limit;
        test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
        for (int i = 0; i < 1000; ++i) note_on(rig.engine, 0, i % 128, 100, 0);
        EXPECT_LE(test::sounding_voices(rig.engine), kVoiceCount);
    }
}

// An instrument whose zone i plays sample i, so a voice tells which zone started it.
std::vector<SampleInfo> tones(int count)
{
    std::vector<SampleInfo> samples;
    // 8820-frame tones keep each sample short enough that the one-shot test can render them to
    // their end.
    for (int i = 0; i < count; ++i) samples.push_back(looped_tone(8820));
    return samples;
}

// Reads the zone's sample index through `ZoneRef`; with `tones()` the sample index is also the
// zone's position in the instrument.
int zone_index(const Voice& v) { return v.ZoneRef->SampleIndex; }

// Builds a looped zone carrying one condition of `kind` that holds for values `low..high`, each
// cast to 8 bits.
Zone conditioned(int sampleIndex, std::uint8_t kind, int low, int high)
{
    Zone z = looped_zone();
    z.SampleIndex = sampleIndex;
    z.ConditionCount = 1;
    z.Conditions[0].Kind = kind;
    z.Conditions[0].Low = static_cast<std::uint8_t>(low);
    z.Conditions[0].High = static_cast<std::uint8_t>(high);
    return z;
}

// Three zones with round-robin length 3 and positions 0, 1 and 2 should take turns, giving 0,1,2
// three times over, so position 1 plays notes 2, 5 and 8. All sound off and `stop_all_voices`
// between notes keep exactly one voice alive per note and must not reset the round-robin counter.
TEST(ZoneSelection, RoundRobinPositionOneSoundsOnTheSecondFifthAndEighthNote)
{
    Rig rig;
    std::vector<Zone> zones;
    for (int position = 0; position < 3; ++position) {
        Zone z = conditioned(position, kCondRoundRobin, 0, 0);
        z.RoundRobinLength = 3;
        z.RoundRobinPosition = static_cast<short>(position);
        zones.push_back(z);
    }
    test::install_instrument(rig.engine, 0, tones(3), zones);
    std::vector<int> played;
    for (int note = 0; note < 9; ++note) {
        note_on(rig.engine, 0, 60, 100, 0);
        auto v = voices_of(rig.engine);
        ASSERT_EQ(v.size(), 1u);
        played.push_back(zone_index(*v[0]));
        all_sound_off(rig.engine, 0, 0);
        stop_all_voices(rig.engine);
    }
    EXPECT_EQ(played, (std::vector<int>{0, 1, 2, 0, 1, 2, 0, 1, 2}));
}

// Both zones start at key 36, so the switch keys 24 and 25 lie outside the playing range. Until a
// switch key has been struck no zone plays. Key 25 selects zone 1 and a later key 24 selects zone
// 0, so the key-62 voice must come from zone 0. `HasKeyswitches` is set on the preset after the
// install.
TEST(ZoneSelection, KeyswitchesSelectZonesByTheLastSwitchKey)
{
    Rig rig;
    std::vector<Zone> zones = {conditioned(0, kCondKeyswitch, 24, 24), conditioned(1, kCondKeyswitch, 25, 25)};
    for (Zone& z : zones) {
        z.LowKey = 36;
        z.KeyswitchLow = 24;
        z.KeyswitchHigh = 25;
    }
    Instrument& instrument = test::install_instrument(rig.engine, 0, tones(2), zones);
    instrument.Presets[0].HasKeyswitches = 1;
    note_on(rig.engine, 0, 60, 100, 0);  // no switch hit yet
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
    note_on(rig.engine, 0, 25, 100, 0);  // the switch itself plays nothing
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
    note_on(rig.engine, 0, 60, 100, 0);
    ASSERT_EQ(voices_of(rig.engine).size(), 1u);
    EXPECT_EQ(zone_index(*voices_of(rig.engine)[0]), 1);
    note_on(rig.engine, 0, 24, 100, 0);
    note_on(rig.engine, 0, 62, 100, 0);
    EXPECT_EQ(zone_index(*voices_of(rig.engine, 0, 62)[0]), 0);
}

// Condition kind 1 is paired with controller 1 here, while channel pressure and poly pressure on
// key 60 are written straight into the part's state. In every case the value 100 falls in 64..127,
// so only zone 1 may sound.
TEST(ZoneSelection, ControllerPressureAndRandomSwitches)
{
    struct Case {
        std::uint8_t kind;
        void (*set)(EngineState&, int value);
    };
    const Case cases[] = {
        {1, [](EngineState& e, int v) { control_change(e, 0, 1, v, 0); }},
        {kCondChannelPressure, [](EngineState& e, int v) { e.Parts[0].ChannelPressure = v; }},
        {kCondPolyPressure, [](EngineState& e, int v) { e.Parts[0].PolyPressure[60] = v; }},
    };
    for (const Case& c : cases) {
        Rig rig;
        test::install_instrument(rig.engine, 0, tones(2),
                                 {conditioned(0, c.kind, 0, 63), conditioned(1, c.kind, 64, 127)});
        c.set(rig.engine, 100);
        note_on(rig.engine, 0, 60, 100, 0);
        ASSERT_EQ(voices_of(rig.engine).size(), 1u) << int(c.kind);
        EXPECT_EQ(zone_index(*voices_of(rig.engine)[0]), 1) << int(c.kind);
    }
    // Random: the two halves of the range together always give exactly one voice.
    Rig rig;
    test::install_instrument(rig.engine, 0, tones(2),
                             {conditioned(0, kCondRandom, 0, 63), conditioned(1, kCondRandom, 64, 127)});
    // The two random ranges, 0..63 and 64..127, cover every value without overlap, so each note
    // must start exactly one voice; over 64 notes both zones are expected to turn up at least
    // once.
    int seen[2] = {};
    for (int i = 0; i < 64; ++i) {
        note_on(rig.engine, 0, 60, 100, 0);
        auto v = voices_of(rig.engine);
        ASSERT_EQ(v.size(), 1u);
        ++seen[zone_index(*v[0])];
        stop_all_voices(rig.engine);
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// Zone 0 is the played note, with an optional attack in seconds. Zone 1 plays sample 1 as a
// release-trigger zone, and the preset is flagged as having release zones so note-offs look for
// it.
struct ReleaseRig {
    Rig rig;
    ReleaseRig(float attack = 0)
    {
        Zone note = looped_zone();
        note.Attack = attack;
        Zone release = conditioned(1, kCondReleaseTrigger, 64, 127);
        Instrument& instrument = test::install_instrument(rig.engine, 0, tones(2), {note, release});
        instrument.Presets[0].HasReleaseZones = 1;
    }
    // Keeps only the sounding voices that a note-off started, which tells them apart from the
    // note's own voice.
    std::vector<Voice*> release_voices()
    {
        std::vector<Voice*> found;
        for (Voice* v : voices_of(rig.engine))
            if (v->TriggerKind == kTriggerRelease) found.push_back(v);
        return found;
    }
};

TEST(ReleaseTriggers, NoteOffStartsTheReleaseZoneAtTheNotesLevelWithoutLooping)
{
    ReleaseRig r(1.0f);  // 1 s attack
    r.rig.midi(0, 0x90, 60, 127);
    r.rig.render(11025);
    EXPECT_TRUE(r.release_voices().empty());
    r.rig.midi(0, 0x80, 60, 0);
    r.rig.flush_events();
    auto released = r.release_voices();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0]->Looping, 0);
    EXPECT_EQ(zone_index(*released[0]), 1);
    EXPECT_NEAR(released[0]->StartLevel, 0.25, 0.01);  // a quarter into the attack
    EXPECT_NEAR(released[0]->Gain, 0.25f * released[0]->VelocityGain, 0.01f);
}

// A note-off with no note sounding still starts the release zone, and at velocity 127.
TEST(ReleaseTriggers, WithoutASoundingNoteTheReleaseZonePlaysAtFullVelocity)
{
    ReleaseRig r;
    note_off(r.rig.engine, 0, 60, 0);
    auto released = r.release_voices();
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0]->Velocity, 127);
}

// The pedal goes down before the note, and the note-off arrives 4 frames in. Over 4410 frames the
// note keeps its note-off unacted, no release voice starts, and frames 3000..4410 are still
// audible. Lifting the pedal must then release the note and start the release zone.
TEST(SustainPedal, ReleaseAndReleaseZonesWaitForThePedal)
{
    ReleaseRig r;
    r.rig.midi(0, 0xB0, 64, 127);
    r.rig.midi(0, 0x90, 60, 100);
    r.rig.midi(4, 0x80, 60, 0);
    r.rig.render(4410);
    auto notes = voices_of(r.rig.engine, 0, 60);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0]->NoteOffSeen, 1);
    EXPECT_FALSE(notes[0]->release_started());
    EXPECT_TRUE(r.release_voices().empty());
    EXPECT_GT(test::rms(r.rig.left, 3000, 4410), 0.01);

    r.rig.midi(0, 0xB0, 64, 0);
    r.rig.flush_events();
    EXPECT_TRUE(notes[0]->release_started());
    EXPECT_EQ(r.release_voices().size(), 1u);
}

// Controller 69 down before the note-on keeps the note from releasing at its note-off.
TEST(SustainPedal, Controller69HoldsVoicesStartedWhileItIsDown)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    control_change(rig.engine, 0, 69, 127, 0);
    note_on(rig.engine, 0, 60, 100, 0);
    note_off(rig.engine, 0, 60, 0);
    EXPECT_FALSE(voices_of(rig.engine)[0]->release_started());
}

// Each zone's root key is set to the key it is played with, so both play at the sample's own rate,
// and their 8820 frames end within 8820+512 output frames. After the note-offs the one-shot voice
// plays on, and the until-release voice stays unreleased but leaves its loop, with `LoopEnd` set
// to `kNoLoopEnd`.
TEST(LoopModes, OneShotIgnoresNoteOffAndUntilReleaseLeavesItsLoop)
{
    Rig rig;
    Zone oneShot = looped_zone(0, 63);
    oneShot.LoopMode = kLoopOneShot;
    Zone untilRelease = looped_zone(64, 127);
    untilRelease.LoopMode = kLoopUntilRelease;
    untilRelease.SampleIndex = 1;
    oneShot.RootKey = 40;  // both play at the sample's own rate
    untilRelease.RootKey = 80;
    test::install_instrument(rig.engine, 0, tones(2), {oneShot, untilRelease});
    note_on(rig.engine, 0, 40, 100, 0);
    note_on(rig.engine, 0, 80, 100, 0);
    note_off(rig.engine, 0, 40, 0);
    note_off(rig.engine, 0, 80, 0);
    Voice* shot = voices_of(rig.engine, 0, 40)[0];
    Voice* looped = voices_of(rig.engine, 0, 80)[0];
    EXPECT_FALSE(shot->release_started());
    EXPECT_FALSE(looped->release_started());
    EXPECT_EQ(looped->Looping, 0);
    EXPECT_EQ(looped->LoopEnd, kNoLoopEnd);
    rig.render(8820 + 512);  // both play to the end of their 8820 frames and stop
    EXPECT_EQ(test::sounding_voices(rig.engine), 0);
}

// Closed (keys 0..63) and open (64..127) share group 1, while `other` covers 100..127 on sample 2
// and keeps `full_zone`'s group. Key 70 starts an open voice, and key 110 starts open and other
// voices. Striking 110 again must spare key 110's own voices but cut key 70, marking it stolen.
// Key 40, a closed zone, must then cut only the group-1 voices on key 110.
TEST(ExclusiveGroups, ANewNoteCutsOtherKeysOfItsGroupButSparesItsOwnKey)
{
    Rig rig;
    Zone closed = looped_zone(0, 63), open = looped_zone(64, 127), other = looped_zone(0, 127);
    closed.ExclusiveGroup = open.ExclusiveGroup = 1;
    open.SampleIndex = 1;
    other.SampleIndex = 2;
    other.LowKey = 100;
    test::install_instrument(rig.engine, 0, tones(3), {closed, open, other});
    note_on(rig.engine, 0, 70, 100, 0);
    note_on(rig.engine, 0, 110, 100, 0);  // other zone too; group 1 from the open zone
    note_on(rig.engine, 0, 110, 100, 0);
    for (Voice* v : voices_of(rig.engine, 0, 110)) EXPECT_FALSE(v->release_started());
    EXPECT_TRUE(voices_of(rig.engine, 0, 70)[0]->release_started());
    EXPECT_EQ(voices_of(rig.engine, 0, 70)[0]->Stolen, 1);
    note_on(rig.engine, 0, 40, 100, 0);
    for (Voice* v : voices_of(rig.engine, 0, 110))
        EXPECT_EQ(v->release_started(), v->ExclusiveGroup == 1) << "only the group's voices are cut";
}

// Replaces the installed presets with six bank/program pairs, indices 0 to 5, and gives part 9 the
// same instrument so the drum-part rule can be tried on it.
Instrument& gm_bank(EngineState& engine)
{
    struct P {
        int bank, program;
    };
    const P presets[] = {{0, 0}, {0, 5}, {128, 0}, {128, 16}, {1, 5}, {2, 40}};
    Instrument& instrument = test::install_instrument(engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    engine.Parts[9].Instrument = &instrument;
    instrument.Presets.clear();
    for (const P& p : presets) {
        Preset preset;
        preset.MidiBank = p.bank;
        preset.MidiProgram = p.program;
        preset.Zones.push_back(looped_zone());
        instrument.Presets.push_back(preset);
    }
    return instrument;
}

// Bank select is sent as controller 0 (high byte) and controller 32 (low byte) before each program
// change. Program 20 on drum part 9 picks the nearest drum program at or below it, 16 at index 3,
// and program 10 gets 0 at index 2. High byte 1 with low byte 0 means bank 128 on part 0, so
// program 17 also falls to 16.
TEST(ProgramChange, TheFiveRulesPickPresetsInOrder)
{
    Rig rig;
    gm_bank(rig.engine);
    rig.engine.ReceiveProgramChanges = 1;
    struct Case {
        int part, bankMsb, bankLsb, program, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 5, 1},                     // bank and program
        {0, 0, 1, 5, 4},                     // bank 1 by the low byte
        {0, 0, 7, 5, 1},                     // no bank 7: bank 0
        {0, 0, 7, 40, 5},                    // only bank 2 has it
        {0, 0, 0, 99, 0},                    // nothing: lowest bank and program
        {9, 0, 0, 20, 3},                    // drum part: nearest drum program at or below
        {9, 0, 0, 10, 2}, {0, 1, 0, 17, 3},  // bank 128 anywhere is the drum rule
    };
    for (const Case& c : cases) {
        control_change(rig.engine, c.part, 0, c.bankMsb, 0);
        control_change(rig.engine, c.part, 32, c.bankLsb, 0);
        program_change(rig.engine, c.part, c.program);
        EXPECT_EQ(rig.engine.Parts[static_cast<std::size_t>(c.part)].PresetNr, c.expected)
            << "part " << c.part << " bank " << c.bankMsb << ":" << c.bankLsb << " program " << c.program;
    }
}

// Without `ReceiveProgramChanges` the preset stays 0. Once it is set, changing to preset 1 clears
// the cutoff override and resets cutoff to 20000, while the velocity override and the
// transposition stay as they were.
TEST(ProgramChange, IgnoredUnlessReceivedAndClearsOverridesWhenThePresetChanges)
{
    Rig rig;
    gm_bank(rig.engine);
    PartSlot& part = rig.engine.Parts[0];
    part.Flags.Cutoff = 1;
    part.Cutoff = 500;
    part.Flags.Velocity = 1;
    part.Velocity = 1.0f;
    part.Transp = 3;
    program_change(rig.engine, 0, 5);
    EXPECT_EQ(part.PresetNr, 0);
    rig.engine.ReceiveProgramChanges = 1;
    program_change(rig.engine, 0, 5);
    EXPECT_EQ(part.PresetNr, 1);
    EXPECT_EQ(part.Flags.Cutoff, 0);
    EXPECT_FLOAT_EQ(part.Cutoff, 20000.0f);
    EXPECT_EQ(part.Flags.Velocity, 1);  // kept
    EXPECT_EQ(part.Transp, 3);
}

// Arguments go low byte then high byte. Both at 127 is expected to give +8192 rather than 8191,
// making full deflection symmetric with -8192, and 0/64 is the centre. RPN 0,0 followed by data
// entry 30 must be capped at 24 semitones. A full upward bend then glides, and after 4096 frames
// the increment must reach four times its base, two octaves.
TEST(PitchBend, FullDeflectionIsSymmetricAndRpnSetsTheRange)
{
    Rig rig;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {looped_zone()});
    pitch_bend(rig.engine, 0, 127, 127);
    EXPECT_EQ(rig.engine.Parts[0].PitchBendValue, 8192);
    pitch_bend(rig.engine, 0, 0, 0);
    EXPECT_EQ(rig.engine.Parts[0].PitchBendValue, -8192);
    pitch_bend(rig.engine, 0, 0, 64);
    EXPECT_EQ(rig.engine.Parts[0].PitchBendValue, 0);

    control_change(rig.engine, 0, 101, 0, 0);
    control_change(rig.engine, 0, 100, 0, 0);
    control_change(rig.engine, 0, 6, 30, 0);
    EXPECT_EQ(rig.engine.Parts[0].RpnBendSemitones, 24);

    note_on(rig.engine, 0, 60, 100, 0);
    Voice* v = voices_of(rig.engine)[0];
    pitch_bend(rig.engine, 0, 127, 127);  // two octaves up, gliding
    EXPECT_TRUE(v->BendRamping);
    rig.render(4096);
    EXPECT_NEAR(v->Increment, v->BaseIncrement * 4.0f, 1e-5);
}

TEST(VoiceStart, PitchFollowsKeyTuneAndDrumMode)
{
    struct Case {
        int key, transp, tune, drum;
        float rootRate;
        double expected;
    };
    const Case cases[] = {
        {72, 0, 0, 0, 44100, 2.0},      // an octave up
        {60, 0, 0, 0, 22050, 0.5},      // half-rate sample
        {60, 12, 0, 0, 44100, 2.0},     // part transposition
        {60, 0, -1200, 0, 44100, 0.5},  // part tune in cents
        {84, 0, 0, 1, 44100, 1.0},      // drum mode ignores the key
    };
    for (const Case& c : cases) {
        Rig rig;
        SampleInfo s = looped_tone();
        s.SampleRate = c.rootRate;
        test::install_instrument(rig.engine, 0, test::samples_of(std::move(s)), {looped_zone()});
        rig.engine.Parts[0].Transp = c.transp;
        rig.engine.Parts[0].Tune = c.tune;
        rig.engine.Parts[0].DrumMode = c.drum;
        note_on(rig.engine, 0, c.key, 100, 0);
        EXPECT_NEAR(voices_of(rig.engine)[0]->BaseIncrement, c.expected, 1e-5) << "key " << c.key;
    }
}

// `KeyFadeIn` 12 from the zone's low key 60 ramps the velocity gain linearly: 0 at 60, 0.5 at 66,
// and 1 from 72 up. Part volume 64 then scales `Gain` by (64/127)^2. Pan 127 sends everything
// right, and velocity 64 alone gives a velocity gain of (64/127)^2.
TEST(VoiceStart, GainPanAndKeyFadesFollowTheRules)
{
    Rig rig;
    Zone faded = looped_zone(60, 127);
    faded.KeyFadeIn = 12;
    test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {faded});
    rig.engine.Parts[0].Volume = 64;
    for (auto [key, expected] : {std::pair{60, 0.0}, {66, 0.5}, {72, 1.0}, {90, 1.0}}) {
        note_on(rig.engine, 0, key, 127, 0);
        Voice* v = voices_of(rig.engine, 0, key)[0];
        EXPECT_NEAR(v->VelocityGain, expected, 1e-6) << key;
        EXPECT_NEAR(static_cast<double>(v->Gain), expected * std::pow(64.0 / 127.0, 2), 1e-6) << key;
    }
    rig.engine.Parts[0].Pan = 127;  // hard right
    note_on(rig.engine, 0, 100, 127, 0);
    Voice* v = voices_of(rig.engine, 0, 100)[0];
    EXPECT_EQ(v->PanLeftGain, 0.0f);
    EXPECT_EQ(v->PanRightGain, 1.0f);
    note_on(rig.engine, 0, 101, 64, 0);
    EXPECT_NEAR(voices_of(rig.engine, 0, 101)[0]->VelocityGain, std::pow(64.0 / 127.0, 2.0), 1e-6);
}

// The factor rises linearly from `FadeInStart` to `FadeInEnd` and falls from `FadeOutStart` to
// `FadeOutEnd`, so 32 gives 0.5 and 127 gives 0. `Invert` gives 1 minus the factor: 0.5 at 32 and
// 0 at 64.
TEST(Crossfades, FactorFollowsTheFadePoints)
{
    ZoneCondition c;
    c.Kind = 1;
    c.FadeInStart = 0;
    c.FadeInEnd = 64;
    c.FadeOutStart = 64;
    c.FadeOutEnd = 127;
    EXPECT_FLOAT_EQ(crossfade_factor(c, 0), 0.0f);
    EXPECT_FLOAT_EQ(crossfade_factor(c, 32), 0.5f);
    EXPECT_FLOAT_EQ(crossfade_factor(c, 64), 1.0f);
    EXPECT_NEAR(crossfade_factor(c, 127), 0.0f, 1e-6);
    c.Invert = 1;
    EXPECT_FLOAT_EQ(crossfade_factor(c, 32), 0.5f);
    EXPECT_FLOAT_EQ(crossfade_factor(c, 64), 0.0f);
    // With the fade-out pair lower than the fade-in pair, the factor is expected to be 0.5 at 10,
    // 1 at 60 and 0.5 at 110.
    ZoneCondition fadeOutFirst;  // pairs given in the other order
    fadeOutFirst.FadeInStart = 100;
    fadeOutFirst.FadeInEnd = 120;
    fadeOutFirst.FadeOutStart = 0;
    fadeOutFirst.FadeOutEnd = 20;
    EXPECT_FLOAT_EQ(crossfade_factor(fadeOutFirst, 10), 0.5f);
    EXPECT_FLOAT_EQ(crossfade_factor(fadeOutFirst, 60), 1.0f);
    EXPECT_FLOAT_EQ(crossfade_factor(fadeOutFirst, 110), 0.5f);
}

// The zone fades in over controller 1's whole range, so value 127 at note-on gives a gain of 1.
// Because controller 1 is a crossfade controller, dropping it to 0 ramps that voice's gain to 0
// over 50 ms instead of stopping it or picking another zone.
TEST(Crossfades, ControllerCrossfadeShapesAndFollowsTheGain)
{
    Rig rig;
    Zone z = looped_zone();
    z.ConditionCount = 1;
    z.Conditions[0] =
        ZoneCondition{.Kind = 1, .FadeInStart = 0, .FadeInEnd = 127, .FadeOutStart = 127, .FadeOutEnd = 127};
    Instrument& instrument = test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {z});
    instrument.Presets[0].CrossfadeControllers[1] = 1;
    control_change(rig.engine, 0, 1, 127, 0);
    note_on(rig.engine, 0, 60, 127, 0);
    Voice* v = voices_of(rig.engine)[0];
    EXPECT_EQ(v->HasControllerFade, 1);
    EXPECT_NEAR(v->Gain, 1.0f, 1e-6);
    control_change(rig.engine, 0, 1, 0, 0);  // not a switch: the voice fades instead
    EXPECT_TRUE(v->GainRamping);
    EXPECT_EQ(v->GainTarget, 0.0f);
    EXPECT_EQ(v->GainRampEnd, frames_for_ms(rig.engine, 50));
}

// This is run for volume (7), expression (11) and a crossfade on controller 1. A dip and its
// return, 100 frames apart, arrive before the first ramp has moved the gain. The level measured in
// frames 9200..13200, which begin 4800 frames after the changes, must be within 0.05 dB of the
// level in frames 400..4400.
TEST(GainRamps, AChangeAndItsReturnWithinOneRampLeaveTheLevelWhereItWas)
{
    struct Case {
        int Controller, First, Dip, Back;
        bool Crossfade;
    };
    for (const Case& c : {Case{7, 127, 64, 127, false}, Case{11, 100, 64, 100, false}, Case{1, 127, 64, 127, true}}) {
        Rig rig;
        Zone z = looped_zone();
        if (c.Crossfade) {
            z.ConditionCount = 1;
            z.Conditions[0] =
                ZoneCondition{.Kind = 1, .FadeInStart = 0, .FadeInEnd = 127, .FadeOutStart = 127, .FadeOutEnd = 127};
        }
        Instrument& instrument = test::install_instrument(rig.engine, 0, test::samples_of(looped_tone()), {z});
        instrument.Presets[0].CrossfadeControllers[1] = c.Crossfade ? 1 : 0;
        rig.midi(0, 0xB0, c.Controller, c.First);
        rig.midi(0, 0x90, 60, 127);
        rig.render(4400);
        // Both changes arrive before the first ramp has moved the gain at all.
        rig.midi(0, 0xB0, c.Controller, c.Dip);
        rig.midi(100, 0xB0, c.Controller, c.Back);
        rig.render(8800);
        double before = test::rms(rig.left, 400, 4400);
        double after = test::rms(rig.left, 9200, 13200);
        EXPECT_GT(before, 0.1) << c.Controller;
        EXPECT_NEAR(20 * std::log10(after / before), 0.0, 0.05) << c.Controller;
    }
}

}  // namespace
}  // namespace tk
