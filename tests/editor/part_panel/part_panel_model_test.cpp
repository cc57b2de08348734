/*
 * Checks the helpers behind the part panel directly, with no window: keyboard hit-testing and
 * geometry, key and octave names, the keyboard scroll bar, part-list cell texts and drag values,
 * preset stepping and the zone strip. Most tests call the helpers on plain values or on a default
 * EngineState filled in place. The zone-strip test installs an instrument through the engine
 * fixtures, then reads both the strip and the held-key status from that same engine.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "editor/part_panel/keyboard_geometry.h"
#include "editor/part_panel/part_list_cells.h"
#include "editor/part_panel/preset_steps.h"
#include "editor/part_panel/zone_strip.h"
#include "engine/engine_state.h"
#include "support/engine_fixtures.h"

namespace tk::editor {
namespace {

TEST(KeyboardGeometry, KeysUnderTheMouse)
{
    struct Case {
        int x, y, key;
        bool black;
    };
    // Each case is a mouse point on a keyboard 90 pixels high, with the key and colour expected
    // there. At y 60, below the 56-pixel black faces, x 11 gives white key 0 rather than black key
    // 1. Octaves repeat every 119 pixels, so 5 × 119 lands on key 60. Points left of the keyboard
    // or past its end are limited to keys 0 and 127.
    const Case cases[] = {
        {10, 20, 0, false},       {11, 20, 1, true},        {10, 60, 0, false},     {11, 60, 0, false},
        {21, 20, 1, true},        {22, 20, 2, false},       {35, 20, 3, true},      {50, 20, 4, false},
        {65, 20, 6, true},        {85, 20, 8, true},        {105, 20, 10, true},    {110, 20, 11, false},
        {119 + 11, 20, 13, true}, {5 * 119, 80, 60, false}, {1274, 80, 127, false}, {-5, 80, 0, false},
    };
    for (const Case& c : cases) {
        KeyHit hit = key_at(c.x, c.y, 90);
        EXPECT_EQ(hit.Key, c.key) << c.x << "," << c.y;
        EXPECT_EQ(hit.Black, c.black) << c.x << "," << c.y;
        EXPECT_EQ(is_black_key(hit.Key), c.black) << c.x;
    }
    EXPECT_EQ(key_at(11, 28, 90).Velocity, 70);   // black: 140 over 56 pixels
    EXPECT_EQ(key_at(10, 45, 90).Velocity, 70);   // white: over the whole height
    EXPECT_EQ(key_at(10, 89, 90).Velocity, 127);  // limited
    // Key 61 is the second key of octave 5, so its face sits 11 pixels into that octave, the same
    // offset key 1 has in octave 0.
    EXPECT_EQ(key_face(61, 90), (ui::Rect{5 * 119 + 11, 0, 11, 56}));
    // Key 13 starts its zone slot where key 1 would, one octave on; key 11 ends exactly on the
    // octave boundary at 119.
    EXPECT_EQ(zone_slot_left(13), 119 + 11);
    EXPECT_EQ(zone_slot_right(11), 119);
    EXPECT_EQ(zone_slot_right(127), 10 * 119 + 85);
}

TEST(KeyboardGeometry, OctaveLabelsAndKeyNames)
{
    // From these checks the label is key / 12 − 2 + middleC: key 60 gives 5 − 2 + middleC, and key
    // 120 with middleC 2 gives 10 − 2 + 2 = 10.
    for (int middleC : {0, 1, 2}) EXPECT_EQ(octave_label(60, middleC), 3 + middleC);
    EXPECT_EQ(octave_label(0, 0), -2);
    EXPECT_EQ(octave_label(120, 2), 10);
    // Named as labelled: the octave follows the middle-C setting.
    const std::tuple<int, int, const char*> names[] = {{0, 0, "C-2"},  {60, 0, "C3"},  {60, 1, "C4"},   {60, 2, "C5"},
                                                       {70, 1, "Bb4"}, {127, 0, "G8"}, {127, 2, "G10"}, {11, 1, "B-1"}};
    // Key 70 is spelled with a flat, and the octave part uses the same label as octave_label, so
    // key 11 with middleC 1 reads B-1.
    for (auto [key, middleC, name] : names) EXPECT_EQ(key_name(key, middleC), name) << key << " " << middleC;
}

TEST(KeyboardGeometry, ScrollBar)
{
    // The centred offset and the last case show the whole keyboard is 1275 pixels wide: a
    // 1275-wide view cannot scroll at all.
    KeyboardScroller s{537, 539};
    EXPECT_EQ(s.centred(), (1275 - 537) / 2);
    bool thumb = false;
    // An arrow moves the view by one octave, 369 − 119 = 250; to the right, 700 + 119 = 819 is
    // limited to 1275 − 537 = 738.
    EXPECT_EQ(s.clicked(369, 5, thumb), 250);    // left arrow: an octave
    EXPECT_EQ(s.clicked(700, 530, thumb), 738);  // right arrow, limited
    EXPECT_EQ(s.clicked(369, 20, thumb), 0);     // track left of the thumb: a page
    // This x lands two pixels inside the thumb, so the offset stays 369 and thumb is set for the
    // drag that follows.
    EXPECT_EQ(s.clicked(369, 14 + s.thumb_left(369) + 2, thumb), 369);
    EXPECT_TRUE(thumb);
    EXPECT_EQ(s.thumb_dragged(369, 100, 110), 369 + 25);  // 10 × 1275 / 511, rounded
    EXPECT_EQ(KeyboardScroller({1275, 1277}).max_offset(), 0);
}

TEST(PartListCells, TextsAndBars)
{
    // Volume is held in tenths of a decibel, so 120 reads 12.0, and 0 is shown as dashes instead
    // of a number.
    EXPECT_EQ(volume_text(0), "---");
    EXPECT_EQ(volume_text(120), "12.0");
    EXPECT_EQ(volume_text(-65), "-6.5");
    EXPECT_EQ(volume_bar_length(120), 32);
    EXPECT_EQ(volume_bar_length(-360), 0);
    // Pan is also in tenths: −1000 reads −100, and positive values carry a plus sign.
    EXPECT_EQ(pan_text(-1000), "-100");
    EXPECT_EQ(pan_text(250), "+25");
    EXPECT_EQ(pan_bar_length(1000), 16);
    // A drag is limited to the volume range, so 0 + 200 stops at 120 and −590 − 50 stops at −600.
    EXPECT_EQ(dragged_volume(0, 200), 120);
    EXPECT_EQ(dragged_volume(-590, -50), -600);
    // With the third argument false a step of 7 moves the pan by 70; with it true, by 7.
    EXPECT_EQ(dragged_pan(0, 7, false), 70);
    EXPECT_EQ(dragged_pan(0, 7, true), 7);
    EXPECT_EQ(part_cell_at(8), PartCell::Mute);
    EXPECT_EQ(part_cell_at(263), PartCell::Volume);
    // Pixel 364 is the last one in the output cell; from 365 on no cell is hit.
    EXPECT_EQ(part_cell_at(364), PartCell::Output);
    EXPECT_EQ(part_cell_at(365), PartCell::None);

    EngineState engine;
    // Output 3 is shown as 4 by default and as 7 when outputs are shown as mono pairs; with
    // HostKind 2 it is shown unchanged. Part 1 keeps its default output and shows dashes.
    engine.Parts[0].Out = 3;
    EXPECT_EQ(output_text(engine, 0), "4");
    engine.ShowOutputsAsMonoPair = 1;
    EXPECT_EQ(output_text(engine, 0), "7");
    engine.ShowOutputsAsMonoPair = 0;
    engine.HostKind = 2;
    EXPECT_EQ(output_text(engine, 0), "3");
    EXPECT_EQ(output_text(engine, 1), "--");
}

TEST(PartListCells, InstrumentTexts)
{
    EngineState engine;
    // A preset name marked valid on a part without an instrument gives an error text with the Err
    // prefix and sets the error flag; part 2 with neither gives empty text.
    engine.Parts[1].PresetName = "Gone.sf2";
    engine.Parts[1].PresetNameValid = 1;
    EXPECT_EQ(instrument_text(engine, 1).Text, "Err: Gone.sf2");
    EXPECT_TRUE(instrument_text(engine, 1).Error);
    EXPECT_EQ(instrument_text(engine, 2).Text, "");

    Instrument& instrument = test::install_instrument(engine, 0, {}, {test::full_zone()});
    instrument.FilePath = "/samples/Grand Piano.sfz";
    instrument.Presets[0].Name = "Soft";
    // Without a single preset, the text is the file name with neither its folder nor its
    // extension.
    EXPECT_EQ(instrument_text(engine, 0).Text, "Grand Piano");
    instrument.SinglePresetFromBank = 1;
    EXPECT_EQ(instrument_text(engine, 0).Text, "Soft");
    instrument.Presets.push_back(instrument.Presets[0]);
    instrument.Presets[0].MidiBank = 2;
    instrument.Presets[0].MidiProgram = 4;
    instrument.BankMode = 1;
    engine.Parts[0].LinkedPart = 3;
    // Program 4 is shown as 005, one higher than stored, after bank 002; with LinkedPart also set,
    // the text begins with an arrow.
    EXPECT_EQ(instrument_text(engine, 0).Text, "--> 002:005  Soft");
}

TEST(PresetSteps, OrderByBankAndProgramThenIndex)
{
    auto presets = [](std::initializer_list<std::pair<int, int>> keys) {
        std::vector<Preset> list;
        for (auto [bank, program] : keys) {
            list.emplace_back();
            list.back().MidiBank = bank;
            list.back().MidiProgram = program;
        }
        return list;
    };
    using enum PresetStep;
    // Sorted by bank, then program, then index, these run 1, 0, 3, 2, so the two (0, 5) entries
    // step from 0 to 3 and back. Index 2 is last and index 1 is first, so stepping past either end
    // stays put.
    auto same = presets({{0, 5}, {0, 1}, {0, 9}, {0, 5}});
    EXPECT_EQ(stepped_preset(same, 0, NextPreset), 3);
    EXPECT_EQ(stepped_preset(same, 3, PreviousPreset), 0);
    EXPECT_EQ(stepped_preset(same, 3, NextPreset), 2);
    EXPECT_EQ(stepped_preset(same, 0, PreviousPreset), 1);
    EXPECT_EQ(stepped_preset(same, 2, NextPreset), 2);
    EXPECT_EQ(stepped_preset(same, 1, PreviousPreset), 1);

    auto banks = presets({{0, 3}, {2, 3}, {1, 3}, {1, 4}});
    EXPECT_EQ(stepped_preset(banks, 0, NextBank), 1);  // lowest index with a higher bank
    EXPECT_EQ(stepped_preset(banks, 1, PreviousBank), 2);
    EXPECT_EQ(stepped_preset(banks, 3, NextBank), 3);
    // A list with one preset has nowhere to step.
    EXPECT_EQ(stepped_preset(presets({{0, 1}}), 0, NextPreset), 0);
}

TEST(ZoneStrip, SplitZonesRootsAndKeyswitches)
{
    EngineState engine;
    // A part with no instrument gives no segments.
    EXPECT_TRUE(build_zone_strip(engine, 0).Segments.empty());
    Zone low = test::full_zone(0, 48);
    low.LowKey = 36;
    low.HighKey = 59;
    Zone high = test::full_zone(1, 72);
    high.LowKey = 60;
    high.HighKey = 84;
    Zone overlap = test::full_zone(5, 72);  // a sample the instrument lacks
    overlap.LowKey = 70;
    overlap.HighKey = 90;
    overlap.ConditionCount = 1;
    overlap.KeyswitchLow = 24;
    overlap.KeyswitchHigh = 26;
    auto mono = test::make_sample({}, test::constant(0.1));
    auto stereo = test::make_sample({.Channels = 2}, test::constant(0.1));
    test::install_instrument(engine, 0, test::samples_of(std::move(mono), std::move(stereo)), {low, high, overlap});

    // The overlapping zone splits the key range at its edges: 60–84 and 70–90 become 60–69, 70–84
    // and 85–90.
    ZoneStrip strip = build_zone_strip(engine, 0);
    const std::vector<KeySegment> expected{{36, 59}, {60, 69}, {70, 84}, {85, 90}};
    EXPECT_EQ(strip.Segments, expected);
    // Key 72 is the root of two zones, so it holds two root colours; key 48 holds one.
    EXPECT_EQ(strip.RootCount[48], 1);
    EXPECT_EQ(strip.Roots[48][0], ui::rgb(0, 0, 0));
    EXPECT_EQ(strip.RootCount[72], 2);
    EXPECT_EQ(strip.Roots[72][0], ui::rgb(32, 32, 160));
    EXPECT_EQ(strip.Roots[72][1], ui::rgb(255, 0, 0));
    EXPECT_TRUE(strip.HasKeyswitches);
    // Keyswitches 24 to 26 mark three keys.
    EXPECT_EQ(strip.Keyswitches.count(), 3u);
    EXPECT_TRUE(strip.Keyswitches.test(25));

    // The last argument 1 names key 60 C4, as key_name(60, 1) does, and velocity 100 follows the
    // key number padded to three digits.
    HeldKeyStatus status = held_key_status(engine, 0, 60, 100, 1);
    EXPECT_EQ(status.Key, "SAMPLE  C4");  // as the keyboard labels it with the default middle C
    EXPECT_EQ(status.KeyVelocity, "060:100");
    EXPECT_NE(status.Samples.find("44.1kHz/16-bit/S"), std::string::npos) << status.Samples;
    // Key 20 lies below every zone, so nothing is named.
    EXPECT_EQ(held_key_status(engine, 0, 20, 100, 1).Key, "");
}

}  // namespace
}  // namespace tk::editor
