// A library written by libgig, the peer that reads and writes Giga files,
// loaded as a user would load it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/records.h"
#include "loading/giga/giga_importer.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"
#include "support/recording_prompts.h"
#include "tools/giga_library_layout.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using namespace test::giga_library;

class GigaLibgigLibrary : public ::testing::Test {
protected:
    // Without a configured writer, every test of this fixture is skipped. path_ then stays empty,
    // so TearDown removes nothing.
    void SetUp() override
    {
#ifndef TK_GIGA_LIBRARY_WRITER
        GTEST_SKIP() << "built without libgig";
#else
        // One file per process: CTest runs the tests of this fixture side by side.
        path_ = (fs::temp_directory_path() / ("tk_giga_libgig_test_" + std::to_string(::getpid()) + ".gig")).string();
        // The writer creates the library at path_. It must exit with 0 before the load is tried.
        const std::string command = std::string(TK_GIGA_LIBRARY_WRITER) + " '" + path_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        instrument_.FilePath = path_;
        LoadRequest request;
        request.AllPresets = true;
        ASSERT_EQ(load_instrument_file(instrument_, request, prompts_), FormatType::Giga);
#endif
    }
    void TearDown() override
    {
        if (!path_.empty()) fs::remove(path_);
    }

    std::string path_;
    Instrument instrument_;
    test::RecordingPrompts prompts_;
};

TEST_F(GigaLibgigLibrary, InstrumentsAndZonesAsWritten)
{
    EXPECT_TRUE(prompts_.Messages.empty());
    ASSERT_EQ(instrument_.Presets.size(), 2u);
    const Preset& grand = instrument_.Presets[0];
    EXPECT_EQ(grand.Name, kGrandName);
    EXPECT_EQ(grand.MidiBank, kGrandBank);
    EXPECT_EQ(grand.MidiProgram, kGrandProgram);
    // Each velocity zone covers 32 values, so zone 2 covers 64–95.
    ASSERT_EQ(grand.Zones.size(), 5u);  // four velocity zones, one stereo zone
    for (int z = 0; z < 4; ++z) {
        const Zone& zone = grand.Zones[static_cast<std::size_t>(z)];
        EXPECT_EQ(zone.LowKey, kLowRegion.Low);
        EXPECT_EQ(zone.HighKey, kLowRegion.High);
        EXPECT_EQ(zone.LowVelocity, 32 * z);
        EXPECT_EQ(zone.HighVelocity, 32 * z + 31);
        EXPECT_NEAR(zone.Attack, kLowAttackSeconds, 1e-4);
        EXPECT_EQ(zone.RootKey, kSamples[kMono16].UnityNote);
    }
    EXPECT_EQ(grand.Zones[4].LowKey, kHighRegion.Low);
    EXPECT_EQ(instrument_.Samples[static_cast<std::size_t>(grand.Zones[4].SampleIndex)].Channels, 2);

    const Preset& strings = instrument_.Presets[1];
    EXPECT_EQ(strings.Name, kStringsName);
    EXPECT_EQ(strings.MidiBank, kStringsBank);
    EXPECT_EQ(strings.MidiProgram, kStringsProgram);
    // Keyswitch zone z is bound to the single key kKeyswitchLow + z.
    EXPECT_EQ(strings.HasKeyswitches, 1);
    ASSERT_EQ(strings.Zones.size(), 2u);
    for (int z = 0; z < 2; ++z) {
        EXPECT_EQ(strings.Zones[static_cast<std::size_t>(z)].KeyswitchLow, kKeyswitchLow + z);
        EXPECT_EQ(strings.Zones[static_cast<std::size_t>(z)].KeyswitchHigh, kKeyswitchLow + z);
    }
    EXPECT_EQ(instrument_.Samples[static_cast<std::size_t>(strings.Zones[0].SampleIndex)].Name, kSamples[kMono24].Name);
    EXPECT_EQ(instrument_.Samples[static_cast<std::size_t>(strings.Zones[1].SampleIndex)].Name, kSamples[kMono16].Name);

    auto file = platform::FileSource::open(path_);
    ASSERT_TRUE(file);
    const PresetList list = list_presets(*file, FormatType::Giga);
    ASSERT_EQ(list.size(), 2u);
    // Programs are listed counted from one, so the strings' program shows as 005 in bank 001.
    EXPECT_EQ(preset_display_text(list[1]), "001:005  Strings KS");
}

TEST_F(GigaLibgigLibrary, SamplesAndTheirFramesAsWritten)
{
    ASSERT_EQ(instrument_.Samples.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const SampleInfo& s = instrument_.Samples[k];
        const SampleFacts& facts = kSamples[k];
        EXPECT_EQ(s.Name, facts.Name);
        EXPECT_EQ(s.Channels, facts.Channels);
        EXPECT_EQ(s.Bits, facts.Bits);
        EXPECT_EQ(s.SampleRate, static_cast<float>(facts.Rate));
        EXPECT_EQ(s.FrameCount, facts.Frames);
        EXPECT_EQ(s.HasLoop, facts.LoopLength > 0 ? 1 : 0);
        if (facts.LoopLength > 0) {
            EXPECT_EQ(s.LoopStart, facts.LoopStart);
            EXPECT_EQ(s.LoopEnd, facts.LoopStart + facts.LoopLength);
        }
        ASSERT_NE(s.Data, nullptr);
        const int bytes = facts.Bits / 8;
        // Frame 0 is silenced by the loader, and the loop start is copied
        // after the loop end; the rest are as written.
        const int compared = facts.LoopLength > 0 ? facts.LoopStart + facts.LoopLength : facts.Frames;
        // Only frames 1 up to the loop end, or to the last frame without a loop, are compared.
        for (int f = 1; f < compared; ++f)
            for (int c = 0; c < facts.Channels; ++c) {
                std::int32_t v = 0;
                // The sample's bytes are copied into the top of the 32-bit value. For 16 bits they
                // land in the upper half on a little-endian host, so the sign bit ends up in bit
                // 31.
                std::memcpy(reinterpret_cast<std::uint8_t*>(&v) + 4 - bytes, s.Data + (f * facts.Channels + c) * bytes,
                            static_cast<std::size_t>(bytes));
                // The expected frame has its low 32 − Bits bits cleared, matching what a Bits-wide
                // copy keeps. For example, 16 bits shift right 16 and back left 16.
                const std::int32_t want = giga_library_frame(static_cast<int>(k), f, c) >> (32 - facts.Bits)
                                                                                               << (32 - facts.Bits);
                ASSERT_EQ(v, want) << "frame " << f << " channel " << c;
            }
    }
}

}  // namespace
}  // namespace tk
