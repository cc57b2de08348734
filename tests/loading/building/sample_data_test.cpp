/*
 * Tests how read_sample_frames and prepare_sample_frames turn sample bytes stored in a file into
 * an in-memory block. Each test writes synthetic frames, in WAV or AIFF byte order, into its own
 * temporary folder, then describes them with a SampleInfo and loads it, always reading first and
 * preparing second. The checks cover where the block keeps its data, which is little-endian
 * between zero guard bytes. They also cover how many frames stay resident under a preload, what
 * the read-ahead and the loop head hold, and when the first frame is silenced. Other tests cover
 * cutting frame counts to the file, clearing samples that cannot be read, freeing buffers, and
 * that both byte orders play alike in the engine.
 */
#include "loading/building/sample_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "support/engine_fixtures.h"

namespace tk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Bit depths every format test runs through; 33 stands for 32-bit float here, as encode and
// sample_bytes treat it.
constexpr int kAllBits[] = {8, 16, 24, 32, 33, 64};

// Bytes per sample: 33 shares the 4 bytes of 32-bit, the others are bits / 8, so 24 gives 3 and 64
// gives 8.
int sample_bytes(int bits) { return bits == 33 ? 4 : bits / 8; }

// A small signed test value per frame and channel.
int value_at(int frame, int channel) { return (frame * 37 + channel * 53 + 11) % 201 - 100; }

// One sample value as a WAV file (little-endian, 8-bit offset) or an AIFF
// file (big-endian, 8-bit signed) holds it.
Bytes encode(int v, int bits, bool bigEndian)
{
    // Eight zeroed bytes hold the widest sample (a double); an unknown depth leaves them zero.
    std::uint8_t raw[8] = {};
    switch (bits) {
    case 8:
        // For v = -89 the WAV form stores -89 + 128 = 39, while the AIFF form keeps the
        // two's-complement byte 0xA7.
        raw[0] = static_cast<std::uint8_t>(bigEndian ? v & 0xFF : v + 128);
        break;
    case 16: {
        // value_at stays within ±100, so v * 300 stays within ±30000 and fits int16.
        auto s = static_cast<std::int16_t>(v * 300);
        std::memcpy(raw, &s, 2);
        break;
    }
    case 24: {
        // ±100 * 80000 = ±8,000,000 fits the signed 24-bit range; only the first three bytes are
        // kept, which on a little-endian machine are the low-order ones.
        std::int32_t s = v * 80000;
        std::memcpy(raw, &s, 3);
        break;
    }
    case 32: {
        // ±100 * 20,000,000 = ±2,000,000,000 stays below the int32 limit of 2,147,483,647.
        std::int32_t s = v * 20000000;
        std::memcpy(raw, &s, 4);
        break;
    }
    case 33: {
        // The float lies in ±100/128, inside the usual ±1 float sample range.
        float s = static_cast<float>(v) / 128.0f;
        std::memcpy(raw, &s, 4);
        break;
    }
    case 64: {
        double s = v / 128.0;
        std::memcpy(raw, &s, 8);
        break;
    }
    default:
        break;
    }
    // Keep only as many bytes as the depth stores, so a 24-bit sample drops the fourth byte of the
    // int32.
    Bytes b(raw, raw + sample_bytes(bits));
    if (bigEndian && bits != 8) std::reverse(b.begin(), b.end());
    return b;
}

// Interleaved frames [from, to) of a stream; `stream` shifts the values so
// that two streams differ.
Bytes frames_of(int bits, int channels, bool bigEndian, int from, int to, int stream = 0)
{
    // Channel c of stream k draws the value of channel c + 3k, so stream 1 channel 0 holds what
    // stream 0 channel 3 would.
    Bytes out;
    for (int f = from; f < to; ++f)
        for (int c = 0; c < channels; ++c) {
            Bytes b = encode(value_at(f, c + 3 * stream), bits, bigEndian);
            out.insert(out.end(), b.begin(), b.end());
        }
    return out;
}

