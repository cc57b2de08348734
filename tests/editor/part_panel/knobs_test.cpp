/*
 * Checks the knob logic of the part panel without a window or audio. It covers how values map to
 * frames and texts, when a knob looks transparent because it shows the instrument's value, the
 * drag rule of each knob, how dragged values become overrides, how loop crossfade is stored only
 * when the drag ends, Ctrl-click resets, transpose steps, and hit testing of knob positions.
 * set_value writes the field that each knob reads, so a drag can start from any value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/part_panel/knobs.h"
#include "engine/engine_state.h"

namespace tk::editor {
namespace {

// FAIL() here returns only from this helper, so the calling test records the failure and
// continues.
void set_value(PartSlot& part, Knob knob, double v)
{
    // A drag from the value itself with no move leaves it, so store through a reset
    // part whose field the knob reads.
    switch (knob) {
    case Knob::MidiTranspose:
        part.MidiTransp = static_cast<int>(v);
        break;
    case Knob::Transpose:
        part.Transp = static_cast<int>(v);
        break;
    case Knob::Tune:
        part.Tune = static_cast<int>(v);
        break;
    case Knob::Attack:
        part.Attack = static_cast<float>(v);
        break;
    case Knob::Sustain:
        part.Sustain = static_cast<float>(v);
        break;
    case Knob::VelocityCurve:
        part.Velocity = static_cast<float>(v);
        break;
    case Knob::LoopCrossfade:
        part.XFade = static_cast<int>(v);
        break;
    case Knob::PitchBendRange:
        part.PitchBend = static_cast<int>(v);
        break;
    case Knob::ModFreq:
        part.ModFreq = static_cast<float>(v);
        break;
    case Knob::ModDelay:
        part.ModDelay = static_cast<float>(v);
        break;
    case Knob::ModVolume:
        part.ModVol = static_cast<int>(v);
        break;
    case Knob::ModPitch:
        part.ModPitch = static_cast<float>(v);
        break;
    case Knob::Cutoff:
        part.Cutoff = static_cast<float>(v);
        break;
    case Knob::Resonance:
        part.Resonance = static_cast<float>(v);
        break;
    case Knob::FilterSustain:
        part.FilterSustain = static_cast<float>(v);
        break;
    case Knob::FilterDepth:
        part.FilterDepth = static_cast<float>(v);
        break;
    case Knob::FilterVelStart:
        part.FilterVelStart = static_cast<float>(v);
        break;
    default:
        FAIL() << "no setter";
    }
}

TEST(Knobs, FramesAndTextsForValues)
{
    struct Case {
        Knob knob;
        double value;
        int frame;
        const char* text;
    };
    // Frames run from -24 to 48 in these cases. Attack 1 s is frame 12, and 50 s and 80 s both
    // give 48, so values above the range stay on the last frame. Velocity curve 2.0 is frame 0 and
    // 0.0 is -24.
    const Case cases[] = {
        {Knob::Attack, 1.0, 12, "1.000 s"},         {Knob::Attack, 50, 48, "50.000 s"},
        {Knob::Attack, 80, 48, "80.000 s"},         {Knob::Attack, 0.1, 3, "100 ms"},
        {Knob::Sustain, 0.5, 45, "-6.0 dB"},      {Knob::Sustain, 0, 0, "-99.7 dB"},
        {Knob::VelocityCurve, 2.0, 0, "2.00"},    {Knob::VelocityCurve, 6.0, 24, "6.00"},
        {Knob::VelocityCurve, 0.0, -24, "0.00"},  {Knob::MidiTranspose, 60, 24, "+60"},
        {Knob::MidiTranspose, -30, -12, "-30"},          {Knob::MidiTranspose, 0, 0, "0"},
        {Knob::Transpose, -12, -24, "-12"},          {Knob::Tune, 25, 12, "+25 cents"},
        {Knob::LoopCrossfade, 1000, 24, "1000"},  {Knob::PitchBendRange, 24, 48, "+24"},
        {Knob::ModFreq, 5.0, 28, "5.000 Hz"},     {Knob::ModVolume, 60, 24, "+6.0 dB"},
        {Knob::ModPitch, 1200, 48, "1200 cents"}, {Knob::Cutoff, 1000, 12, "1000 Hz"},
        {Knob::Cutoff, 20000, 48, "20000 Hz"},    {Knob::Resonance, 10, 24, "10.0 dB"},
        {Knob::FilterDepth, -0.5, -12, "-50.0%"}, {Knob::FilterVelStart, 0.5, 24, "64"},
        // Times below a second in whole milliseconds, rounded like the seconds were.
        {Knob::ModDelay, 0.0125, 0, "13 ms"},     {Knob::FilterRelease, 0.9996, 12, "1.000 s"},
        {Knob::Tune, 0, 0, "0"},                  {Knob::PitchBendRange, 0, 0, "+0"},
    };
    for (const Case& c : cases) {
        // Names each case by the knob's label and value in a failure.
        SCOPED_TRACE(std::string(knob_place(c.knob).Label) + " " + std::to_string(c.value));
        // Both flags of knob_frame are off, so only the value decides the frame.
        EXPECT_EQ(knob_frame(c.knob, c.value, false, false).Frame, c.frame);
        EXPECT_EQ(knob_text(c.knob, c.value), c.text);
    }
}

TEST(Knobs, TransparentLookForInstrumentValues)
{
    PartSlot part;
    // A knob looks transparent only when the part takes the instrument's value and the last flag
    // is set; setting the part's Attack flag makes it an override, which ends the transparent
    // look.
    EXPECT_TRUE(knob_frame(Knob::Attack, 0, knob_from_instrument(Knob::Attack, part), true).Transparent);
    EXPECT_FALSE(knob_frame(Knob::Attack, 0, knob_from_instrument(Knob::Attack, part), false).Transparent);
    part.Flags.Attack = 1;
    EXPECT_FALSE(knob_frame(Knob::Attack, 0, knob_from_instrument(Knob::Attack, part), true).Transparent);
    // Knobs without a flag: their default is the instrument's value.
    EXPECT_TRUE(knob_from_instrument(Knob::PitchBendRange, part));
    // PitchBendRange has no flag: it counts as the instrument's value while PitchBend holds its
    // default of 2, and 3 makes it an override.
    part.PitchBend = 3;
    EXPECT_FALSE(knob_from_instrument(Knob::PitchBendRange, part));
    // Small knobs show the transparent zero only at 0.
    EXPECT_TRUE(knob_frame(Knob::Tune, 0, true, true).Transparent);
    EXPECT_FALSE(knob_frame(Knob::Tune, 1, true, true).Transparent);
}

TEST(Knobs, DragsFollowEachKnobsRule)
{
    struct Case {
        Knob knob;
        double start;
        std::vector<int> ups;  // pixels above the press, one mouse move each
        bool fine;
        double expected;
    };
    // Worked numbers from the cases: Tune needs 12 pixels for its first step and stops at 50 after
    // 300 pixels. Sustain halves every 12 pixels (96 pixels down give 2^-8) and every 60 pixels in
    // fine mode (960 give 2^-16). Attack reaches 1.0 after 50 pixels whether they come in one move
    // or in two, so only the total distance counts.
    const Case cases[] = {
        {Knob::Tune, 0, {11}, false, 0},
        {Knob::Tune, 0, {12}, false, 1},
        {Knob::Tune, 3, {0, -1}, false, 3},  // the press lands on start + 5, so nothing moves yet
        {Knob::Tune, 0, {300}, false, 50},
        {Knob::Transpose, 0, {25}, false, 2},
        {Knob::Transpose, 0, {-500}, false, -12},
        {Knob::Transpose, 30, {0, 1}, false, 12},  // a value beyond the range is limited
        {Knob::MidiTranspose, 0, {2}, false, 0},       // inside the dead zone
        {Knob::MidiTranspose, 0, {10}, false, 2},
        {Knob::Attack, 0, {50}, false, 1.0},
        {Knob::Attack, 0, {25, 50}, false, 1.0},  // the same distance in two moves
        {Knob::Attack, 0, {1000}, false, 50},
        {Knob::Sustain, 1.0, {-96}, false, std::exp2(-8.0)},
        {Knob::Sustain, 1.0, {-960}, true, std::exp2(-16.0)},
        {Knob::VelocityCurve, 2.0, {100}, false, 6.0},
        {Knob::VelocityCurve, 2.0, {-50}, false, 1.0},
        {Knob::PitchBendRange, 2, {9}, false, 2},
        {Knob::PitchBendRange, 2, {9, 10}, false, 3},  // pixels gather until a step
        {Knob::PitchBendRange, 2, {500}, false, 24},
        {Knob::ModVolume, 0, {200}, false, 120},
        {Knob::ModPitch, 100, {5}, false, 150},
        {Knob::ModPitch, 100, {1}, true, 100},
        {Knob::ModPitch, 100, {1, 2}, true, 101},
        {Knob::ModFreq, 5, {5000}, false, 50},
        {Knob::ModFreq, 0.5, {-1000}, false, 0.001},
        {Knob::Cutoff, 20000, {-200}, false, 50},
        {Knob::Cutoff, 20000, {-100}, false, 3500},
        {Knob::Resonance, 0, {100}, false, 10},
        {Knob::FilterDepth, 0, {100}, false, 1.0},
        {Knob::FilterSustain, 1.0, {-96}, false, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(knob_place(c.knob).Label) + " from " + std::to_string(c.start));
        PartSlot part;
        set_value(part, c.knob, c.start);
        // Each case presses at (400, 200) and moves to y = 200 - up for each entry in ups.
        KnobDrag drag = begin_knob_drag(c.knob, part, 400, 200);
        for (int up : c.ups) drag_knob(drag, part, 400, 200 - up, c.fine);
        // The tolerance is 1e-5 absolute plus 1e-5 of the expected value, so both large cutoffs
        // and tiny sustain levels are compared fairly.
        EXPECT_NEAR(knob_value(c.knob, part), c.expected, 1e-5 + std::abs(c.expected) * 1e-5);
    }
}

TEST(Knobs, DraggedValuesBecomeOverrides)
{
    PartSlot part;
    KnobDrag drag = begin_knob_drag(Knob::Cutoff, part, 0, 200);
    // Moving 20 pixels down stores the cutoff and sets its override flag; a second move to the
    // same point reports None, because nothing changed.
    EXPECT_EQ(drag_knob(drag, part, 0, 220, false), KnobChange::Stored);
    EXPECT_EQ(part.Flags.Cutoff, 1);
    EXPECT_EQ(drag_knob(drag, part, 0, 220, false), KnobChange::None);

    // A modulation time dragged back to 0 is the instrument's again.
    drag = begin_knob_drag(Knob::ModDelay, part, 0, 200);
    // ModDelay is dragged up 50 pixels and then down below its start; at 0 both the value and the
    // flag are cleared.
    drag_knob(drag, part, 0, 150, false);
    EXPECT_EQ(part.Flags.ModDelay, 1);
    drag_knob(drag, part, 0, 260, false);
    EXPECT_EQ(part.ModDelay, 0.0f);
    EXPECT_EQ(part.Flags.ModDelay, 0);
}

TEST(Knobs, LoopCrossfadeIsShownWhileDraggedAndStoredAtRelease)
{
    EngineState engine;
    PartSlot& part = engine.Parts[0];
    KnobDrag drag = begin_knob_drag(Knob::LoopCrossfade, part, 0, 200);
    // Loop crossfade is only Shown while dragging: 30 pixels give 300 and XFade stays 0. A fine
    // move of 4 more pixels adds 4, to 304, and finish_knob_drag then stores it.
    EXPECT_EQ(drag_knob(drag, part, 0, 170, false), KnobChange::Shown);
    EXPECT_EQ(dragged_value(drag, part), 300);
    EXPECT_EQ(part.XFade, 0);
    drag_knob(drag, part, 0, 166, true);
    EXPECT_EQ(dragged_value(drag, part), 304);
    finish_knob_drag(engine, 0, drag);
    EXPECT_EQ(part.XFade, 304);
}

TEST(Knobs, CtrlClickResetsOrSwitchesTheOverride)
{
    EngineState engine;
    PartSlot& part = engine.Parts[0];
    part.Velocity = 5.0f;
    part.Flags.Velocity = 1;
    part.ModFreq = 12.0f;
    part.Flags.ModFreq = 1;
    part.PitchBend = 12;
    part.Tune = -20;
    // Reset returns velocity to 2.0, mod frequency to 5.0, pitch bend to 2 and tune to 0, and
    // clears the flags it touches.
    reset_knob(engine, 0, Knob::VelocityCurve);
    reset_knob(engine, 0, Knob::ModFreq);
    reset_knob(engine, 0, Knob::PitchBendRange);
    reset_knob(engine, 0, Knob::Tune);
    EXPECT_EQ(part.Velocity, 2.0f);
    EXPECT_EQ(part.Flags.Velocity, 0);
    EXPECT_EQ(part.ModFreq, 5.0f);
    EXPECT_EQ(part.Flags.ModFreq, 0);
    EXPECT_EQ(part.PitchBend, 2);
    EXPECT_EQ(part.Tune, 0);

    // For Attack, reset switches the override flag instead: 0 to 1 on the first call, back to 0 on
    // the second.
    reset_knob(engine, 0, Knob::Attack);
    EXPECT_EQ(part.Flags.Attack, 1);
    reset_knob(engine, 0, Knob::Attack);
    EXPECT_EQ(part.Flags.Attack, 0);
}

TEST(Knobs, TransposeClicksStepWithinTheRange)
{
    PartSlot part;
    part.MidiTransp = 60;
    // 60 is the top of the MIDI transpose range, so a step up leaves it and a step down gives 59.
    step_midi_transpose(part, 1);
    EXPECT_EQ(part.MidiTransp, 60);
    step_midi_transpose(part, -1);
    EXPECT_EQ(part.MidiTransp, 59);
}

TEST(Knobs, EveryKnobSitsOnItsPage)
{
    // knob_at takes a page and a point: the same point is Attack on page 0 and nothing on page 2,
    // and PitchBendRange is found at (528, 150) on page 1 but not at (529, 113).
    EXPECT_EQ(knob_at(0, 395 + 10, 215 + 10), Knob::Attack);
    EXPECT_EQ(knob_at(2, 395 + 10, 215 + 10), Knob::None);
    EXPECT_EQ(knob_at(2, 443, 305), Knob::FilterVelStart);
    EXPECT_EQ(knob_at(1, 491 + 37, 113 + 37), Knob::PitchBendRange);
    EXPECT_EQ(knob_at(1, 491 + 38, 113), Knob::None);
    // Each place must be found again at its own address, so no two entries of knob_places share an
    // id.
    for (const KnobPlace& place : knob_places()) EXPECT_EQ(&knob_place(place.Id), &place);
}

}  // namespace
}  // namespace tk::editor
