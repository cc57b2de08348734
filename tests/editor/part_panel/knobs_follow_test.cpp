/*
 * Holds a note on a looping sine and checks that the rendered output changes right after a part
 * control moves. HeldNote installs the tone on part 0, sends note 60 and renders 4096 frames, so
 * the tests start with a sounding voice. The tests then drag a knob or set a volume and compare
 * the RMS of the last frames before and after.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "editor/part_panel/knobs.h"
#include "editor/part_panel/part_list_cells.h"
#include "engine/voice_allocation.h"
#include "support/engine_fixtures.h"

// A note held while a control moves: the rendered output follows at once.
namespace tk::editor {
namespace {

struct HeldNote {
    test::Rig rig;
    explicit HeldNote(double cyclesPerFrame)
    {
        rig.engine.HQResampling = 0;
        Zone zone = test::full_zone();
        zone.LoopMode = kLoopContinuous;
        test::install_instrument(rig.engine, 0,
                                 test::samples_of(test::make_sample({.Frames = 8000, .LoopStart = 0, .LoopEnd = 8000},
                                                                    test::sine(cyclesPerFrame))),
                                 {zone});
        rig.midi(0, 0x90, 60, 127);
        rig.render(4096);
    }
    // RMS of the last frames of the left channel, 2048 by default.
    double tail_rms(std::size_t frames = 2048)
    {
        return test::rms(rig.left, rig.left.size() - frames, rig.left.size());
    }
    // Presses at y 300 and moves up by up pixels (down when negative). The value reaches the
    // engine through apply_knob only when drag_knob reports Stored.
    void drag(Knob knob, int up)
    {
        PartSlot& part = rig.engine.Parts[0];
        KnobDrag d = begin_knob_drag(knob, part, 0, 300);
        if (drag_knob(d, part, 0, 300 - up, false) == KnobChange::Stored) apply_knob(rig.engine, 0, knob);
    }
};

TEST(KnobsFollow, CutoffKnobFiltersAHeldNote)
{
    HeldNote note(0.25);  // 11 kHz
    double open = note.tail_rms();
    ASSERT_GT(open, 0.05);
    // Dragging 150 pixels down sets the cutoff to 1000 Hz; the held note must then fall below 5%
    // of its open level.
    note.drag(Knob::Cutoff, -150);  // to 1000 Hz
    EXPECT_NEAR(note.rig.engine.Parts[0].Cutoff, 1000.0f, 0.5f);
    note.rig.render(8192);
    EXPECT_LT(note.tail_rms(), open * 0.05);
}

TEST(KnobsFollow, ModulationVolumeKnobReachesSoundingVoices)
{
    HeldNote note(0.01);
    // The mod wheel is set to 127 before the modulation volume is dragged up.
    note.rig.engine.Parts[0].ModWheel = 127;
    note.drag(Knob::ModVolume, 120);
    note.rig.render(44100);
    // The tremolo swings the level: the quietest and loudest stretches differ.
    double lo = 1e9, hi = 0;
    // Measures 1000-frame windows over the last 44100 frames; a level that swings shows as more
    // than a 2:1 spread.
    for (std::size_t at = note.rig.left.size() - 44100; at + 1000 <= note.rig.left.size(); at += 1000) {
        double r = test::rms(note.rig.left, at, at + 1000);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
    }
    EXPECT_GT(hi / lo, 2.0);
}

TEST(KnobsFollow, VolumeDragChangesAHeldNotesLevel)
{
    HeldNote note(0.01);
    double before = note.tail_rms();
    PartSlot& part = note.rig.engine.Parts[0];
    // A volume of -60 is expected to scale the level by 10^(-6/20), about 0.501, that is -6 dB.
    part.VolGain = dragged_volume(part.VolGain, -60);
    update_gain(note.rig.engine, 0, 7);
    note.rig.render(8192);
    EXPECT_EQ(part.VolGain, -60);
    EXPECT_NEAR(note.tail_rms() / before, std::pow(10.0, -6.0 / 20), 0.01);
}

}  // namespace
}  // namespace tk::editor