Bytes filler(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

// Joins byte runs in order, which is how the tests lay out header, frames and trailing filler in
// one file.
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Copies count bytes from a raw pointer so block contents can be compared with EXPECT_EQ and
// printed on failure.
Bytes view(const std::uint8_t* at, std::size_t count) { return Bytes(at, at + count); }

// Gives each test a temporary folder named after the process id and test name, so concurrent runs
// do not share files; TearDown removes it with everything in it.
class SampleData : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("tk_sample_data_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string write(const std::string& name, const Bytes& bytes)
    {
        fs::path path = folder_ / name;
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }
    // A file of `size` bytes that are zero except for `head` at `offset` (sparse where the system allows).
    std::string write_sized(const std::string& name, std::uintmax_t size, std::uintmax_t offset, const Bytes& head)
    {
        fs::path path = folder_ / name;
        {
            std::ofstream out(path, std::ios::binary);
            out.seekp(static_cast<std::streamoff>(offset));
            out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        }
        fs::resize_file(path, size);
        return path.string();
    }

    fs::path folder_;
};

// Fills only format, offset and frame count; loops, second streams and rate stay at SampleInfo's
// defaults unless a test sets them.
SampleInfo describe(int bits, int channels, bool bigEndian, int offset, int frames)
{
    SampleInfo s;
    s.Bits = static_cast<short>(bits);
    s.Channels = static_cast<short>(channels);
    s.BigEndian = static_cast<short>(bigEndian ? 1 : 0);
    s.FileOffset = offset;
    s.FrameCount = frames;
    return s;
}

// Reading must come before preparing; a preload of 0 keeps every frame resident, as the preload
// cases show.
void load(SampleInfo& s, const std::string& path, int preloadMs = 0)
{
    read_sample_frames(s, path, preloadMs);
    prepare_sample_frames(s);
}

// Each depth, channel count and byte order is loaded from a file with 44 filler bytes before and
// 400 after the frames, to prove neither leaks into the block.
TEST_F(SampleData, EveryFormatEndsUpLittleEndianBetweenZeroGuards)
{
    constexpr int kFrames = 100;
    constexpr int kHeader = 44;
    for (int bits : kAllBits)
        for (int channels : {1, 2})
            for (bool bigEndian : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << bits << " bits, " << channels << " channels" << (bigEndian ? ", big-endian" : ""));
                const std::string path =
                    write("s.raw", concat({filler(kHeader, 0xAB), frames_of(bits, channels, bigEndian, 0, kFrames),
                                           filler(400, 0xCD)}));
                SampleInfo s = describe(bits, channels, bigEndian, kHeader, kFrames);
                load(s, path);

                // A sample without a second stream leaves Data2 null.
                ASSERT_NE(s.Data, nullptr);
                EXPECT_EQ(s.Data2, nullptr);
                EXPECT_EQ(s.ResidentFrames, kFrames);
                EXPECT_EQ(s.Data, s.Block.Bytes.get() + kGuardBytesBefore);
                const auto frameBytes = static_cast<std::size_t>(sample_bytes(bits) * channels);
                const std::size_t dataBytes = frameBytes * kFrames;
                // The block holds the data plus 1024 bytes, with 8-bit data counted twice: 100
                // frames of 16-bit stereo give 400 + 1024 = 1424, 8-bit mono gives 2 * 100 + 1024
                // = 1224.
                EXPECT_EQ(s.Block.Size, (bits == 8 ? 2 : 1) * dataBytes + 1024);

                EXPECT_EQ(view(s.Block.Bytes.get(), kGuardBytesBefore), filler(kGuardBytesBefore, 0));
                // Frame 0 is silenced: zero for wider samples, 0x80 for 8-bit, which is silence in
                // the offset form.
                EXPECT_EQ(view(s.Data, frameBytes), filler(frameBytes, bits == 8 ? 0x80 : 0));  // silent first frame
                // The rest matches the little-endian encoding, so big-endian input has been
                // converted in place.
                EXPECT_EQ(view(s.Data + frameBytes, dataBytes - frameBytes),
                          frames_of(bits, channels, false, 1, kFrames));
                // The read-ahead past the sample's end holds no bytes of what follows it in the file.
                const std::uint8_t beyond = bits == 8 && bigEndian ? 0x80 : 0;
                // For 8-bit big-endian the padding reads 0x80, the value a zero byte takes when
                // shifted by 128 into the offset form.
                EXPECT_EQ(view(s.Data + dataBytes, kLoopHeadBytes), filler(kLoopHeadBytes, beyond));
            }
}

