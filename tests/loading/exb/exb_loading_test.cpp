/*
 * Loads a generated bank and its pool sample through three entry points: the format dispatcher via
 * load_instrument_file, the browser's preset list, and a collection file. SetUp writes pool sample
 * 1 as a looping stereo file whose two channels differ, then a bank with two presets that uses it.
 * load() builds a fresh Instrument from the bank path on each call and leaves the detected format
 * and the import report on the fixture for the test to check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "engine/records.h"
#include "loading/collections/collection.h"
#include "loading/exb/exb_fixture.h"
#include "loading/instrument_loader.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

using test::exbw::Bytes;
using test::exbw::Ebl;

// The bank as the dispatcher, the browser and collections meet it.
class ExbLoading : public test::ExbFixture {
protected:
    void SetUp() override
    {
        // Two 200-byte channels of 100 two-byte frames. Only alternate bytes are filled, even
        // bytes on the left and odd bytes on the right, so a swapped or merged stream fails the
        // comparisons below.
        left_ = Bytes(200, 0);
        right_ = Bytes(200, 0);
        for (std::size_t i = 0; i < 200; i += 2) {
            left_[i] = static_cast<std::uint8_t>(i);
            right_[i + 1] = static_cast<std::uint8_t>(i);
        }
        write_sample(1, Ebl{.Name = "Wide", .Stereo = true, .Loops = true}.bytes(left_, right_));
        // The sample entry {1, 1} points the bank at pool file number 1, the file written just
        // above.
        write_bank({{test::one_zone_preset("Pad", 0, 2), test::one_zone_preset("Bell", 0, 1)}, {{1, 1}}});
    }

    Instrument load(LoadRequest request = {})
    {
        Instrument i;
        i.FilePath = bank_path();
        // format_ is overwritten on every load, so each test checks it right after the call it
        // concerns.
        format_ = load_instrument_file(i, request, prompts_, nullptr, &report_);
        return i;
    }

    Bytes left_, right_;
    FormatType format_ = FormatType::Unknown;
    test::RecordingPrompts prompts_;
};

TEST_F(ExbLoading, TheDispatcherLoadsABankWithItsStereoPoolSampleAsOneTwoStreamSample)
{
    const Instrument all = load({.AllPresets = true});
    EXPECT_EQ(format_, FormatType::EmulatorX);
    EXPECT_TRUE(report_.empty());
    ASSERT_EQ(all.Presets.size(), 2u);
    EXPECT_EQ(std::string(all.Presets[0].Name), "Pad");
    ASSERT_EQ(all.Samples.size(), 1u);
    const SampleInfo& s = all.Samples[0];
    EXPECT_EQ(s.TwoStreams, 1);
    EXPECT_EQ(s.FrameCount, 100);
    EXPECT_EQ(s.HasLoop, 1);
    EXPECT_EQ(s.LoopStart, 10);
    EXPECT_EQ(s.LoopEnd, 90);
    ASSERT_TRUE(s.Data && s.Data2);
    // Frame 0 is silenced for the voice start; the rest are the file's.
    EXPECT_EQ(std::memcmp(s.Data + 2, left_.data() + 2, 100), 0);
    EXPECT_EQ(std::memcmp(s.Data2 + 2, right_.data() + 2, 100), 0);

    // Index 1 is the second preset, Bell; the result is marked as one preset taken from a bank.
    const Instrument bell = load({.PresetIndex = 1});
    ASSERT_EQ(bell.Presets.size(), 1u);
    EXPECT_EQ(std::string(bell.Presets[0].Name), "Bell");
    EXPECT_TRUE(bell.SinglePresetFromBank);
}

TEST_F(ExbLoading, TheBrowserListAndACollectionEntryReachTheBanksPresets)
{
    auto file = platform::FileSource::open(bank_path());
    ASSERT_TRUE(file);
    const PresetList listed = list_presets(*file, FormatType::EmulatorX);
    ASSERT_EQ(listed.size(), 2u);
    // The browser line for the second listed entry ends with the name Bell after its numeric
    // prefix.
    EXPECT_EQ(preset_display_text(listed[1]), "000:002  Bell");

    const std::string col = (dir_ / "set.col").string();
    // A one-line collection that names the fixture's bank file. The load must report nothing and
    // bring both presets with their one shared sample.
    std::ofstream(col) << "2, 1, Strings.exb\n";
    Instrument set;
    ImportReport report;
    load_collection(set, col, 0, prompts_, report);
    EXPECT_TRUE(report.empty());
    ASSERT_EQ(set.Presets.size(), 2u);
    EXPECT_EQ(set.Samples.size(), 1u);
}

TEST_F(ExbLoading, AMissingPoolFileLoadsThePresetsSilentAndSaysWhichFileIsMissing)
{
    // Deleting the whole pool folder still leaves the bank readable. The load succeeds and is not
    // refused, and its single note names the pool file for sample number 1 in the same form
    // pool_file_name builds.
    std::filesystem::remove_all(dir_ / "SamplePool");
    const Instrument i = load({.AllPresets = true});
    EXPECT_EQ(format_, FormatType::EmulatorX);
    ASSERT_EQ(i.Presets.size(), 2u);
    EXPECT_FALSE(report_.refused());
    ASSERT_EQ(report_.note_count(), 1);
    EXPECT_NE(report_.lines(bank_path()).front().find("StringsSL001.ebl"), std::string::npos);
}

}  // namespace
}  // namespace tk
