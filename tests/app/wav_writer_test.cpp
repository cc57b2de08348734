/*
 * Writes a known signal through WavWriter in each sample format and at several channel counts,
 * then reads the file back with the test reader and checks the header fields, the RIFF size and
 * every stored sample. The signal is given to the writer as one pointer per channel and is written
 * in three calls, so the writer must keep its place between them. For one or two channels,
 * read_header must also report the full frame count. A second test checks that open refuses sizes
 * past 4 GB without leaving a file, that finish reports a file left short, and that open fails in
 * a missing folder.
 */
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "app/wav_writer.h"
#include "loading/audio/audio_file_reader.h"
#include "loading/audio/audio_fixture_writer.h"
#include "platform/files/byte_source.h"
#include "wav_test_reader.h"

namespace tk {
namespace {

// Format and Channels drive the writer, while Tag, Bits and Extensible are what the reader must
// report back.
struct WavCase {
    WavSampleFormat Format;
    int Channels;
    int Tag;
    int Bits;
    int Extensible;
};

class WavWriterFormats : public ::testing::TestWithParam<WavCase> {};

// Decodes one stored sample back to a float in -1..1.
double decoded(const unsigned char* at, const WavCase& c)
{
    if (c.Format == WavSampleFormat::Float32) {
        float value;
        std::memcpy(&value, at, 4);
        return static_cast<double>(value);
    }
    // Shifting left puts the sample's top bit at bit 31, and the arithmetic shift back spreads the
    // sign: a 16-bit 0xFFFF becomes 0xFFFF0000, which is -65536 and then -1 after >> 16, giving
    // -1/32767.
    auto raw = static_cast<std::int32_t>(test::little_endian(at, c.Bits / 8) << (32 - c.Bits));
    return (raw >> (32 - c.Bits)) / static_cast<double>((1 << (c.Bits - 1)) - 1);  // sign extended
}

TEST_P(WavWriterFormats, OurReaderSeesWhatWasWritten)
{
    const WavCase& c = GetParam();
    test::AudioScratchDir dir("wav_writer");
    const int frames = 100;
    // Channel c holds a ramp offset by c / 10; two samples of channel 0 lie outside -1..1.
    std::vector<float> samples;
    // Samples are held channel after channel (channel ch fills [ch * 100, ch * 100 + 100)), and
    // frames 10 and 11 of channel 0 are out of range; for example, channel 1 at frame 0 is -0.5 +
    // 0.1 = -0.4.
    for (int ch = 0; ch < c.Channels; ++ch)
        for (int f = 0; f < frames; ++f)
            samples.push_back(f == 10   ? (ch ? 0.0f : 1.5f)
                              : f == 11 ? (ch ? 0.0f : -1.5f)
                                        : 0.01f * static_cast<float>(f - 50) + 0.1f * static_cast<float>(ch));
    auto value = [&samples](int ch, int f) { return samples[static_cast<std::size_t>(ch * frames + f)]; };
    std::vector<const float*> pointers;
    // Each pointer starts one channel's run; the writer interleaves them.
    for (int ch = 0; ch < c.Channels; ++ch) pointers.push_back(samples.data() + ch * frames);

    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open((dir / "out.wav").string(), c.Channels, 48000, c.Format, frames, error)) << error;
    // Writing 60 frames, then 0, then the last 40 checks that position is kept across calls and
    // that an empty write adds nothing.
    writer.write(pointers.data(), 60);
    writer.write(pointers.data() + 0, 0);
    std::vector<const float*> rest;
    for (auto* p : pointers) rest.push_back(p + 60);
    writer.write(rest.data(), 40);
    ASSERT_TRUE(writer.finish(error)) << error;

    test::WavFile wav = test::read_wav_file(dir / "out.wav");
    EXPECT_EQ(wav.frames(), frames);
    EXPECT_EQ(wav.Channels, c.Channels);
    EXPECT_EQ(wav.Bits, c.Bits);
    EXPECT_EQ(wav.Tag, c.Tag);
    EXPECT_EQ(wav.Extensible, c.Extensible);
    EXPECT_EQ(wav.Rate, 48000);
    // The RIFF size leaves out the 8 bytes of the "RIFF" tag and the size field itself.
    EXPECT_EQ(wav.RiffSize + 8, std::filesystem::file_size(dir / "out.wav"));
    if (c.Channels <= 2) {  // the product's own reader agrees
        auto source = platform::FileSource::open((dir / "out.wav").string());
        AudioFileInfo info;
        EXPECT_EQ(read_header(*source, info), frames);
    }