// Lays out 12 filler bytes, stream one (600 bytes), 20 filler bytes, stream two and 8 trailing
// bytes, so each stream must be read from its own offset.
TEST_F(SampleData, TwoStreamsAreReadFromTheirOwnOffsetsWithTheirOwnLoopHeads)
{
    constexpr int kFrames = 300;
    const Bytes first = frames_of(16, 1, true, 0, kFrames, 0);
    const Bytes second = frames_of(16, 1, true, 0, kFrames, 1);
    const std::string path = write("pair.aif", concat({filler(12, 1), first, filler(20, 2), second, filler(8, 3)}));
    SampleInfo s = describe(16, 1, true, 12, kFrames);
    s.TwoStreams = 1;
    // 12 + 300 * 2 + 20 = 632, where stream two begins.
    s.FileOffset2 = 12 + kFrames * 2 + 20;
    s.HasLoop = 1;
    s.LoopStart = 10;
    s.LoopEnd = 250;
    load(s, path);

    ASSERT_NE(s.Data, nullptr);
    ASSERT_NE(s.Data2, nullptr);
    const std::pair<const std::uint8_t*, const std::uint8_t*> streams[] = {{s.Data, s.LoopHead},
                                                                           {s.Data2, s.LoopHead2}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const auto [data, head] = streams[k];
        // Each loop head starts at frame 10 of its own stream, in little-endian order.
        const Bytes loopHead = frames_of(16, 1, false, 10, 10 + kLoopHeadBytes / 2, k);
        EXPECT_EQ(view(head, kLoopHeadBytes), loopHead);
        EXPECT_EQ(view(data, 2), filler(2, 0));
        EXPECT_EQ(view(data + 2, 249 * 2), frames_of(16, 1, false, 1, 250, k));
        // The loop head is also copied over the data at the loop end, frame 250.
        EXPECT_EQ(view(data + 250 * 2, kLoopHeadBytes), loopHead);
    }
    // Two streams of 300 two-byte frames: 2 * 2 * 300 = 1200 resident bytes.
    EXPECT_EQ(s.resident_bytes(), 2 * 2 * kFrames);
}

