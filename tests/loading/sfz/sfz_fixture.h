#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"
#include "loading/sfz/sfz_importer.h"
#include "platform/files/byte_source.h"
#include "support/recording_prompts.h"

// SFZ instruments written into a scratch folder of their own, with tiny WAV
// files beside them, loaded the way the dispatcher loads them.
namespace tk::test {

constexpr int kSfzTestFrames = 100;

struct SfzWav {
    int Frames = kSfzTestFrames;
    int Channels = 1;
    int LoopStart = -1;  // a sampler chunk loop from here to LoopLast, inclusive
    int LoopLast = 0;
    int UnityNote = 60;
};

inline Bytes sfz_wav_bytes(const SfzWav& w = {})
{
    AudioFileBytes file = AudioFileBytes::wav();
    file.chunk("fmt ", wav_fmt(1, w.Channels, 44100, 16));
    if (w.LoopStart >= 0 || w.UnityNote != 60)
        file.chunk("smpl", wav_smpl(w.LoopStart >= 0 ? 1 : 0, static_cast<std::uint32_t>(std::max(w.LoopStart, 0)),
                                    static_cast<std::uint32_t>(w.LoopLast), w.UnityNote));
    file.chunk("data", pcm16_le(w.Frames, w.Channels, [](int f, int c) { return ((f + c) % 7) / 10.0; }));
    return file.finish();
}

class SfzFixture : public ::testing::Test {
protected:
    SfzFixture() : dir_(std::string("sfz_") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

    std::filesystem::path path(const std::string& name) const { return dir_ / name; }

    void text(const std::string& name, const std::string& content)
    {
        std::filesystem::create_directories(path(name).parent_path());
        std::ofstream(path(name), std::ios::binary) << content;
    }
    void wav(const std::string& name, const SfzWav& w = {})
    {
        std::filesystem::create_directories(path(name).parent_path());
        write_file(path(name), sfz_wav_bytes(w));
    }

    // Writes `content` as main.sfz (with a.wav beside it unless told) and imports it.
    bool load(const std::string& content, bool withWav = true)
    {
        if (withWav) wav("a.wav");
        text("main.sfz", content);
        return import("main.sfz");
    }
    bool import(const std::string& name)
    {
        const auto file = platform::FileSource::open(path(name));
        EXPECT_TRUE(file) << name;
        if (!file) return false;
        ImportReport report;
        const bool read = import_sfz(*file, path(name).string(), set, report);
        show_report(report, path(name).string(), prompts);  // what the loader would show
        return read;
    }

    const StagingRegion& region(std::size_t i) const { return set.Regions.at(i); }
    const StagingSample& sample(std::size_t i) const { return set.Samples.at(i); }

    Instrument build()
    {
        Instrument instrument;
        instrument.FilePath = path("main.sfz").string();
        build_instrument(instrument, set, 0, true);
        return instrument;
    }
    // The only preset's zones, in region order.
    std::vector<Zone> zones()
    {
        Instrument instrument = build();
        EXPECT_EQ(instrument.Presets.size(), 1u);
        return instrument.Presets.empty() ? std::vector<Zone>{} : instrument.Presets[0].Zones;
    }

    AudioScratchDir dir_;
    StagingSet set;
    RecordingPrompts prompts;
};

// Lower and upper limit of a region's key (43) or velocity (44) range.
inline int range_low(const StagingRegion& r, int generator) { return static_cast<int>(r.value(generator)) & 255; }
inline int range_high(const StagingRegion& r, int generator) { return static_cast<int>(r.value(generator)) / 256; }

// The region's condition of `kind`, or nullptr.
inline const ZoneCondition* condition_of(const StagingRegion& r, int kind)
{
    for (int i = 0; i < r.ConditionCount; ++i)
        if (r.Conditions[i].Kind == kind) return &r.Conditions[i];
    return nullptr;
}

}  // namespace tk::test