    // The tolerance is one quantisation step for integer formats (1/32767, about 3.05e-5 at 16
    // bits) and a small fixed margin for float.
    double step = c.Format == WavSampleFormat::Float32 ? 1e-7 : 1.0 / ((1 << (c.Bits - 1)) - 1);
    for (int f = 0; f < frames; ++f)
        for (int ch = 0; ch < c.Channels; ++ch) {
            // Integer formats can only hold -1..1, so the two ±1.5 samples are expected clipped;
            // the float bounds of ±9 never clip, so float files must keep ±1.5 as written.
            double expected =
                std::clamp(static_cast<double>(value(ch, f)), c.Format == WavSampleFormat::Float32 ? -9.0 : -1.0,
                           c.Format == WavSampleFormat::Float32 ? 9.0 : 1.0);
            // Stored data is interleaved at (frame × channels + channel) × bytes per sample; for
            // example, 24-bit mono frame 3 is at byte 9.
            const unsigned char* at = wav.Data.data() + (f * c.Channels + ch) * (c.Bits / 8);
            ASSERT_NEAR(decoded(at, c), expected, step) << "frame " << f << " channel " << ch;
        }
}

// The expected tags are 3 for float and 1 for PCM, and these cases expect an extensible header for
// 24-bit samples and for more than two channels.
INSTANTIATE_TEST_SUITE_P(
    Formats, WavWriterFormats,
    ::testing::Values(WavCase{WavSampleFormat::Float32, 2, 3, 32, 0}, WavCase{WavSampleFormat::Int16, 2, 1, 16, 0},
                      WavCase{WavSampleFormat::Int24, 2, 1, 24, 1}, WavCase{WavSampleFormat::Float32, 6, 3, 32, 1},
                      WavCase{WavSampleFormat::Int16, 32, 1, 16, 1}, WavCase{WavSampleFormat::Int24, 1, 1, 24, 1}),
    [](const ::testing::TestParamInfo<WavCase>& param) {
        // The name comes out as, for example, "int24_1ch".
        const char* format = param.param.Format == WavSampleFormat::Float32 ? "float32"
                             : param.param.Format == WavSampleFormat::Int24 ? "int24"
                                                                            : "int16";
        return std::string(format) + "_" + std::to_string(param.param.Channels) + "ch";
    });

TEST(WavWriterLimits, RefusesPastFourGigabytesAndReportsShortFiles)
{
    test::AudioScratchDir dir("wav_writer_limits");
    std::string error;
    WavWriter tooLong;
    // At 32 channels × 4 bytes × 40,000,000 frames the data is 5.12e9 bytes, which is past
    // 4,294,967,296.
    EXPECT_FALSE(tooLong.open((dir / "long.wav").string(), 32, 44100, WavSampleFormat::Float32, 40'000'000, error));
    EXPECT_NE(error.find("4 GB"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "long.wav"));

    // Sizes whose product passes the 64-bit range must not wrap around into range.
    for (std::int64_t frames : {(std::int64_t{1} << 61) + 1, std::numeric_limits<std::int64_t>::max(),
                                max_wav_frames(2, WavSampleFormat::Float32) + 1}) {
        // With two channels of 4 bytes, 2^61 + 1 frames come to 2^64 + 8 bytes, which would wrap
        // to 8 in 64 bits; open must refuse it all the same.
        WavWriter overflowing;
        // The error is cleared so each pass checks its own message.
        error.clear();
        EXPECT_FALSE(overflowing.open((dir / "huge.wav").string(), 2, 44100, WavSampleFormat::Float32, frames, error))
            << frames;
        EXPECT_NE(error.find("4 GB"), std::string::npos) << frames;
        EXPECT_FALSE(std::filesystem::exists(dir / "huge.wav")) << frames;
    }

    WavWriter shortFile;
    ASSERT_TRUE(shortFile.open((dir / "short.wav").string(), 2, 44100, WavSampleFormat::Int16, 10, error));
    float silence[4] = {};
    const float* pointers[2] = {silence, silence};
    // Only 4 of the 10 declared frames are written, so finish has to fail.
    shortFile.write(pointers, 4);
    EXPECT_FALSE(shortFile.finish(error));
    EXPECT_NE(error.find("incomplete"), std::string::npos);

    WavWriter noFolder;
    // The parent folder "missing" does not exist, so the file cannot be created.
    EXPECT_FALSE(noFolder.open((dir / "missing" / "x.wav").string(), 2, 44100, WavSampleFormat::Int16, 10, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

}  // namespace
}  // namespace tk