TEST_F(SampleData, PreloadKeepsWholeGroupsOfEightFramesOfSamplesAboveFifteenBits)
{
    constexpr int kTenMinutes = 600 * 44100;
    struct Case {
        int bits, channels, frames, preloadMs;
        float rate;
        int resident;
    };
    // 200 ms at 44100 Hz is 8820 frames, cut to whole groups of eight: 8816. A preload applies
    // only when the sample is longer than that plus 32 frames, so 8848 loads whole and 8849 keeps
    // 8816. 10 ms at 48000 Hz gives 480 frames, 1 ms at 44100 Hz gives 44.1 cut to 40, and 1 ms at
    // 4000 Hz gives 4, which is no whole group.
    const Case cases[] = {
        {16, 2, kTenMinutes, 200, 44100.0f, 8816},
        {8, 1, kTenMinutes, 200, 44100.0f, kTenMinutes},  // 8-bit data stay whole
        {16, 1, 8000, 200, 44100.0f, 8000},               // 8816 + 32 is not below 8000
        {24, 1, 8848, 200, 44100.0f, 8848},
        {24, 1, 8849, 200, 44100.0f, 8816},
        {33, 2, 20000, 200, 44100.0f, 8816},
        {64, 1, 20000, 10, 48000.0f, 480},
        {16, 1, 20000, 0, 44100.0f, 20000},
        {16, 1, 100, 1, 44100.0f, 40},
        {16, 1, 20000, 1, 4000.0f, 20000},  // a preload under one group holds nothing: load it all
        {16, 1, 20000, -200, 44100.0f, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, " << c.frames << " frames, " << c.preloadMs << " ms");
        const int frameBytes = sample_bytes(c.bits) * c.channels;
        // The file is as long as the claimed frames, but only the first 9000 frames are written;
        // write_sized leaves the rest zero, so a ten-minute sample need not be written out.
        const std::uintmax_t size =
            64 + static_cast<std::uintmax_t>(c.frames) * static_cast<std::uintmax_t>(frameBytes);
        const std::string path =
            write_sized("long.raw", size, 64, frames_of(c.bits, c.channels, false, 0, std::min(c.frames, 9000)));
        SampleInfo s = describe(c.bits, c.channels, false, 64, c.frames);
        s.SampleRate = c.rate;
        load(s, path, c.preloadMs);
        ASSERT_NE(s.Data, nullptr);
        EXPECT_EQ(s.FrameCount, c.frames);
        EXPECT_EQ(s.ResidentFrames, c.resident);
        // The read-ahead is checked only where its frames lie inside the 9000 written ones.
        if (c.resident < c.frames && c.resident + kLoopHeadBytes / frameBytes <= 9000) {
            // The read-ahead continues with the frames that follow, up to the sample's end.
            const auto at = static_cast<std::size_t>(c.resident * frameBytes);
            Bytes expected = frames_of(c.bits, c.channels, false, c.resident,
                                       std::min(c.frames, c.resident + kLoopHeadBytes / frameBytes));
            // Where the sample ends before the read-ahead is full, the rest of the read-ahead
            // reads zero.
            expected.resize(kLoopHeadBytes, 0);
            EXPECT_EQ(view(s.Data + at, kLoopHeadBytes), expected);
        }
        // Every case reuses the same file name.
        fs::remove(path);
    }
}

TEST_F(SampleData, BigEndianPreloadConvertsTheReadAheadToo)
{
    const std::string path = write("long.aif", frames_of(24, 1, true, 0, 4000));
    SampleInfo s = describe(24, 1, true, 0, 4000);
    // 50 ms at 44100 Hz is 2205 frames; whole groups of eight give 2200, and 4000 frames exceed
    // 2200 + 32.
    load(s, path, 50);  // 2205 -> 2200 frames
    ASSERT_EQ(s.ResidentFrames, 2200);
    // From frame 1 (frame 0 is silenced) through the read-ahead, every byte is little-endian,
    // including the frames past the resident part.
    EXPECT_EQ(view(s.Data + 3, 2199 * 3 + kLoopHeadBytes), frames_of(24, 1, false, 1, 2200 + kLoopHeadBytes / 3));
}

// Writes the same stereo frames as a WAV and as an AIFF, loops frames 100 to 900, and expects both
// loads to match the little-endian encoding.
TEST_F(SampleData, AnAiffLoopIsStoredLittleEndianIncludingTheCopyAfterItsEnd)
{
    constexpr int kFrames = 1000;
    for (int bits : kAllBits) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        SampleInfo loaded[2];
        for (bool bigEndian : {false, true}) {
            const std::string path =
                write(bigEndian ? "loop.aif" : "loop.wav",
                      concat({filler(30, 0x55), frames_of(bits, 2, bigEndian, 0, kFrames), filler(200, 0x66)}));
            SampleInfo& s = loaded[bigEndian ? 1 : 0];
            s = describe(bits, 2, bigEndian, 30, kFrames);
            s.HasLoop = 1;
            s.LoopStart = 100;
            s.LoopEnd = 900;
            load(s, path);
            ASSERT_NE(s.Data, nullptr);
        }
        const auto frameBytes = static_cast<std::size_t>(sample_bytes(bits) * 2);
        const Bytes head = frames_of(bits, 2, false, 100, 100 + kLoopHeadBytes / static_cast<int>(frameBytes));
        for (const SampleInfo& s : loaded) {
            EXPECT_EQ(view(s.LoopHead, kLoopHeadBytes), head);
            EXPECT_EQ(view(s.Data + frameBytes, 899 * frameBytes), frames_of(bits, 2, false, 1, 900));
            // At the loop end the loop head replaces kLoopHeadBytes of data.
            EXPECT_EQ(view(s.Data + 900 * frameBytes, kLoopHeadBytes), head);
            // Past the copied head the file's own frames continue, so the copy overwrites data
            // rather than shifting it.
            EXPECT_EQ(view(s.Data + 900 * frameBytes + kLoopHeadBytes, frameBytes),
                      frames_of(bits, 2, false, 900 + kLoopHeadBytes / static_cast<int>(frameBytes),
                                901 + kLoopHeadBytes / static_cast<int>(frameBytes)));
        }
    }
}

