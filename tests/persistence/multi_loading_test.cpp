/*
 * Tests the path from multi text to loaded parts and back again. Parsing fills the document's plan
 * and the engine. load_planned_parts then finds and loads the files, offering missing ones through
 * the recording prompts, and write_multi turns the engine back into text. Commands built on a
 * MultiCommandContext reset parts or the whole multi and save and open files, with prompts
 * standing in for dialogs and the optional callback counted by the tests. Write faults injected
 * through platform::set_write_fault show that a failing save keeps the old file.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "persistence/multi_fixtures.h"
#include "persistence/multi_loading.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_text_writer.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::part;
using test::plan;

class MultiLoading : public ::testing::Test {
protected:
    test::AudioScratchDir dir{"multi_loading"};
    EngineState engine;
    MultiDocument document;
    test::RecordingPrompts prompts;

    std::string path(const std::string& name) const { return (dir / name).string(); }

    // Clears the parts before parsing so each load starts from empty slots, then runs parse, load
    // and finish in that order.
    void load(const std::string& text)
    {
        clear_all_parts(engine);
        document.Text = text;
        parse_multi(document, engine);
        load_planned_parts(document, engine, prompts, false);
        finish_multi_load(engine);
    }
};

TEST_F(MultiLoading, SetupWithEveryKeyWritesParsesLoadsAndWritesAgainIdentical)
{
    test::write_two_preset_font(dir / "bank.sf2");
    test::write_short_wav(dir / "C4 tone.wav");
    // Given with a trailing slash; the load looks here for files whose recorded folder is gone.
    document.LastMultiDir = dir.path().string() + "/";
    // PART4 names a file that does not exist, so its part stays empty but keeps its preset name.
    load("*PART1 {\r\n*FilePath " + path("bank.sf2") +
         "\r\n*PresetNr 1\r\n*PresetName Pad\r\n*BankMode\r\n}\r\n"
         "*PART2 {\r\n*FilePath " +
         path("C4 tone.wav") +
         "\r\n*WaveRoot 61 \r\n}\r\n"
         "*PART3 {\r\n*PresetNr 1\r\n*LinkedPart 1 \r\n}\r\n"
         "*PART4 {\r\n*FilePath " +
         path("gone.sf2") + "\r\n*PresetName Strings\r\n}\r\n");
    // After loading, every part gets non-default values so the written text carries each key. The
    // instruments loaded above stay in place.
    for (int p = 0; p < 16; ++p) test::set_every_part_value(engine, p);
    set_master_level(engine, 3.25f);
    engine.MidiFilter[11] = 1;
    // The text is written, parsed into a fresh engine, loaded and written again, and the two texts
    // must match byte for byte. The second pass skips finish_multi_load.
    write_multi(document, engine, false);
    const std::string first = document.Text;

    EngineState second;
    MultiDocument secondDocument;
    secondDocument.Text = first;
    parse_multi(secondDocument, second);
    load_planned_parts(secondDocument, second, prompts, false);
    write_multi(secondDocument, second, false);
    EXPECT_EQ(secondDocument.Text, first);

    ASSERT_NE(part(second, 0).Instrument, nullptr);
    EXPECT_EQ(part(second, 0).Instrument->Presets.size(), 2u);  // bank mode loads every preset
    EXPECT_EQ(part(second, 0).PresetNr, 1);
    EXPECT_EQ(part(second, 2).Instrument, part(second, 0).Instrument);
    EXPECT_EQ(part(second, 1).Instrument->WaveRoot, 61);
    EXPECT_EQ(part(second, 3).PresetNameValid, 1);  // a missing file keeps the name it had
    EXPECT_EQ(part(second, 3).PresetName, "Strings");
}

TEST_F(MultiLoading, EmptyTextLoadsSixteenEmptyParts)
{
    load("");
    for (int p = 0; p < 16; ++p) {
        EXPECT_EQ(part(engine, p).Instrument, nullptr);
        // With no MidiChannel keys, each part listens on the channel equal to its index.
        EXPECT_EQ(engine.PartChannel[p], p);
    }
    EXPECT_TRUE(prompts.MissingFileCalls.empty());
}

TEST_F(MultiLoading, PresetsResolveByNameOrByTheOnlyOne)
{
    test::write_two_preset_font(dir / "two.sf2");
    test::write_one_preset_font(dir / "one.sf2");
    test::write_one_preset_font(dir / "Lonely Lead.sf2");
    // These sections have no braces. PART1 finds Pad by a name that differs in case and
    // surrounding spaces. PART2 has no name, and PresetNr 4 points past the single preset, so that
    // preset is used. PART4 names Strings at Pad's number, so name and number disagree.
    document.Text = "*PART1\r\n*FilePath " + path("two.sf2") +
                    "\r\n*PresetName  PAD \r\n"
                    "*PART2\r\n*FilePath " +
                    path("one.sf2") +
                    "\r\n*PresetNr 4\r\n"
                    "*PART3\r\n*FilePath " +
                    path("Lonely Lead.sf2") +
                    "\r\n*PresetNr 2\r\n*PresetName lonely lead\r\n"
                    "*PART4\r\n*FilePath " +
                    path("two.sf2") + "\r\n*PresetNr 1\r\n*PresetName Strings\r\n";
    parse_multi(document, engine);
    // The 1 returned matches the one plan left unresolved below, PART4's.
    EXPECT_EQ(resolve_part_sources(document), 1);
    EXPECT_EQ(plan(document, 0).Unresolved, 0);
    EXPECT_EQ(plan(document, 0).PresetNr, 1);
    EXPECT_EQ(plan(document, 0).PresetCount, 2);
    EXPECT_EQ(plan(document, 1).Unresolved, 0);  // empty name, one preset
    EXPECT_EQ(plan(document, 1).PresetNr, 0);
    EXPECT_EQ(plan(document, 2).Unresolved, 0);  // the file is named after its only preset
    EXPECT_EQ(plan(document, 2).PresetNr, 0);
    EXPECT_EQ(plan(document, 3).Unresolved, 1);
}

TEST_F(MultiLoading, FilesAreFoundInTheLastMultiFolderAndThroughWindowsPaths)
{
    std::filesystem::create_directories(dir / "Lib");
    test::write_one_preset_font(dir / "Lib" / "Piano.sf2");
    test::write_one_preset_font(dir / "moved.sf2");
    document.LastMultiDir = dir.path().string() + "/";
    // PART1's Windows path is found by its file name in LastMultiDir. PART2 uses backslashes and a
    // different letter case than Lib/Piano.sf2, and still loads.
    load(
        "*PART1\r\n*FilePath C:\\Old Drive\\moved.sf2\r\n"
        "*PART2\r\n*FilePath " +
        dir.path().string() + "\\lib\\PIANO.SF2\r\n");
    EXPECT_TRUE(prompts.MissingFileCalls.empty());
    ASSERT_NE(part(engine, 0).Instrument, nullptr);
    EXPECT_EQ(part(engine, 0).Instrument->FilePath, path("moved.sf2"));
    EXPECT_EQ(part(engine, 0).Instrument->Presets.size(), 1u);
    ASSERT_NE(part(engine, 1).Instrument, nullptr);
    EXPECT_EQ(part(engine, 1).Instrument->Presets.size(), 1u);
}

TEST_F(MultiLoading, MissingFilesAreOfferedAndAPickThatHelpsIsKept)
{
    test::write_two_preset_font(dir / "found.sf2");
    test::write_one_preset_font(dir / "wrong.sf2");  // holds "Lead" only
    // Picks are answered in order. The first, wrong.sf2, lacks Pad and is not kept; the second
    // holds it. Only one missing-file call is recorded.
    prompts.Relocations = {{0, path("wrong.sf2")}, {0, path("found.sf2")}};
    load(
        "*PART1\r\n*FilePath /nowhere/lost.sf2\r\n*PresetName Pad\r\n*PART2\r\n*FilePath /nowhere/x.wav\r\n*LinkedPart "
        "1\r\n");
    ASSERT_EQ(prompts.MissingFileCalls.size(), 1u);
    const auto& rows = prompts.MissingFileCalls[0];
    // One row per part, 16 in all.
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_TRUE(rows[0].Unresolved);
    EXPECT_EQ(rows[0].FilePath, "/nowhere/lost.sf2");
    EXPECT_FALSE(rows[1].Unresolved);  // linked parts are not looked for
    ASSERT_NE(part(engine, 0).Instrument, nullptr);
    EXPECT_EQ(part(engine, 0).Instrument->FilePath, path("found.sf2"));
    EXPECT_EQ(part(engine, 0).PresetNr, 0);  // one preset loaded: "Pad"
    EXPECT_EQ(part(engine, 0).Instrument->Presets[0].Name, "Pad");
    EXPECT_EQ(part(engine, 1).Instrument, part(engine, 0).Instrument);
}

TEST_F(MultiLoading, APickThatDoesNotHelpIsUndoneAndCancelLeavesThePartEmptyButNamed)
{
    test::write_one_preset_font(dir / "wrong.sf2");
    // The only pick lacks Choir and is undone. The part then keeps an instrument with the lost
    // path and no presets, and keeps its name.
    prompts.Relocations = {{4, path("wrong.sf2")}};
    load("*PART5\r\n*FilePath /nowhere/lost.sf2\r\n*PresetName Choir\r\n");
    EXPECT_EQ(prompts.MissingFileCalls.size(), 1u);
    ASSERT_NE(part(engine, 4).Instrument, nullptr);
    EXPECT_EQ(part(engine, 4).Instrument->FilePath, "/nowhere/lost.sf2");
    EXPECT_TRUE(part(engine, 4).Instrument->Presets.empty());
    EXPECT_EQ(part(engine, 4).PresetNameValid, 1);
}

TEST_F(MultiLoading, ResettingAnOwnerHandsItsInstrumentToTheLinkedPart)
{
    test::write_one_preset_font(dir / "a.sf2");
    // PART2 and PART3 both link to PART1, so all three share one instrument.
    load("*PART1\r\n*FilePath " + path("a.sf2") + "\r\n*PART2\r\n*LinkedPart 1\r\n*PART3\r\n*LinkedPart 1\r\n");
    const Instrument* shared = part(engine, 0).Instrument;
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(part(engine, 2).Instrument, shared);

    // Ok confirms the reset question; the default answer cancels, as the multi reset test shows.
    prompts.Answer = platform::PromptAnswer::Ok;
    MultiCommandContext context{document, engine, prompts, nullptr};
    ASSERT_TRUE(reset_part(context, 0));
    EXPECT_EQ(part(engine, 0).Instrument, nullptr);
    // LinkedPart holds a part number counted from 1, with 0 for none. Resetting the owner makes
    // part 1 the new owner and relinks part 2 to it as 2. The new owner then writes the FilePath.
    EXPECT_EQ(part(engine, 1).Instrument, shared);
    EXPECT_FALSE(shared->Presets.empty());
    EXPECT_EQ(part(engine, 1).LinkedPart, 0);
    EXPECT_EQ(part(engine, 2).LinkedPart, 2);
    write_multi(document, engine, false);
    EXPECT_NE(document.Text.find("*PART2 {\r\n\t*FilePath " + path("a.sf2")), std::string::npos);

    ASSERT_TRUE(reset_part(context, 1));
    ASSERT_TRUE(reset_part(context, 2));
    // Once its last user is reset, the shared pool instrument becomes free.
    EXPECT_TRUE(shared->is_free());
}

TEST_F(MultiLoading, MultiResetAsksAndRestoresTheGlobalsButNotTheFilter)
{
    test::write_one_preset_font(dir / "a.sf2");
    // Non-default globals and a soloed part, so the reset has something to restore.
    load("*GLOBAL\r\n*MasterLevel 6\r\n*HQResampling 0\r\n*MidiFilter[1] 1\r\n*PART1\r\n*FilePath " + path("a.sf2") +
         "\r\n*Solo\r\n");
    engine.CurrentMultiPath = "/x.spf";
    MultiCommandContext context{document, engine, prompts, nullptr};
    EXPECT_FALSE(reset_multi(context));  // cancelled
    EXPECT_NE(part(engine, 0).Instrument, nullptr);

    prompts.Answer = platform::PromptAnswer::Ok;
    EXPECT_TRUE(reset_multi(context));
    EXPECT_EQ(part(engine, 0).Instrument, nullptr);
    EXPECT_EQ(part(engine, 0).Solo, 0);
    // With Solo cleared, part 1 is no longer silenced.
    EXPECT_EQ(engine.PartSilenced[1], 0);
    // Reset gives MasterGain 0.5 and HQResampling 2 but leaves the MIDI filter entry set from the
    // text.
    EXPECT_FLOAT_EQ(engine.MasterGain, 0.5f);
    EXPECT_EQ(engine.HQResampling, 2);
    EXPECT_EQ(engine.MidiFilter[1], 1);
    EXPECT_TRUE(engine.CurrentMultiPath.empty());
    EXPECT_TRUE(engine.InstrumentPool[0].is_free());
    EXPECT_EQ(document.Busy, 0);
}

TEST_F(MultiLoading, SaveAndOpenThroughFiles)
{
    test::write_one_preset_font(dir / "a.sf2");
    load("*PART2\r\n*FilePath " + path("a.sf2") + "\r\n*Tune -5\r\n");
    int settingsWrites = 0;
    // The callback counts calls; save_multi_as and open_multi make one each, giving 2.
    MultiCommandContext context{document, engine, prompts, [&settingsWrites] { ++settingsWrites; }};
    prompts.SaveFile = path("song.spf");
    ASSERT_TRUE(save_multi_as(context));
    // Saving records the file's folder, with a trailing slash, as LastMultiDir.
    EXPECT_EQ(document.LastMultiDir, dir.path().string() + "/");
    EXPECT_EQ(engine.CurrentMultiPath, path("song.spf"));

    EngineState other;
    MultiDocument otherDocument;
    MultiCommandContext otherContext{otherDocument, other, prompts, [&settingsWrites] { ++settingsWrites; }};
    prompts.OpenFile = path("song.spf");
    ASSERT_TRUE(open_multi(otherContext));
    EXPECT_EQ(settingsWrites, 2);
    EXPECT_EQ(part(other, 1).Tune, -5);
    ASSERT_NE(part(other, 1).Instrument, nullptr);
    EXPECT_EQ(other.CurrentMultiPath, path("song.spf"));

    // A target inside a missing folder fails, and the message gives the system's reason.
    prompts.SaveFile = path("no such folder/song.spf");
    EXPECT_FALSE(save_multi_as(context));
    EXPECT_EQ(prompts.Messages.back(), "Tonekeeper: Can't write file.\ncannot create " +
                                           path("no such folder/song.spf") + ": No such file or directory");
}

// A full disk during a save (here at its write, its flush and its rename) leaves the
// saved multi as it was, and says why.
TEST_F(MultiLoading, FailedSaveKeepsTheOldMulti)
{
    test::write_one_preset_font(dir / "a.sf2");
    load("*PART2\r\n*FilePath " + path("a.sf2") + "\r\n*Tune -5\r\n");
    const MultiCommandContext context{document, engine, prompts, nullptr};
    ASSERT_TRUE(save_multi_file(context, path("song.spf")));
    const std::string saved = platform::read_file_start(path("song.spf"), 1 << 20);
    part(engine, 1).Tune = 7;
    // Each of the first three write steps fails once in turn. Every time, the file on disk must
    // still hold the saved text with Tune -5, not 7.
    for (int failing = 1; failing <= 3; ++failing) {
        int step = 0;
        platform::set_write_fault([&](platform::WriteStep) { return ++step == failing ? ENOSPC : 0; });
        EXPECT_FALSE(save_multi_file(context, path("song.spf"))) << failing;
        platform::set_write_fault({});
        EXPECT_EQ(prompts.Messages.back(),
                  "Tonekeeper: Can't write file.\ncannot write " + path("song.spf") + ": No space left on device");
        EXPECT_EQ(platform::read_file_start(path("song.spf"), 1 << 20), saved) << failing;
    }
    // With the hook cleared, the save goes through and the file now differs, carrying Tune 7.
    ASSERT_TRUE(save_multi_file(context, path("song.spf")));
    EXPECT_NE(platform::read_file_start(path("song.spf"), 1 << 20), saved);
}

}  // namespace
}  // namespace tk
