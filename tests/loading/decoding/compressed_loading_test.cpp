// Compressed samples through the whole load: SoundFont 3 fonts, SFZ regions
// and single files, decoded into the cache and read like any other sample.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/records.h"
#include "loading/audio/audio_fixture_writer.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/building/sample_data.h"
#include "loading/decoding/encoded_fixtures.h"
#include "loading/decoding/encoded_samples.h"
#include "loading/instrument_loader.h"
#include "loading/sf2/sf2_fixture_writer.h"
#include "support/recording_prompts.h"
#include "support/scoped_environment.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using test::Codec;

constexpr int kFrames = 12000;

// The resident frame `f` of channel `c` of a 16-bit sample.
int frame16(const SampleInfo& s, int f, int c = 0, bool second = false)
{
    // Samples are interleaved little-endian 16-bit values, so frame f of channel c starts 2 * (f *
    // Channels + c) bytes in; `second` reads Data2, the other stream of a two-stream sample.
    const std::uint8_t* p = (second ? s.Data2 : s.Data) + 2 * (f * s.Channels + c);
    // Casting to int16 restores the sign of the assembled value.
    return static_cast<std::int16_t>(p[0] | p[1] << 8);
}

// The largest difference from `source` up to the loop end (after it lies the
// copy of the loop start; the first frame is silenced for every sample, and
// lossy codecs settle at the ends).
int worst_difference(const SampleInfo& s, const std::vector<short>& source, int channels, int stream = 0)
{
    int worst = 0;
    // Frames from 400 up to the loop end, or up to kFrames - 400 if that comes first, are
    // compared; a 12000-frame sample looping to 9000 is checked over frames 400 to 8999.
    for (int f = 400; f < std::min(kFrames - 400, s.HasLoop ? s.LoopEnd : kFrames); ++f)
        for (int c = 0; c < s.Channels; ++c)
            worst = std::max(
                worst, std::abs(frame16(s, f, c, stream == 1) - source[static_cast<std::size_t>(f * channels + c)]));
    return worst;
}

class CompressedLoading : public ::testing::Test {
protected:
    // Every preset is loaded, and notes from every load within one test collect in the shared
    // report.
    Instrument load(const std::string& name, int preloadMs = 0)
    {
        Instrument instrument;
        instrument.FilePath = (dir / name).string();
        load_instrument_file(instrument, {.AllPresets = true, .PreloadMs = preloadMs}, prompts, nullptr, &report);
        return instrument;
    }

    test::AudioScratchDir dir{"compressed_loading"};
    // XDG_CACHE_HOME points into the scratch folder, so decoded samples are cached there and the
    // test can check where they land.
    test::ScopedEnvironment cacheHome{"XDG_CACHE_HOME", (dir / "cache").string()};
    test::RecordingPrompts prompts;
    ImportReport report;
};

// Builds one instrument with a full-keyboard zone per sample, used by a single preset at bank 0
// program 0, so loading that preset reaches every sample.
test::sf2w::Font font_of(std::vector<test::sf2w::Sample> samples)
{
    namespace w = test::sf2w;
    w::Font f;
    f.Samples = std::move(samples);
    std::vector<w::Zone> zones;
    for (std::size_t i = 0; i < f.Samples.size(); ++i)
        zones.push_back({w::keys(0, 127), w::gen(54, 1), w::sample(static_cast<int>(i))});
    f.Instruments.push_back({"Inst", zones});
    f.Presets.push_back({"Lead", 0, 0, {{w::instrument(0)}}});
    return f;
}