TEST_F(SampleData, TheFirstFrameIsSilencedUnlessTheLoopStartsThere)
{
    struct Case {
        bool loop;
        int loopStart;
        bool keepsFirstFrame;
    };
    // A loop starting at frame 0 or 1 keeps frame 0; a start at 2, no loop, or a start of -1
    // silences it.
    const Case cases[] = {{true, 0, true}, {true, 1, true}, {true, 2, false}, {false, 0, false}, {true, -1, false}};
    for (int bits : {8, 16})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << bits << " bits, loop " << c.loop << " from " << c.loopStart);
            const std::string path = write("first.wav", frames_of(bits, 1, false, 0, 500));
            SampleInfo s = describe(bits, 1, false, 0, 500);
            s.HasLoop = c.loop ? 1 : 0;
            s.LoopStart = c.loopStart;
            s.LoopEnd = 400;
            load(s, path);
            const Bytes first = c.keepsFirstFrame ? frames_of(bits, 1, false, 0, 1)
                                                  : filler(static_cast<std::size_t>(bits / 8), bits == 8 ? 0x80 : 0);
            EXPECT_EQ(view(s.Data, static_cast<std::size_t>(bits / 8)), first);
        }
}

TEST_F(SampleData, TheLoopHeadIsCopiedOnlyWhereTheLoopEndIsResident)
{
    // 4000 frames with a 50 ms preload at 44.1 kHz keep 2200 resident.
    const std::string path = write("stream.wav", frames_of(16, 1, false, 0, 4000));
    struct Case {
        int loopEnd;
        bool copied;
    };
    // Loop ends at or before frame 2200 lie in the resident part and receive the loop head; 2201
    // and 3000 do not.
    for (const Case c : {Case{2000, true}, Case{2200, true}, Case{2201, false}, Case{3000, false}}) {
        SCOPED_TRACE(c.loopEnd);
        SampleInfo s = describe(16, 1, false, 0, 4000);
        s.HasLoop = 1;
        s.LoopStart = 500;
        s.LoopEnd = c.loopEnd;
        load(s, path, 50);
        ASSERT_EQ(s.ResidentFrames, 2200);
        const Bytes head = frames_of(16, 1, false, 500, 500 + kLoopHeadBytes / 2);
        // The loop head is read even when the loop end lies beyond the resident frames.
        EXPECT_EQ(view(s.LoopHead, kLoopHeadBytes), head);  // read even when the streamer will need it
        // Past the resident part the check falls on the read-ahead, which must still hold the
        // file's frames.
        const int at = std::min(c.loopEnd, 2200);
        const Bytes there = view(s.Data + at * 2, kLoopHeadBytes);
        EXPECT_EQ(there, c.copied ? head : frames_of(16, 1, false, at, at + kLoopHeadBytes / 2));
    }
}

TEST_F(SampleData, ALoopStartOutsideTheSampleLeavesTheLoopHeadEmpty)
{
    const std::string path = write("s.wav", concat({frames_of(16, 1, false, 0, 100), filler(50, 0x77)}));
    // A start before the sample or past its 100 frames gives an all-zero loop head; it is
    // pre-filled with 0x33 to show that every byte is overwritten.
    for (int loopStart : {-1, 101}) {
        SampleInfo s = describe(16, 1, false, 0, 100);
        std::memset(s.LoopHead, 0x33, sizeof s.LoopHead);
        s.HasLoop = 1;
        s.LoopStart = loopStart;
        s.LoopEnd = 100;
        load(s, path);
        EXPECT_EQ(view(s.LoopHead, kLoopHeadCapacity), filler(kLoopHeadCapacity, 0)) << loopStart;
    }
    // At the very end it is read from the file as far as the file goes.
    SampleInfo s = describe(16, 1, false, 0, 100);
    s.HasLoop = 1;
    s.LoopStart = 100;
    s.LoopEnd = 100;
    load(s, path);
    // A start exactly at frame 100 reads the 50 trailing 0x77 bytes that the file still has, then
    // zeros.
    EXPECT_EQ(view(s.LoopHead, kLoopHeadBytes), concat({filler(50, 0x77), filler(kLoopHeadBytes - 50, 0)}));
}

