/*
 * Checks the multi text that render builds around a plain instrument, and the quality override.
 * instrument_multi_text and with_quality produce text, and parse_multi reads that text back into a
 * MultiDocument plan and an EngineState for the tests to inspect. Parsed keeps the two together
 * because parse_multi fills both from one text.
 */
#include <string>

#include <gtest/gtest.h>

#include "app/render_multi.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_text_parser.h"

namespace tk {
namespace {

// Three presets in file order: a drum kit first, then two melodic ones.
PresetList general_midi_like()
{
    // The kit sits at position 0, the one the drum part selects when the whole bank loads.
    return {{"Standard Kit", 0, 0, 128}, {"Strings", 1, 48, 0}, {"Grand Piano", 2, 0, 0}};
}

struct Parsed {
    MultiDocument Document;
    EngineState Engine;
};

void parse(Parsed& parsed, const std::string& text)
{
    parsed.Document.Text = text;
    parse_multi(parsed.Document, parsed.Engine);
}

TEST(RenderMulti, BankIntoPartOneEveryOtherPartLinkedDrumsOnTen)
{
    Parsed p;
    // A chosen preset of -1 loads the whole bank; the last argument, the quality, shows up as
    // HQResampling.
    parse(p, instrument_multi_text("/fonts/gm.sf2", general_midi_like(), -1, 2));
    EXPECT_EQ(p.Engine.HQResampling, 2);
    EXPECT_EQ(p.Engine.ReceiveProgramChanges, 1);
    const PartLoadPlan& first = p.Document.Plan[0];
    EXPECT_EQ(first.FilePath, "/fonts/gm.sf2");
    EXPECT_EQ(first.BankMode, 1);
    EXPECT_EQ(first.PresetNr, 2);  // bank 0, program 1
    EXPECT_EQ(first.PresetName, "Grand Piano");
    for (int part = 1; part < 16; ++part) {
        const PartLoadPlan& plan = p.Document.Plan[static_cast<std::size_t>(part)];
        EXPECT_EQ(plan.LinkedPart, 1) << part;
        EXPECT_TRUE(plan.FilePath.empty()) << part;
        // The tenth part, index 9, gets the kit at position 0; every other linked part starts on
        // position 2.
        EXPECT_EQ(plan.PresetNr, part == 9 ? 0 : 2) << part;
        EXPECT_EQ(p.Engine.PartChannel[part], part);
    }
}

TEST(RenderMulti, OnePresetOrASinglePresetFileStaysInPartOne)
{
    Parsed chosen;
    parse(chosen, instrument_multi_text("/fonts/gm.sf2", general_midi_like(), 1, 0));
    EXPECT_EQ(chosen.Document.Plan[0].PresetNr, 1);
    EXPECT_EQ(chosen.Document.Plan[0].PresetName, "Strings");
    EXPECT_EQ(chosen.Document.Plan[0].BankMode, 0);
    EXPECT_EQ(chosen.Engine.ReceiveProgramChanges, 0);
    EXPECT_EQ(chosen.Engine.HQResampling, 0);
    // With a single preset chosen, part two is not linked to part one.
    EXPECT_EQ(chosen.Document.Plan[1].LinkedPart, 0);

    Parsed single;
    // An empty preset list, as for a single sample file, also keeps everything in part one and
    // leaves the path with its space intact.
    parse(single, instrument_multi_text("/samples/a b.wav", {}, -1, 1));
    EXPECT_EQ(single.Document.Plan[0].FilePath, "/samples/a b.wav");
    EXPECT_EQ(single.Document.Plan[0].BankMode, 0);
    EXPECT_EQ(single.Document.Plan[1].LinkedPart, 0);
}

TEST(RenderMulti, QualityOverridesWhatTheMultiSays)
{
    struct Case {
        std::string Text;
        int Quality;
    };
    // Keywords match in any case, text with no GLOBAL block and even empty text still take the
    // quality, and a part's Mute survives the rewrite.
    for (const Case& c :
         {Case{"*GLOBAL {\r\n\t*HQResampling 1\r\n}\r\n*PART1 {\r\n\t*Mute\r\n}\r\n", 2},
          Case{"*global {\r\n\t*hqresampling 2\r\n}\r\n", 0}, Case{"*PART1 {\r\n\t*Mute\r\n}\r\n", 1}, Case{"", 2}}) {
        Parsed p;
        parse(p, with_quality(c.Text, c.Quality));
        EXPECT_EQ(p.Engine.HQResampling, c.Quality) << c.Text;
        EXPECT_EQ(p.Engine.Parts[0].Mute, c.Text.find("Mute") != std::string::npos ? 1 : 0) << c.Text;
    }
}

}  // namespace
}  // namespace tk