TEST_F(CompressedLoading, SoundFont3SamplesDecodeOnceWithTheirLoopsAndStereoPairs)
{
    const std::vector<short> mono = test::tone(kFrames, 1), stereo = test::tone(kFrames, 2);
    // The stereo tone is split into separate left and right streams, the way a SoundFont stores a
    // linked pair.
    std::vector<short> left, right;
    for (int f = 0; f < kFrames; ++f) {
        left.push_back(stereo[static_cast<std::size_t>(2 * f)]);
        right.push_back(stereo[static_cast<std::size_t>(2 * f + 1)]);
    }
    // Left and Right name each other through Link, which turns them into one two-stream sample
    // after loading.
    test::sf2w::Font font = font_of({
        {.Name = "Mono", .LoopStart = 1000, .LoopEnd = 9000, .Stream = test::encode(Codec::Vorbis, mono, 1, 44100)},
        {.Name = "Left",
         .LoopStart = 500,
         .LoopEnd = 6000,
         .Link = 2,
         .Type = 4,
         .Stream = test::encode(Codec::Vorbis, left, 1, 44100)},
        {.Name = "Right",
         .LoopStart = 500,
         .LoopEnd = 6000,
         .Link = 1,
         .Type = 2,
         .Stream = test::encode(Codec::Vorbis, right, 1, 44100)},
        // A loop past the decoded end is cut to it.
        {.Name = "Long", .LoopStart = 100, .LoopEnd = 50000, .Stream = test::encode(Codec::Vorbis, mono, 1, 44100)},
    });
    test::write_file(dir / "font.sf3", font.bytes());

    Instrument first = load("font.sf3");
    // An empty report means no sample failed to decode; otherwise the first reported line is
    // shown.
    ASSERT_TRUE(report.empty()) << report.lines("font.sf3").front();
    ASSERT_EQ(first.Samples.size(), 3u);  // the pair is one sample
    const SampleInfo& m = first.Samples[0];
    EXPECT_EQ(m.FrameCount, kFrames);
    EXPECT_EQ(m.ResidentFrames, kFrames);
    EXPECT_EQ(m.HasLoop, 1);
    EXPECT_EQ(m.LoopStart, 1000);
    EXPECT_EQ(m.LoopEnd, 9000);
    EXPECT_LE(worst_difference(m, mono, 1), 400);
    const SampleInfo& pair = first.Samples[1];
    EXPECT_EQ(pair.TwoStreams, 1);
    EXPECT_EQ(pair.FrameCount, kFrames);
    EXPECT_LE(worst_difference(pair, left, 1), 400);
    EXPECT_LE(worst_difference(pair, right, 1, 1), 400);
    // Long's loop end of 50000 comes back as 12000, the number of frames actually decoded.
    EXPECT_EQ(first.Samples[2].LoopEnd, kFrames);
    // In the user's cache, never among the libraries.
    EXPECT_EQ(fs::path(m.Path).parent_path().parent_path(), dir / "cache" / "tonekeeper" / kDecodedCacheFolder);
    EXPECT_FALSE(fs::exists(dir / kDecodedCacheFolder));

    // The second load reads the cache; with a preload only the start is resident.
    const auto written = fs::last_write_time(m.Path);
    Instrument second = load("font.sf3", 100);
    EXPECT_EQ(second.Samples[0].Path, m.Path);
    // An unchanged write time shows that the second load reused the cache file instead of decoding
    // again.
    EXPECT_EQ(fs::last_write_time(second.Samples[0].Path), written);
    EXPECT_EQ(second.Samples[0].FrameCount, kFrames);
    // With a 100 ms preload only 4408 of the 12000 frames are held in memory, while FrameCount
    // still reports the full length.
    EXPECT_EQ(second.Samples[0].ResidentFrames, 4408);
    // Resident frames of both loads are released explicitly.
    free_sample_frames(first);
    free_sample_frames(second);
}

TEST_F(CompressedLoading, ABrokenStreamSilencesOnlyItsSampleWithOneNote)
{
    const std::vector<short> mono = test::tone(kFrames, 1);
    test::Stream broken = test::encode(Codec::Vorbis, mono, 1, 44100);
    // Forty bytes leave the stream without a usable header, so it is reported as not decodable,
    // like the Garbage stream.
    broken.resize(40);  // the identification header is cut
    test::sf2w::Font font = font_of({
        {.Name = "Good", .Stream = test::encode(Codec::Vorbis, mono, 1, 44100)},
        {.Name = "Broken", .Stream = broken},
        {.Name = "Garbage", .Stream = test::Stream(3000, 0x33)},
    });
    test::write_file(dir / "font.sf3", font.bytes());
    Instrument loaded = load("font.sf3");
    // There is one note each for Broken and Garbage and none for Good, whose frames load in full.
    EXPECT_EQ(report.note_count(), 2);
    for (const ImportMessage& note : report.notes())
        EXPECT_NE(note.Text.find("stays silent: it is no stream that can be decoded"), std::string::npos) << note.Text;
    ASSERT_FALSE(loaded.Samples.empty());
    EXPECT_EQ(loaded.Samples[0].FrameCount, kFrames);
    free_sample_frames(loaded);
}