// After a 100-byte header the file holds 300 frames of 6 bytes and 5 more bytes, so 1805 / 6 cuts
// to 300 whole frames.
TEST_F(SampleData, AFrameCountBeyondTheFileIsCutToTheFramesThatAreThere)
{
    const std::string path =
        write("short.wav", concat({filler(100, 9), frames_of(24, 2, false, 0, 300), filler(5, 0xEE)}));
    for (int claimed : {1000, kMaxSampleFrames}) {
        SCOPED_TRACE(claimed);
        SampleInfo s = describe(24, 2, false, 100, claimed);
        load(s, path, 0);
        ASSERT_NE(s.Data, nullptr);
        EXPECT_EQ(s.FrameCount, 300);  // the 5 trailing bytes make no whole frame
        EXPECT_EQ(s.ResidentFrames, 300);
        // The block is sized from the cut count, not the claimed one, so even kMaxSampleFrames
        // stays within the file's size.
        EXPECT_LE(s.Block.Size, fs::file_size(path) + 1024);
        EXPECT_EQ(view(s.Data + 6, 299 * 6), frames_of(24, 2, false, 1, 300));
        // The 5 trailing bytes do not reach the read-ahead.
        EXPECT_EQ(view(s.Data + 300 * 6, kLoopHeadBytes), filler(kLoopHeadBytes, 0));
    }
}

