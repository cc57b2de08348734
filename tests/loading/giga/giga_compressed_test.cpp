/*
 * Tests the Giga compressed-sample decoder against streams from the test encoder, and the loader's
 * on-disk cache of decoded samples. The helpers make deterministic inputs: smooth sine runs, which
 * the mode table shows are coded, and seeded noise, which is left raw. They also read decoded
 * bytes back as signed values for comparison. The cache tests write a library whose first wave is
 * compressed and whose second holds the same frames uncompressed, load it through
 * load_instrument_file and compare the two. They then check that a second load reuses the cache
 * file, and that a cache folder that cannot be made silences only the compressed sample.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/records.h"
#include "loading/giga/giga_decoder.h"
#include "loading/giga/giga_fixture_writer.h"
#include "loading/giga/giga_sample_encoder.h"
#include "loading/instrument_loader.h"
#include "support/recording_prompts.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using namespace test::gigw;

std::vector<int> smooth(std::size_t n, double amplitude, double period)
{
    std::vector<int> v;
    // 6.283 approximates two pi, so one cycle spans `period` values; each value is truncated
    // toward zero.
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(static_cast<int>(amplitude * std::sin(static_cast<double>(i) * 6.283 / period)));
    return v;
}

std::vector<int> noise(std::size_t n, int amplitude, unsigned seed)
{
    // The fixed seed makes every run produce the same values, uniform over the closed range
    // -amplitude to amplitude.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-amplitude, amplitude);
    std::vector<int> v;
    for (std::size_t i = 0; i < n; ++i) v.push_back(d(rng));
    return v;
}

std::vector<int> interleave(const std::vector<int>& left, const std::vector<int>& right)
{
    std::vector<int> v;
    // Left and right must have the same length, since right is indexed by left's positions.
    for (std::size_t i = 0; i < left.size(); ++i) v.insert(v.end(), {left[i], right[i]});
    return v;
}

std::vector<int> as_values(const std::vector<std::uint8_t>& bytes, int width)
{
    std::vector<int> v;
    // A trailing partial value is dropped. The top bit of the width is the sign: with width 2 the
    // bytes FF FF give 65535 - 65536 = -1.
    for (std::size_t at = 0; at + static_cast<std::size_t>(width) <= bytes.size();
         at += static_cast<std::size_t>(width)) {
        int x = bytes[at] | bytes[at + 1] << 8 | (width == 3 ? bytes[at + 2] << 16 : 0);
        const int sign = 1 << (8 * width - 1);
        v.push_back(x & sign ? x - 2 * sign : x);
    }
    return v;
}

// 24-bit values whose integrator inputs are random within +-`amplitude`;
// each block of 256 starts from a resting integrator, as the encoder does.
std::vector<int> integrated(std::size_t n, int amplitude, unsigned seed)
{
    long long y = 0, dy = 0, ddy = 0, dddy = 0;
    std::vector<int> v;
    for (int x : noise(n, amplitude, seed)) {
        if (v.size() % 256 == 0) y = dy = ddy = dddy = 0;
        dddy -= x;
        ddy -= dddy;
        dy = -dy - ddy;
        y += dy;
        // Only the low 24 bits are kept, sign-extended through a 64-bit shift: y = 0x800000
        // becomes -8388608.
        v.push_back(static_cast<int>((y & 0xFFFFFF) << 40 >> 40));
    }
    return v;
}

TEST(GigaDecoder, SixteenBitBlocksInEveryMode)
{
    const auto calm = smooth(5000, 8000, 400), rough = noise(5000, 30000, 1);
    struct Case {
        const char* what;
        int channels;
        std::vector<int> values;
        unsigned firstMode;  // of the first block
    };
    const Case cases[] = {
        {"mono coded", 1, calm, 1},
        {"mono raw", 1, rough, 0},
        {"left coded", 2, interleave(calm, rough), 1},
        {"right coded", 2, interleave(rough, calm), 256},
        {"both coded", 2, interleave(calm, calm), 257},
        {"both raw", 2, interleave(rough, rough), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bytes = encode16(c.values, c.channels);
        // The first block's mode is one byte for mono and a little-endian two-byte value for
        // stereo. From the table, the low byte belongs to the left channel and the high byte to
        // the right, so coding both gives 1 + 256 = 257.
        const unsigned mode = c.channels == 2 ? (bytes[0] | bytes[1] << 8) : bytes[0];
        ASSERT_EQ(mode, c.firstMode);
        const auto decoded = giga::decode_giga_frames(bytes, {16, c.channels, 2048, 0});
        EXPECT_EQ(as_values(decoded, 2), c.values);
    }
}

TEST(GigaDecoder, TwentyFourBitBlocksInEveryMode)
{
    struct Case {
        int mode;
        int amplitude;  // of the integrator's inputs
        int shift;
    };
    // Mode 2 gets raw noise close to the 24-bit limit. Modes 3 to 5 get integrated values from
    // smaller inputs, and the last case repeats mode 5 with a shift of 4.
    const Case cases[] = {{2, 0, 0}, {3, 30000, 0}, {4, 2000, 0}, {5, 120, 0}, {5, 120, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Two whole blocks and a short one (of an even count: 12-bit values
        // come in pairs, so an odd count cannot be told from the next even one).
        std::vector<int> values = c.mode == 2 ? noise(600, 8000000, 2) : integrated(600, c.amplitude, 3);
        const auto bytes = encode24(values, c.mode);
        const auto decoded = as_values(giga::decode_giga_frames(bytes, {24, 1, 256, c.shift}), 3);
        // The expected values carry the same shift, cut to 24 bits and sign-extended like the
        // decoder's output. With a shift of 4, 0x080000 becomes 0x800000 and so -8388608.
        for (int& v : values) v = static_cast<int>((static_cast<long long>(v) << c.shift & 0xFFFFFF) << 40 >> 40);
        ASSERT_EQ(decoded.size(), values.size());
        // ASSERT stops at the first differing frame and names it.
        for (std::size_t i = 0; i < values.size(); ++i) ASSERT_EQ(decoded[i], values[i]) << "frame " << i;
    }
}

TEST(GigaDecoder, AStreamThatEndsEarlyGivesItsWholeFrames)
{
    const auto values = smooth(5000, 8000, 400);
    const auto bytes = encode16(values, 1);
    const auto full = giga::decode_giga_frames(bytes, {16, 1, 2048, 0});
    // The cuts fall at several points, from one byte up to one byte short of the whole stream.
    // Each partial decode must be a prefix of the full one.
    for (std::size_t cut : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{100}, std::size_t{2053},
                            std::size_t{2054}, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        const auto decoded = giga::decode_giga_frames(part, {16, 1, 2048, 0});
        ASSERT_LE(decoded.size(), full.size());
        EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), full.begin()));
    }
    EXPECT_TRUE(giga::decode_giga_frames(std::vector<std::uint8_t>{7, 0, 0}, {24, 1, 256, 0}).empty());  // no such mode
}

class GigaSampleCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets its own folder named after it. The folder is cleared before and after the
        // test, so leftovers from a failed run cannot feed a later one.
        dir_ = fs::temp_directory_path() / (std::string("tk_giga_cache_") + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Sample 0 compressed, sample 1 the same frames uncompressed; one zone each.
    std::string write_library(const std::vector<int>& values)
    {
        Library lib;
        Wave packed, plain;
        packed.Name = "packed";
        packed.Data = encode16(values, 1);
        packed.Compressed = true;
        // The plain wave stores the same values with append16, so it serves as the reference for
        // the decoded ones.
        for (int v : values) append16(plain.Data, v);
        lib.Waves = {packed, plain};
        GigInstrument ins;
        for (std::uint32_t k = 0; k < 2; ++k) {
            Region r;
            // Keys 60 and 61 each get one dimension region, pointing at pool entries 0 and 1.
            r.KeyLow = r.KeyHigh = 60 + static_cast<int>(k);
            r.DimensionRegions.resize(1);
            r.DimensionRegions[0].PoolIndex = k;
            ins.Regions.push_back(r);
        }
        lib.Instruments = {ins};
        const Bytes bytes = library(lib);
        // The spaces around the name let the tests check how the cache file is named from it.
        const fs::path path = dir_ / " Drums .gig";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    Instrument load(const std::string& path)
    {
        Instrument instrument;
        instrument.FilePath = path;
        LoadRequest request;
        request.AllPresets = true;
        load_instrument_file(instrument, request, prompts_);
        return instrument;
    }

    static std::vector<int> frames(const SampleInfo& s)
    {
        if (!s.Data) return {};
        // Reads FrameCount two-byte values from Data. A null Data gives an empty list, so a silent
        // sample compares unequal rather than being read.
        return as_values(std::vector<std::uint8_t>(s.Data, s.Data + s.FrameCount * 2), 2);
    }

    fs::path dir_;
    test::RecordingPrompts prompts_;
};

TEST_F(GigaSampleCache, DecodedOnceAndPlayedLikeTheUncompressedSource)
{
    const auto values = smooth(5000, 8000, 300);
    const std::string path = write_library(values);
    const Instrument first = load(path);
    ASSERT_EQ(first.Samples.size(), 2u);
    EXPECT_TRUE(prompts_.Messages.empty());
    const SampleInfo& cached = first.Samples[0];
    // 5000 frames of 2 bytes make 10000 bytes on top of 4096 more, and the frames start at offset
    // 2048. The cache file sits in a giga_cache folder beside the library, and its name starts
    // with Drums_ without the leading space.
    EXPECT_EQ(cached.FrameCount, 5000);
    EXPECT_EQ(cached.FileOffset, 2048);
    EXPECT_EQ(fs::path(cached.Path).parent_path(), dir_ / "giga_cache");
    EXPECT_EQ(fs::path(cached.Path).filename().string().rfind("Drums_", 0), 0u) << cached.Path;
    EXPECT_EQ(fs::file_size(cached.Path), 4096u + 10000u);
    EXPECT_EQ(frames(cached), frames(first.Samples[1]));
    EXPECT_EQ(frames(first.Samples[1])[1000], values[1000]);

    // The cache file is taken as it is: a changed frame shows it was not decoded again.
    {
        // The enclosing block closes the stream, so the write is flushed before the second load.
        // The bytes 0x34, 0x12 at frame 1000 read back as 0x1234.
        std::fstream f(cached.Path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(2048 + 2 * 1000);
        const char changed[2] = {0x34, 0x12};
        f.write(changed, 2);
    }
    const Instrument second = load(path);
    EXPECT_EQ(frames(second.Samples[0])[1000], 0x1234);
    EXPECT_EQ(second.Samples[0].Path, cached.Path);
}

TEST_F(GigaSampleCache, ACacheFolderThatCannotBeMadeLeavesTheSampleSilent)
{
    const std::string path = write_library(smooth(3000, 8000, 300));
    // A plain file takes the cache folder's name, so the folder cannot be created. The load gives
    // one message, leaves the compressed sample with no data and no frames, and still loads the
    // uncompressed one.
    std::ofstream(dir_ / "giga_cache") << "a file where the folder would be";
    const Instrument ins = load(path);
    ASSERT_EQ(ins.Samples.size(), 2u);
    ASSERT_EQ(prompts_.Messages.size(), 1u);
    EXPECT_NE(prompts_.Messages[0].find("giga_cache cannot be created"), std::string::npos) << prompts_.Messages[0];
    EXPECT_EQ(ins.Samples[0].Data, nullptr);
    EXPECT_EQ(ins.Samples[0].FrameCount, 0);
    EXPECT_NE(ins.Samples[1].Data, nullptr);
}

}  // namespace
}  // namespace tk