TEST_F(CompressedLoading, SfzPlaysWavFlacOggAndOpusCopiesOfOneSampleAlike)
{
    const std::vector<short> source = test::tone(kFrames, 2);
    // The WAV copy holds the raw source frames, so it and the lossless FLAC copy must match the
    // source exactly.
    test::write_file(
        dir / "s.wav",
        test::AudioFileBytes::wav()
            .chunk("fmt ", test::wav_fmt(1, 2, 48000, 16))
            .chunk("data", test::Bytes(reinterpret_cast<const std::uint8_t*>(source.data()),
                                       reinterpret_cast<const std::uint8_t*>(source.data() + source.size())))
            .finish());
    test::write_file(dir / "s.flac", test::encode(Codec::Flac16, source, 2, 48000));
    test::write_file(dir / "s.ogg", test::encode(Codec::Vorbis, source, 2, 48000));
    test::write_file(dir / "s.opus", test::encode(Codec::Opus, source, 2, 48000));
    const std::string sfz =
        "<region> key=60 sample=s.wav\n<region> key=61 sample=s.flac\n"
        "<region> key=62 sample=s.ogg\n<region> key=63 sample=s.opus\n";
    test::write_file(dir / "copies.sfz", test::Bytes(sfz.begin(), sfz.end()));
    Instrument loaded = load("copies.sfz");
    ASSERT_TRUE(report.empty()) << report.lines("copies.sfz").front();
    ASSERT_EQ(loaded.Samples.size(), 4u);
    // These are the errors allowed per region, in region order: the WAV and FLAC copies are exact,
    // Vorbis may differ by 400 steps and Opus by 1200.
    const int allowed[] = {0, 0, 400, 1200};
    for (std::size_t i = 0; i < 4; ++i) {
        const SampleInfo& s = loaded.Samples[i];
        SCOPED_TRACE(s.Name);
        EXPECT_EQ(s.Channels, 2);
        EXPECT_EQ(s.FrameCount, kFrames);
        EXPECT_EQ(s.SampleRate, 48000.0f);
        EXPECT_LE(worst_difference(s, source, 2), allowed[i]);
    }
    free_sample_frames(loaded);
}

TEST_F(CompressedLoading, SingleFilesCarryTheirFlacLoopOrAreRefusedInOneLine)
{
    const std::vector<short> source = test::tone(kFrames, 1);
    // A FLAC comment block is built by hand: a little-endian vendor length of 3, the vendor text,
    // a comment count of 2, then each comment after its four-byte length.
    test::Stream comments{3, 0, 0, 0, 't', 'k', '!', 2, 0, 0, 0};
    for (std::string c : {"LOOPSTART=100", "LOOPLENGTH=5000"}) {
        // Each comment is shorter than 256 bytes, so its length fits the first byte and the other
        // three bytes are zero.
        comments.push_back(static_cast<std::uint8_t>(c.size()));
        comments.insert(comments.end(), {0, 0, 0});
        comments.insert(comments.end(), c.begin(), c.end());
    }
    test::write_file(dir / "Bass C3.flac",
                     test::with_flac_block(test::encode(Codec::Flac16, source, 1, 44100), 4, comments));
    Instrument looped;
    looped.FilePath = (dir / "Bass C3.flac").string();
    ASSERT_EQ(load_single_file(looped, 0, true, prompts, &report), 1);
    const SampleInfo& s = looped.Samples.at(0);
    EXPECT_EQ(s.FrameCount, kFrames);
    EXPECT_EQ(s.HasLoop, 1);
    EXPECT_EQ(s.LoopStart, 100);
    // LOOPLENGTH is added to LOOPSTART, so 100 + 5000 gives a loop end of 5100.
    EXPECT_EQ(s.LoopEnd, 5100);
    EXPECT_EQ(looped.Presets.at(0).Zones.at(0).LoopMode, kLoopContinuous);
    EXPECT_EQ(looped.Presets.at(0).Zones.at(0).RootKey, 60);
    // FLAC is lossless, so no difference is allowed.
    EXPECT_EQ(worst_difference(s, source, 1), 0);
    free_sample_frames(looped);

    test::Stream cut = test::encode(Codec::Vorbis, source, 1, 44100);
    // An eighth of the Vorbis stream may still hold whole packets, so both outcomes are accepted:
    // a shorter sample, or a refusal with one report line and no preset.
    cut.resize(cut.size() / 8);
    test::write_file(dir / "cut.ogg", cut);
    Instrument refused;
    refused.FilePath = (dir / "cut.ogg").string();
    const int result = load_single_file(refused, 0, true, prompts, &report);
    if (result == 1) {
        EXPECT_LT(refused.Samples.at(0).FrameCount, kFrames);  // what came before the cut
    } else {
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(refused.Presets.empty());
        EXPECT_EQ(report.lines("cut.ogg").size(), 1u);
    }
    free_sample_frames(refused);
}

}  // namespace
}  // namespace tk