TEST_F(SampleData, SamplesThatCannotBeReadAreLeftWithoutData)
{
    const std::string path = write("s.wav", frames_of(16, 1, false, 0, 1000));
    struct Case {
        const char* what;
        std::function<void(SampleInfo&)> spoil;
    };
    // The file holds 2000 bytes, so offsets 2000 and 1999 leave no whole two-byte frame and a
    // second stream at 5000 lies outside it.
    const Case cases[] = {
        {"no frames", [](SampleInfo& s) { s.FrameCount = 0; }},
        {"negative frames", [](SampleInfo& s) { s.FrameCount = -5; }},
        {"too many frames", [](SampleInfo& s) { s.FrameCount = kMaxSampleFrames + 1; }},
        {"offset at the end", [](SampleInfo& s) { s.FileOffset = 2000; }},
        {"offset beyond the end", [](SampleInfo& s) { s.FileOffset = 1 << 30; }},
        {"negative offset", [](SampleInfo& s) { s.FileOffset = -2; }},
        {"second stream outside",
         [](SampleInfo& s) {
             s.TwoStreams = 1;
             s.FileOffset2 = 5000;
         }},
        {"less than one frame left", [](SampleInfo& s) { s.FileOffset = 1999; }},
        {"no channels", [](SampleInfo& s) { s.Channels = 0; }},
        {"missing file", [](SampleInfo& s) { s.Path = "/nonexistent/tk/sample.wav"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleInfo s = describe(16, 1, false, 0, 1000);
        // Each case first loads a valid sample, so the checks below prove a failed load clears
        // what was loaded before.
        load(s, path);  // a previous load is replaced
        ASSERT_NE(s.Data, nullptr);
        c.spoil(s);
        load(s, path);
        EXPECT_EQ(s.Data, nullptr);
        EXPECT_EQ(s.Data2, nullptr);
        EXPECT_FALSE(s.Block.Bytes);
        EXPECT_EQ(s.ResidentFrames, 0);
        EXPECT_EQ(s.resident_bytes(), 0);
    }
}

TEST_F(SampleData, TheSamplesOwnPathComesBeforeTheInstruments)
{
    // A file of its own and an instrument file with different contents show which one a read uses.
    const std::string own = write("own.wav", frames_of(16, 1, false, 0, 64));
    const std::string instrument = write("bank.bin", concat({filler(1000, 0x11)}));
    SampleInfo s = describe(16, 1, false, 0, 64);
    s.Path = own;
    // Only the read step runs, so frame 0 is not silenced and can be compared as written.
    read_sample_frames(s, instrument, 0);
    ASSERT_NE(s.Data, nullptr);
    EXPECT_EQ(view(s.Data, 8), frames_of(16, 1, false, 0, 4));
    s.Path.clear();
    read_sample_frames(s, instrument, 0);
    ASSERT_NE(s.Data, nullptr);
    // With an empty Path the instrument file's 0x11 bytes are read.
    EXPECT_EQ(view(s.Data, 8), filler(8, 0x11));
}

TEST_F(SampleData, FreeingReleasesEveryBufferOfTheInstrument)
{
    const std::string path = write("s.wav", frames_of(16, 1, false, 0, 200));
    Instrument instrument;
    instrument.Samples.resize(3);
    for (auto& s : instrument.Samples) {
        s = describe(16, 1, false, 0, 100);
        s.TwoStreams = 1;
        // The second stream starts right after the first 100 frames of 2 bytes.
        s.FileOffset2 = 200;
        load(s, path);
        ASSERT_NE(s.Data2, nullptr);
    }
    free_sample_frames(instrument);
    for (const auto& s : instrument.Samples) {
        EXPECT_EQ(s.Data, nullptr);
        EXPECT_EQ(s.Data2, nullptr);
        EXPECT_FALSE(s.Block.Bytes);
        EXPECT_FALSE(s.Block2.Bytes);
    }
}

// What a 24-bit file plays like once loaded, whatever its byte order.
std::vector<float> render_loaded(SampleInfo sample)
{
    test::Rig rig;
    rig.engine.HQResampling = 0;
    Zone zone = test::full_zone();
    zone.LoopMode = kLoopContinuous;
    test::install_instrument(rig.engine, 0, test::samples_of(std::move(sample)), {zone});
    rig.midi(0, 0x90, 60, 127);
    rig.render(8192);
    return rig.left;
}

// Builds the same 24-bit sine in both byte orders from its value's bytes, loads both with a loop,
// and expects identical output.
TEST_F(SampleData, LittleAndBigEndianFilesOfTheSameValuesPlayAlike)
{
    constexpr int kFrames = 3000;
    std::vector<float> played[2];
    for (bool bigEndian : {false, true}) {
        Bytes frames;
        for (int f = 0; f < kFrames; ++f) {
            // An amplitude of 4,000,000 fits the signed 24-bit range of ±8,388,607.
            const int v = static_cast<int>(std::lround(std::sin(f * 0.05) * 4000000.0));
            Bytes b(3);
            for (int k = 0; k < 3; ++k)
                b[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((v >> (8 * k)) & 0xFF);
            if (bigEndian) std::reverse(b.begin(), b.end());
            frames.insert(frames.end(), b.begin(), b.end());
        }
        const std::string path = write(bigEndian ? "tone.aif" : "tone.wav", concat({filler(54, 0x42), frames}));
        SampleInfo s = describe(24, 1, bigEndian, 54, kFrames);
        s.HasLoop = 1;
        s.LoopStart = 1000;
        s.LoopEnd = 2500;  // the voice runs through the loop more than once
        load(s, path);
        ASSERT_NE(s.Data, nullptr);
        played[bigEndian ? 1 : 0] = render_loaded(std::move(s));
    }
    ASSERT_EQ(played[0].size(), 8192u);
    EXPECT_GT(test::peak(played[0], 0, 8192), 0.1);
    EXPECT_GT(test::peak(played[0], 6000, 8192), 0.1);  // still sounding after several loops
    // Equal output means the AIFF data, loop head and loop-end copy were all converted exactly
    // like the WAV ones.
    EXPECT_EQ(played[0], played[1]);
}

}  // namespace
}  // namespace tk
