/*
 * Tests the multi text format in both directions. write_multi is checked on a default engine, on
 * every part key and on linked parts. parse_multi is checked on round trips and on edge-case
 * texts, and next_multi_token on its own. A table of ParseCase entries runs each text through
 * parse_multi into a fresh engine and applies its check. The writer tests compare exact text, so
 * key order, units, signs and rounding are all checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_fixtures.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_text_writer.h"
#include "persistence/multi_tokens.h"

namespace tk {
namespace {

using test::part;
using test::plan;

// Exact text a default engine writes: a GLOBAL block with version 645, sixteen empty PART blocks
// with braces, CRLF line ends throughout, and one blank CRLF line at the end.
std::string empty_multi_text()
{
    std::string text =
        "*GLOBAL {\r\n\t*Version 645\r\n\t*MasterLevel -6.00\r\n\t*HQResampling 2\r\n\t*GeneralMidiLoad 0\r\n"
        "\t*ReceiveProgramChanges 0\r\n\t*PolyphonyLimiter 0\r\n\t*VelocitySensitivity 1000\r\n"
        "\t*SmoothVolumeController 20\r\n\t*SmoothCrossfadeController 50\r\n}\r\n";
    for (int p = 1; p <= 16; ++p) text += "*PART" + std::to_string(p) + " {\r\n}\r\n";
    return text + "\r\n";
}

TEST(MultiWriter, EmptyEngineWritesGlobalsAndSixteenEmptyParts)
{
    EngineState engine;
    MultiDocument document;
    write_multi(document, engine, false);
    EXPECT_EQ(document.Text, empty_multi_text());
}

// The expected block fixes key order and units. From set_every_part_value, channel 5 prints as 6,
// MidiProgram 40 as 41, Sustain 0.5 as -6.0 dB, ModVol 35 as +3.5 dB and Transp 7 as +7. Solo
// comes after ModAttack, away from Mute, and Release ends in sec with no dot.
TEST(MultiWriter, EveryPartKeyInOrderWithItsFormat)
{
    EngineState engine;
    test::set_every_part_value(engine, 0);
    Instrument& instrument = engine.InstrumentPool[0];
    instrument.FilePath = "/lib/strings.col";
    instrument.ArchivePath = "/archive/strings.bank";
    instrument.WaveRoot = 61;
    instrument.BankMode = 1;
    instrument.Presets.resize(2);
    instrument.Presets[1].Name = "Violins";
    instrument.Presets[1].MidiBank = 3;
    instrument.Presets[1].MidiProgram = 40;
    part(engine, 0).Instrument = &instrument;
    part(engine, 0).PresetNr = 1;
    engine.MidiFilter[7] = 1;
    // A filter value of 5 is written as 1.
    engine.MidiFilter[64] = 5;

    MultiDocument document;
    write_multi(document, engine, false);
    const std::string expected =
        "*PART1 {\r\n\t*FilePath /lib/strings.col\r\n\t*WaveRoot 61 \r\n\t*PresetNr 1\r\n\t*PresetName Violins\r\n"
        "\t*BankMode\r\n\t*CollectionMidiBank 3\r\n\t*CollectionMidiProgram 41\r\n\t*Mute\r\n\t*Out 3\r\n"
        "\t*MidiChannel 6\r\n\t*VolGain -6.5 dB\r\n\t*Panning 25.5 %\r\n\t*MidiTransp -12\r\n\t*Transp +7\r\n"
        "\t*Tune -33\r\n\t*Attack 0.250 sec.\r\n\t*Hold 0.500 sec.\r\n\t*Decay 1.500 sec.\r\n\t*Sustain -6.0 dB\r\n"
        "\t*Release 2.000 sec\r\n\t*Velocity 3.500\r\n\t*DrumMode 1\r\n\t*ModOff 1\r\n\t*XFade 1200 samples\r\n"
        "\t*PitchBend 12\r\n\t*ModFreq 6.25000 Hz\r\n\t*ModDelay 0.125 sec.\r\n\t*ModPitch 250 cents\r\n"
        "\t*ModVol +3.5 dB\r\n\t*ModAttack 0.750 sec.\r\n\t*Solo\r\n\t*Cutoff 1500 Hz\r\n\t*Resonance 12.50 dB\r\n"
        "\t*FilterAttack 0.010 sec.\r\n\t*FilterHold 0.020 sec.\r\n\t*FilterDecay 0.300 sec.\r\n"
        "\t*FilterSustain 0.400\r\n\t*FilterRelease 0.600 sec\r\n\t*FilterDepth -0.500\r\n\t*FilterVel 0.250\r\n"
        "\t*FilterVelStart 0.125\r\n\t*NoFilter 1\r\n}\r\n";
    EXPECT_NE(document.Text.find(expected), std::string::npos) << document.Text;
    EXPECT_NE(document.Text.find("\t*MidiFilter[7] 1\r\n\t*MidiFilter[64] 1\r\n}"), std::string::npos);

    // With the flag set, the archived path replaces FilePath and the collection keys are left out.
    write_multi(document, engine, true);
    EXPECT_NE(document.Text.find("\t*FilePath /archive/strings.bank\r\n"), std::string::npos);
    EXPECT_EQ(document.Text.find("CollectionMidi"), std::string::npos);  // the archived path is no collection
}

// PART2 shares PART1's instrument, so it writes LinkedPart and only its overridden keys. Cutoff
// 1234.5 rounds up to 1235, while ModPitch -99.9 goes toward zero to -99. PART3's name is written
// because it is marked valid; PART4's is not.
TEST(MultiWriter, LinkedPartsNameNoSourceAndCutoffAndModPitchRoundTheirOwnWay)
{
    EngineState engine;
    Instrument& instrument = engine.InstrumentPool[0];
    instrument.FilePath = "/lib/a.sf2";
    instrument.WaveRoot = 40;
    instrument.BankMode = 1;
    part(engine, 0).Instrument = &instrument;
    part(engine, 1).Instrument = &instrument;
    part(engine, 1).LinkedPart = 1;
    part(engine, 1).Cutoff = 1234.5f;
    part(engine, 1).Flags.Cutoff = 1;
    part(engine, 1).ModPitch = -99.9f;
    part(engine, 1).Flags.ModPitch = 1;
    part(engine, 2).PresetName = "Kept";
    part(engine, 2).PresetNameValid = 1;
    part(engine, 3).PresetName = "Forgotten";

    MultiDocument document;
    write_multi(document, engine, false);
    EXPECT_NE(document.Text.find("*PART2 {\r\n\t*LinkedPart 1 \r\n\t*ModPitch -99 cents\r\n\t*Cutoff 1235 Hz\r\n}"),
              std::string::npos)
        << document.Text;
    EXPECT_NE(document.Text.find("*PART3 {\r\n\t*PresetName Kept\r\n}"), std::string::npos);
    EXPECT_NE(document.Text.find("*PART4 {\r\n}"), std::string::npos);
}

TEST(MultiWriter, NamesWithLineBreaksCannotAddKeys)
{
    EngineState engine;
    // Written as is, the line break would start a LinkedPart key. After a write and a parse, the
    // name is just Pad and no link appears.
    part(engine, 0).PresetName = "Pad\r\n\t*LinkedPart 3";
    part(engine, 0).PresetNameValid = 1;
    MultiDocument document;
    write_multi(document, engine, false);
    parse_multi(document, engine);
    EXPECT_EQ(part(engine, 0).LinkedPart, 0);
    EXPECT_EQ(plan(document, 0).PresetName, "Pad");
}

TEST(MultiParser, GlobalsWriteParseAndWriteAgainUnchanged)
{
    EngineState engine;
    set_master_level(engine, -12.5f);
    engine.HQResampling = 1;
    engine.GeneralMidiLoad = 1;
    engine.ReceiveProgramChanges = 1;
    engine.PolyphonyLimiter = 64;
    engine.VelocitySensitivity = 2500;
    engine.SmoothVolumeController = 100;
    engine.SmoothCrossfadeController = 200;
    engine.MidiFilter[0] = engine.MidiFilter[127] = 1;
    for (int p = 0; p < 16; ++p) test::set_every_part_value(engine, p);
    MultiDocument document;
    write_multi(document, engine, false);
    const std::string first = document.Text;

    EngineState fresh;
    parse_multi(document, fresh);
    // MasterGain must come back exactly through the round trip, and the version read back is the
    // 645 the writer puts out.
    EXPECT_EQ(fresh.MasterGain, engine.MasterGain);
    EXPECT_EQ(document.FileVersion, 645);
    write_multi(document, fresh, false);
    EXPECT_EQ(document.Text, first);
}

// Values just below zero print as "-0.0" and read back as 0, which prints
// "0.0": the text must not change between two writes.
TEST(MultiParser, ValuesThatShowAsZeroAreWrittenWithoutASign)
{
    EngineState engine;
    set_master_level(engine, -0.001f);
    PartSlot& p = part(engine, 0);
    // exp2(-0.02 / 6) is the gain for -0.02 dB at 6 dB per doubling, which would show as -0.0 at
    // one decimal. FilterDepth and MasterLevel are tiny negatives, and Attack is negative zero.
    p.Sustain = static_cast<float>(std::exp2(-0.02 / 6.0));  // -0.02 dB
    p.Flags.Sustain = 1;
    p.FilterDepth = -0.0001f;
    p.Flags.FilterDepth = 1;
    p.Attack = -0.0f;
    p.Flags.Attack = 1;
    MultiDocument document;
    write_multi(document, engine, false);
    const std::string first = document.Text;
    for (const char* written :
         {"\t*MasterLevel +0.00\r\n", "\t*Sustain 0.0 dB\r\n", "\t*FilterDepth 0.000\r\n", "\t*Attack 0.000 sec.\r\n"})
        EXPECT_NE(first.find(written), std::string::npos) << written << first;
    EXPECT_EQ(first.find("-0.0"), std::string::npos) << first;

    EngineState again;
    parse_multi(document, again);
    write_multi(document, again, false);
    EXPECT_EQ(document.Text, first);
}

// One table row: a name that becomes the test name suffix, the text to parse, and the checks on
// the engine and document.
struct ParseCase {
    const char* Name;
    const char* Text;
    std::function<void(const EngineState&, const MultiDocument&)> Check;
};

class MultiParserCases : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MultiParserCases, ReadsTheDocumentedValue)
{
    EngineState engine;
    MultiDocument document;
    document.Text = GetParam().Text;
    parse_multi(document, engine);
    GetParam().Check(engine, document);
}

const PartSlot& first(const EngineState& e) { return e.Parts[0]; }

INSTANTIATE_TEST_SUITE_P(
    Examples, MultiParserCases,
    ::testing::Values(
        ParseCase{"EmptyTextGivesDefaults", "",
                  [](const EngineState& e, const MultiDocument& d) {
                      // -6 dB gives gain 0.5. Empty text leaves HQResampling at 0, while a default
                      // engine writes 2.
                      EXPECT_FLOAT_EQ(e.MasterLevel, -6.0f);
                      EXPECT_FLOAT_EQ(e.MasterGain, 0.5f);
                      EXPECT_EQ(e.HQResampling, 0);
                      EXPECT_EQ(e.VelocitySensitivity, 1000);
                      EXPECT_EQ(e.SmoothVolumeController, 20);
                      EXPECT_EQ(e.SmoothCrossfadeController, 50);
                      for (int p = 0; p < 16; ++p) EXPECT_EQ(e.PartChannel[p], p);
                      EXPECT_TRUE(d.Plan[0].FilePath.empty());
                  }},
        ParseCase{"TenthsAndClamps",
                  "*PART1\r\n*VolGain -6.5 dB\r\n*Panning 150 %\r\n*Out 0\r\n*MidiChannel 0\r\n*Tune +250\r\n"
                  "*XFade -5 samples\r\n*ModPitch 5000 cents\r\n*ModFreq 0 Hz\r\n*ModVol 20 dB\r\n*LinkedPart 20 \r\n",
                  [](const EngineState& e, const MultiDocument& d) {
                      // dB and % values are stored in tenths, so -6.5 dB is -65 and 150 % clamps
                      // to 1000. Out 0 clamps to 1 and MidiChannel 0 to index 0. Tune clamps to
                      // 100, XFade to 0, ModPitch to 1200, ModFreq to 0.001, ModVol 20 dB to 120
                      // tenths, and LinkedPart 20 to 16 in both engine and plan.
                      EXPECT_EQ(first(e).VolGain, -65);
                      EXPECT_EQ(first(e).Panning, 1000);
                      EXPECT_EQ(first(e).Out, 1);
                      EXPECT_EQ(e.PartChannel[0], 0);
                      EXPECT_EQ(first(e).Tune, 100);
                      EXPECT_EQ(first(e).XFade, 0);
                      EXPECT_FLOAT_EQ(first(e).ModPitch, 1200.0f);
                      EXPECT_FLOAT_EQ(first(e).ModFreq, 0.001f);
                      EXPECT_EQ(first(e).ModVol, 120);
                      EXPECT_EQ(first(e).Flags.ModVol, 1);
                      EXPECT_EQ(first(e).LinkedPart, 16);
                      EXPECT_EQ(d.Plan[0].LinkedPart, 16);
                  }},
        ParseCase{"SustainInDecibels", "*PART1\r\n*Sustain -6.0 dB\r\n*PART2\r\n*Sustain 3 dB\r\n",
                  [](const EngineState& e, const MultiDocument&) {
                      // -6 dB gives 0.5, and +3 dB clamps to 1.0 with the override flag set.
                      EXPECT_FLOAT_EQ(e.Parts[0].Sustain, 0.5f);
                      EXPECT_FLOAT_EQ(e.Parts[1].Sustain, 1.0f);
                      EXPECT_EQ(e.Parts[1].Flags.Sustain, 1);
                  }},
        ParseCase{"AnyCaseExtraSpacesAndOldKeys",
                  "junk before *PAN 5\r\n  *part1   \r\n   *attack     1.5 sec.\r\n*MIDIIN 5\r\n*PanGain -25\r\n"
                  "*SF2PresetNr 3\r\n*sf2presetname  Grand  Piano \r\n*filepath   /x/y.sf2  \r\n",
                  [](const EngineState& e, const MultiDocument& d) {
                      // Text before the first key is skipped, keys match in any case, and the old
                      // keys MIDIIN, PanGain and the SF2 names still read. MIDIIN 5 gives channel
                      // index 4 and PanGain -25 gives -500. The preset name keeps its inner and
                      // trailing spaces, while the file path loses its trailing ones.
                      EXPECT_FLOAT_EQ(first(e).Attack, 1.5f);
                      EXPECT_EQ(first(e).Flags.Attack, 1);
                      EXPECT_EQ(e.PartChannel[0], 4);
                      EXPECT_EQ(first(e).Panning, -500);
                      EXPECT_EQ(d.Plan[0].PresetNr, 3);
                      EXPECT_EQ(d.Plan[0].PresetName, "Grand  Piano ");
                      EXPECT_EQ(first(e).PresetName, "Grand  Piano ");
                      EXPECT_EQ(d.Plan[0].FilePath, "/x/y.sf2");
                  }},
        ParseCase{"GarbageValuesReadAsZeroThenClamp", "*PART1\r\n*Cutoff abc\r\n*Out x\r\n*Velocity -\r\n",
                  [](const EngineState& e, const MultiDocument&) {
                      // Unreadable numbers read as 0 and are then clamped: Cutoff goes to 20 with
                      // its flag set, Out to 1, and Velocity stays 0.
                      EXPECT_FLOAT_EQ(first(e).Cutoff, 20.0f);
                      EXPECT_EQ(first(e).Flags.Cutoff, 1);
                      EXPECT_EQ(first(e).Out, 1);
                      EXPECT_FLOAT_EQ(first(e).Velocity, 0.0f);
                  }},
        ParseCase{"GlobalKeys",
                  "*GLOBAL\r\n*GeneralMidiMode\r\n*MasterLevel -200\r\n*hqresampling 7\r\n*MidiFilter[7] 0\r\n"
                  "*MidiFilter[07] 1\r\n*MidiFilter[128] 1\r\n*MidiFilter[3] 2\r\n*VelocitySensitivity 9999\r\n",
                  [](const EngineState& e, const MultiDocument&) {
                      // GeneralMidiMode turns on both GeneralMidiLoad and ReceiveProgramChanges.
                      // MasterLevel clamps to -96, HQResampling to 2 and VelocitySensitivity to
                      // 6000. Of the filter keys, only [7] and [3] take effect: [07] and [128] are
                      // ignored, and 2 is stored as 1.
                      EXPECT_EQ(e.GeneralMidiLoad, 1);
                      EXPECT_EQ(e.ReceiveProgramChanges, 1);
                      EXPECT_FLOAT_EQ(e.MasterLevel, -96.0f);
                      EXPECT_EQ(e.HQResampling, 2);
                      EXPECT_EQ(e.MidiFilter[7], 0);
                      EXPECT_EQ(e.MidiFilter[3], 1);
                      EXPECT_EQ(e.VelocitySensitivity, 6000);
                  }},
        ParseCase{"SectionsDecideWhereKeysGo",
                  "*Mute\r\n*GLOBAL {\r\n*Solo\r\n}\r\n*part2\r\n*Mute\r\n*MasterLevel 3\r\n*PART17 {\r\n*Solo\r\n"
                  "*PART01 {\r\n*Out 4\r\n*PART3 {\r\n*Out 5\r\n}",
                  [](const EngineState& e, const MultiDocument&) {
                      // Keys before any section and Solo inside GLOBAL go nowhere. MasterLevel
                      // under a part is ignored, and Solo after PART17 reaches no part.
                      EXPECT_EQ(e.Parts[0].Mute, 0);
                      EXPECT_EQ(e.Parts[1].Mute, 1);
                      EXPECT_FLOAT_EQ(e.MasterLevel, -6.0f);
                      for (const PartSlot& p : e.Parts) EXPECT_EQ(p.Solo, 0);
                      EXPECT_EQ(e.Parts[2].Out, 5);
                      EXPECT_EQ(e.Parts[1].Out, 0);  // neither "*PART01" nor part 17 takes keys
                  }},
        ParseCase{"LinuxLineEndsEndPresenceKeys", "*PART1\n*Mute\n*Out 4\n*BankMode\n*WaveRoot 200\n",
                  [](const EngineState& e, const MultiDocument& d) {
                      // Bare LF line ends also end a presence key, so Out 4 after Mute still
                      // reads. BankMode reaches both the plan and pool instrument 0, and WaveRoot
                      // 200 clamps to 127.
                      EXPECT_EQ(first(e).Mute, 1);
                      EXPECT_EQ(first(e).Out, 4);
                      EXPECT_EQ(d.Plan[0].BankMode, 1);
                      EXPECT_EQ(e.InstrumentPool[0].BankMode, 1);
                      EXPECT_EQ(e.InstrumentPool[0].WaveRoot, 127);
                  }},
        ParseCase{"SoloSilencesTheOthers", "*PART1\r\n*Solo\r\n*PART2\r\n*Solo\r\n*Mute\r\n",
                  [](const EngineState& e, const MultiDocument&) {
                      // With two parts soloed, part 2 is silenced by its Mute and part 3 because
                      // it is not soloed; part 1 plays.
                      EXPECT_EQ(e.PartSilenced[0], 0);
                      EXPECT_EQ(e.PartSilenced[1], 1);
                      EXPECT_EQ(e.PartSilenced[2], 1);
                  }}),
    [](const ::testing::TestParamInfo<ParseCase>& c) { return c.param.Name; });

TEST(MultiTokens, KeysValuesAndNumbers)
{
    // A key of 120 characters, the star included, which matches no key.
    const std::string longKey = "*" + std::string(119, 'k');
    const std::string text = "{ *Key  value with spaces\t*next\r\n" + longKey + " 1\r\n*n -2.5 dB\r\n*V " +
                             std::string(3000, 'x') + "\r\n*last";
    // at is the read position, advanced by each call; t is refilled each time.
    std::size_t at = 0;
    MultiToken t;
    // The leading brace is skipped, the key is lowercased, and the value loses its leading spaces
    // and ends before the tab that starts the next key.
    ASSERT_TRUE(next_multi_token(text, at, t));
    EXPECT_EQ(t.Key, "*key");
    EXPECT_EQ(t.Value, "value with spaces");
    ASSERT_TRUE(next_multi_token(text, at, t));
    EXPECT_EQ(t.Key, "*next");
    EXPECT_EQ(t.Value, "");
    ASSERT_TRUE(next_multi_token(text, at, t));
    EXPECT_EQ(t.Key, "");  // 120 characters match nothing
    ASSERT_TRUE(next_multi_token(text, at, t));
    // -2.5 gives a Rounded of -3.
    EXPECT_FLOAT_EQ(t.Number, -2.5f);
    EXPECT_EQ(t.Rounded, -3);
    ASSERT_TRUE(next_multi_token(text, at, t));
    // A 3000-character value is cut to 2048.
    EXPECT_EQ(t.Value.size(), 2048u);
    ASSERT_TRUE(next_multi_token(text, at, t));
    // The last key is read without a line end, and the next call reports the end of the text.
    EXPECT_EQ(t.Key, "*last");
    EXPECT_FALSE(next_multi_token(text, at, t));
}

}  // namespace
}  // namespace tk
