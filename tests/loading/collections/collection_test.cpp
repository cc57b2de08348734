/*
 * Checks that a collection file's lines become bank, program and path entries, and that loading or
 * listing a collection gives each preset of each entry its own bank and program number. The
 * fixture writes two SoundFonts, a native bank converted from the first, and a collection that
 * also names a file that does not exist. One load then exercises numbering, skipping and sample
 * gathering together.
 */
#include "loading/collections/collection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/instrument_loader.h"
#include "loading/native/native_bank_writer.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::sf2w::instrument;

TEST(CollectionText, FieldsSeparatorsCommentsAndPaths)
{
    // Of the seven lines, the comment line, the blank line and "7 9", which has no path, give no
    // entry. Commas, spaces and bars all separate fields, and text after a semicolon is dropped.
    const auto entries = parse_collection_text(
        "; a comment line\r\n0, 1, Piano.sf2\n0 1 Piano.sf2 ; trailing comment\n200|0|C:\\Samples\\Strings.gig\n"
        ",5, sub/Pad.bank\n\n7 9\n",
        "/lib");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Path, "/lib/Piano.sf2");
    EXPECT_EQ(entries[0].Bank, 0);
    EXPECT_EQ(entries[0].Program, 1);
    EXPECT_EQ(entries[1].Path, entries[0].Path);
    // A path with a drive letter stays as written instead of being joined to the base folder, and
    // its program field of 0 is read as 1.
    EXPECT_EQ(entries[2].Path, "C:\\Samples\\Strings.gig");
    EXPECT_EQ(entries[2].Bank, 128);  // clamped
    EXPECT_EQ(entries[2].Program, 1);
    EXPECT_EQ(entries[3].Bank, 0);  // an empty field
    EXPECT_EQ(entries[3].Program, 5);
    EXPECT_EQ(entries[3].Path, "/lib/sub/Pad.bank");
}

// Two SoundFonts and a native bank, one entry missing.
class CollectionLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::sf2w::Font two = test::sf2w::one_zone_font();
        two.Presets.push_back({"Pad", 6, 0, {{instrument(0)}}});
        test::write_file(dir / "two.sf2", two.bytes());
        test::sf2w::Font three = two;
        three.Presets.push_back({"Bass", 9, 0, {{instrument(0)}}});
        test::write_file(dir / "three.sf2", three.bytes());
        // The native bank is written from a loaded instrument, so two.sf2 is first loaded with
        // every preset, and those presets reappear through native.bank.
        Instrument source;
        source.FilePath = (dir / "two.sf2").string();
        load_instrument_file(source, LoadRequest{.AllPresets = true}, prompts);
        ASSERT_TRUE(write_native_bank(source, (dir / "native.bank").string()).Written);
        std::ofstream((dir / "set.col").string())
            << "0, 1, two.sf2\n0, 127, three.sf2\n3 10 missing.sf2\n5|20|native.bank\n";
    }

    test::AudioScratchDir dir{"collection"};
    test::RecordingPrompts prompts;
};

TEST_F(CollectionLoading, WholeCollectionAnswersAcrossBanksAndSkipsMissingFiles)
{
    Instrument all;
    ImportReport report;
    load_collection(all, (dir / "set.col").string(), 0, prompts, report);
    ASSERT_EQ(report.note_count(), 1);
    EXPECT_NE(report.notes()[0].Text.find("missing.sf2"), std::string::npos);
    EXPECT_EQ(all.BankMode, 1);
    std::vector<std::pair<int, int>> numbers;
    for (const Preset& p : all.Presets) numbers.emplace_back(p.MidiBank, p.MidiProgram + 1);
    // Each entry numbers its presets upward from its own program. three.sf2 starts at 127 and its
    // third preset rolls over to bank 1 program 1, missing.sf2 adds nothing, and native.bank's two
    // presets take 20 and 21 of bank 5.
    EXPECT_EQ(numbers,
              (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {0, 127}, {0, 128}, {1, 1}, {5, 20}, {5, 21}}));
    ASSERT_EQ(all.Samples.size(), 3u);
    // The seventh preset, which comes from native.bank, plays the third sample.
    EXPECT_EQ(all.Presets[6].Zones[0].SampleIndex, 2);
    EXPECT_NE(all.Samples[2].Data, nullptr);

    const PresetList listed = list_collection((dir / "set.col").string(), true);
    ASSERT_EQ(listed.size(), 7u);
    EXPECT_EQ(listed[4].Name, "001:001  Bass");
    EXPECT_EQ(collection_entry_path((dir / "set.col").string(), 5), (dir / "native.bank").string());

    Instrument one;
    load_collection_entry(one, (dir / "set.col").string(), 6, 0, prompts, report);
    ASSERT_EQ(one.Presets.size(), 1u);
    EXPECT_EQ(one.Presets[0].Name, "Pad");
    EXPECT_EQ(one.Presets[0].MidiBank, 5);
    EXPECT_EQ(one.Presets[0].MidiProgram, 20);
}

// Files that load whole are one entry preset each, named after the file, whatever their format.
TEST(CollectionEntries, WholeFileFormatsAreOnePresetNamedAfterTheFile)
{
    // Each name is a whole-file format, so each file gives exactly one preset.
    for (const char* name : {"strings.nki", "orchestra.nkm", "pad.fxp", "pads.fxb", "lead.sfz", "piano.flac"}) {
        const PresetList presets = list_entry_presets({3, 10, std::string("/library/") + name});
        ASSERT_EQ(presets.size(), 1u) << name;
        EXPECT_EQ(presets[0].Name, fs::path(name).stem().string());
        EXPECT_EQ(presets[0].Bank, 3);
        // The entry's program 10 comes back as 9, so listed programs here count from zero.
        EXPECT_EQ(presets[0].Program, 9) << name;
    }
}

}  // namespace
}  // namespace tk
