/*
 * These tests check that a sample streamed from its file renders the same output, bit for bit, as
 * the same sample held fully in memory; the streamed copy has only a 2400-frame preload in memory,
 * and reader threads fetch the rest. Test files are written with junk around the data and loaded
 * by load_sample the way the loaders would, then played through a Player. The cases vary format,
 * byte order, channel layout, loop mode, pitch, block size and threading. Lower-level tests drive
 * the read queues directly (submit, cancel, stop, many producers), and others check segment
 * sizing, resource release, damaged files and the loop crossfade.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/streaming/loop_crossfade.h"
#include "engine/streaming/stream_file.h"
#include "engine/streaming/stream_memory.h"
#include "engine/streaming/stream_queues.h"
#include "engine/streaming/streaming.h"
#include "engine/voice_allocation.h"
#include "support/engine_fixtures.h"
#include "support/fifo.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

// Samples at 48 kHz played at 44.1 kHz: every position has a fraction, so
// every interpolation tap counts.
constexpr int kSampleRate = 48000;
// 50 ms at 48 kHz is 2400 frames, already a multiple of 8, so the rounding leaves 2400.
constexpr int kPreload50ms = 50 * kSampleRate / 1000 / 8 * 8;  // as the loaders round it

// A raw sample file: junk before the data (so offsets matter), one or two
// blocks of frames of random values, and junk after them that must never
// be heard.
struct FileContent {
    // Bits 33 stands for 32-bit float and 64 for double; 16, 24 and 32 are integers of that width.
    int Bits = 16;
    int Channels = 2;
    // The file holds two blocks of one channel each instead of one interleaved block.
    bool TwoStreams = false;
    bool BigEndian = false;
    int Frames = 100000;
    int LoopStart = 0, LoopEnd = 0;  // a loop when LoopEnd > LoopStart
    unsigned Seed = 1;
};

// Gives bytes per stored value: 33 is a 4-byte float, and any other width is bits / 8.
int sample_bytes(int bits) { return bits == 33 ? 4 : bits / 8; }
int block_channels(const FileContent& f) { return f.TwoStreams ? 1 : f.Channels; }
int frame_bytes(const FileContent& f) { return sample_bytes(f.Bits) * block_channels(f); }

// Holds a per-process directory for the test files, made on construction and removed with
// everything in it on destruction.
class TempFiles {
public:
    TempFiles() : dir_(fs::temp_directory_path() / ("tk_streaming_" + std::to_string(::getpid())))
    {
        fs::create_directories(dir_);
    }
    ~TempFiles()
    {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path path(const std::string& name) const { return dir_ / name; }

private:
    fs::path dir_;
};

// As a function-local static, the directory is made on first use and removed at program exit.
TempFiles& temp_files()
{
    static TempFiles files;
    return files;
}

struct SampleFile {
    FileContent Content;
    std::string Path;
    // These are byte offsets of the first block and, for two streams, of the second; Offset2 stays
    // 0 otherwise.
    int Offset = 0, Offset2 = 0;
};

// Random values over most of the format's range, stored in the file's byte order.
SampleFile write_sample_file(const FileContent& content, const std::string& name)
{
    // Offset 1237 is odd and not divisible by 3, so it is a multiple of no frame size used here
    // and the data never starts aligned.
    SampleFile file{content, temp_files().path(name).string(), 1237, 0};
    std::mt19937 rng(content.Seed);
    const int bytes = sample_bytes(content.Bits);
    // Each call draws on the same generator, so a two-stream file's second block differs from its
    // first.
    auto block = [&] {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(content.Frames) *
                                       static_cast<std::size_t>(frame_bytes(content)));
        std::uniform_real_distribution<double> unit(-0.9, 0.9);
        for (std::size_t at = 0; at < data.size(); at += static_cast<std::size_t>(bytes)) {
            if (content.Bits == 33) {
                const auto v = static_cast<float>(unit(rng));
                std::memcpy(&data[at], &v, 4);
            } else if (content.Bits == 64) {
                const double v = unit(rng);
                std::memcpy(&data[at], &v, 8);
            } else {
                // Integer formats take the first `bytes` bytes of a random 32-bit word.
                const auto word = static_cast<std::uint32_t>(rng());
                std::memcpy(&data[at], &word, static_cast<std::size_t>(bytes));
            }
            // Each value's bytes are reversed in place, so the generator is drawn identically for
            // either byte order and only the stored order differs.
            if (content.BigEndian)
                std::reverse(data.begin() + static_cast<std::ptrdiff_t>(at),
                             data.begin() + static_cast<std::ptrdiff_t>(at) + bytes);
        }
        return data;
    };
    std::vector<std::uint8_t> junk(4096);
    // Every junk byte is odd and so never zero; junk that reaches the output cannot pass for the
    // zero padding after the data.
    for (auto& b : junk) b = static_cast<std::uint8_t>(rng() | 1);
    std::ofstream out(file.Path, std::ios::binary | std::ios::trunc);
    auto write = [&](const std::vector<std::uint8_t>& bytesOut, std::size_t count) {
        out.write(reinterpret_cast<const char*>(bytesOut.data()), static_cast<std::streamsize>(count));
    };
    // Only the first Offset bytes of the junk go before the data.
    write(junk, static_cast<std::size_t>(file.Offset));
    write(block(), static_cast<std::size_t>(content.Frames) * static_cast<std::size_t>(frame_bytes(content)));
    if (content.TwoStreams) {
        // 501 junk bytes separate the blocks, giving the second block an offset of its own.
        write(junk, 501);
        file.Offset2 = file.Offset + content.Frames * frame_bytes(content) + 501;
        write(block(), static_cast<std::size_t>(content.Frames) * static_cast<std::size_t>(frame_bytes(content)));
    }
    // All 4096 junk bytes follow the data, where a read running past the data's end would find
    // them.
    write(junk, junk.size());
    return file;
}

// What the loaders make of the file with `residentFrames` in memory: 256 zero
// bytes, the resident frames and 144 more bytes of the file (zero past the
// data), little-endian; the loop head 144 bytes from the loop start, copied
// after the loop end when that is resident; a silent first frame.
SampleInfo load_sample(const SampleFile& file, int residentFrames)
{
    const FileContent& f = file.Content;
    SampleInfo s;
    s.Bits = static_cast<short>(f.Bits);
    s.Channels = static_cast<short>(block_channels(f));
    s.TwoStreams = f.TwoStreams ? 1 : 0;
    s.BigEndian = f.BigEndian ? 1 : 0;
    s.SampleRate = kSampleRate;
    s.FileOffset = file.Offset;
    s.FileOffset2 = file.Offset2;
    s.FrameCount = f.Frames;
    s.ResidentFrames = residentFrames;
    s.Path = file.Path;
    if (f.LoopEnd > f.LoopStart) {
        s.HasLoop = 1;
        s.LoopStart = f.LoopStart;
        s.LoopEnd = f.LoopEnd;
    }
    const int fb = frame_bytes(f);
    const int source = open_stream_file(file.Path.c_str());
    for (int b = 0; b < (f.TwoStreams ? 2 : 1); ++b) {
        const std::int64_t offset = b ? file.Offset2 : file.Offset;
        SampleBlock block = SampleBlock::make(static_cast<std::size_t>(residentFrames) * static_cast<std::size_t>(fb));
        std::uint8_t* data = block.frames();
        const std::size_t wanted =
            static_cast<std::size_t>(residentFrames) * static_cast<std::size_t>(fb) + kLoopHeadBytes;
        // The read is clamped to the data's size, so it never picks up the junk after the data;
        // for a fully resident sample the tail past the data stays zero.
        const std::size_t inData =
            std::min<std::size_t>(wanted, static_cast<std::size_t>(f.Frames) * static_cast<std::size_t>(fb));
        read_stream_file(source, offset, data, inData);
        // The swap covers all of `wanted`, zero tail included, and zeros stay zeros.
        if (f.BigEndian) convert_stream_bytes(data, wanted, f.Bits);
        std::uint8_t* head = b ? s.LoopHead2 : s.LoopHead;
        if (s.HasLoop) {
            // The loop head is always read from the loop start in the file, whether or not that
            // part is resident.
            read_stream_file(source, offset + static_cast<std::int64_t>(s.LoopStart) * fb, head, kLoopHeadBytes);
            if (f.BigEndian) convert_stream_bytes(head, kLoopHeadBytes, f.Bits);
            // When the loop end is resident, the head overlays the bytes after it, so reading on
            // past the loop end yields loop-start frames. The copy ends at LoopEnd × fb +
            // kLoopHeadBytes, which stays inside the `wanted` bytes because LoopEnd ≤
            // residentFrames.
            if (s.LoopEnd <= residentFrames)
                std::memcpy(data + static_cast<std::ptrdiff_t>(s.LoopEnd) * fb, head, kLoopHeadBytes);
        }
        // Frame 0 is zeroed unless a loop starts at frame 0 or 1.
        if (!(s.HasLoop && s.LoopStart <= 1)) std::memset(data, 0, static_cast<std::size_t>(fb));
        (b ? s.Data2 : s.Data) = data;
        (b ? s.Block2 : s.Block) = std::move(block);
    }
    int closing = source;
    close_stream_file(closing);
    return s;
}

// An engine playing one sample, single-threaded unless told otherwise.
struct Player {
    test::Rig rig;

    // `mode` sets HQResampling and defaults to 1; `loopMode` replaces the full zone's loop mode.
    Player(const SampleFile& file, int residentFrames, int loopMode, int blockSize = 256, int mode = 1) : rig(blockSize)
    {
        rig.engine.HQResampling = mode;
        Zone z = test::full_zone();
        z.LoopMode = static_cast<short>(loopMode);
        test::install_instrument(rig.engine, 0, test::samples_of(load_sample(file, residentFrames)), {z});
    }
    SampleInfo& sample() { return rig.engine.Parts[0].Instrument->Samples[0]; }
    // Returns the first sounding voice, or null when none sounds.
    Voice* voice()
    {
        for (int i = 0; i < kVoiceCount; ++i)
            if (rig.engine.voice(i).sounding()) return &rig.engine.voice(i);
        return nullptr;
    }
    // 0x90 is a note-on on the first MIDI channel at velocity 100; `frames` output frames are then
    // rendered.
    void play(int key, int frames)
    {
        rig.midi(0, 0x90, key, 100);
        rig.render(frames);
    }
};

struct Case {
    const char* name;
    FileContent file;
    int loopMode;
    int key;  // 60 plays at the sample's pitch, 108 four octaves up
    // Number of output frames to render.
    int frames;
};

std::string describe(const Case& c) { return c.name; }

// Renders the case resident and streamed; the outputs must be identical.
void expect_streamed_equals_resident(const Case& c, int blockSize = 256)
{
    // Both players load the same file; only the streamed one has to read past its preload.
    const SampleFile file = write_sample_file(c.file, std::string(c.name) + ".raw");
    Player resident(file, c.file.Frames, c.loopMode, blockSize);
    Player streamed(file, kPreload50ms, c.loopMode, blockSize);
    // The counters are process-wide, so only their change during this case is checked.
    const long readsBefore = stream_queues().reads_done();
    const long refillsBefore = stream_counters().Refills.load();
    resident.play(c.key, c.frames);
    streamed.play(c.key, c.frames);
    // Without a completed read, the comparison would set the resident path against itself.
    EXPECT_GT(stream_queues().reads_done(), readsBefore) << describe(c) << ": nothing was streamed";
    // Segments are requested ahead: no frame is ever found outside them.
    EXPECT_EQ(stream_counters().Refills.load(), refillsBefore) << describe(c);
    ASSERT_EQ(resident.rig.left.size(), streamed.rig.left.size());
    // Finds the first differing output frame, so a failure reports a position.
    std::size_t firstDifference = resident.rig.left.size();
    for (std::size_t i = 0; i < resident.rig.left.size(); ++i)
        if (resident.rig.left[i] != streamed.rig.left[i] || resident.rig.right[i] != streamed.rig.right[i]) {
            firstDifference = i;
            break;
        }
    EXPECT_EQ(firstDifference, resident.rig.left.size()) << describe(c) << ": first different frame";
    // A silent render would match trivially, so the streamed output must peak above 0.01.
    EXPECT_GT(test::peak(streamed.rig.left, 0, streamed.rig.left.size()), 0.01) << describe(c);
}

TEST(Streaming, StreamedPlaybackIsIdenticalToResidentPlayback)
{
    // At key 60 a voice steps 48000 / 44100 ≈ 1.088 sample frames per output frame. At key 108 it
    // steps sixteen times that, ≈ 17.4, so 25600 output frames pass the end of a 400000-frame
    // sample near output frame 23000.
    const Case cases[] = {
        {"16_le_stereo_loop",
         {.Bits = 16, .Frames = 120000, .LoopStart = 30011, .LoopEnd = 110003},
         kLoopContinuous,
         60,
         200000},
        {"16_be_mono", {.Bits = 16, .Channels = 1, .BigEndian = true, .Frames = 90000}, 0, 60, 95000},
        {"24_le_stereo", {.Bits = 24, .Frames = 90000}, 0, 60, 95000},
        {"24_be_stereo_loop",
         {.Bits = 24, .BigEndian = true, .Frames = 90000, .LoopStart = 20000, .LoopEnd = 80001},
         kLoopContinuous,
         60,
         150000},
        {"24_le_mono_loop",
         {.Bits = 24, .Channels = 1, .Frames = 90000, .LoopStart = 20000, .LoopEnd = 80001},
         kLoopContinuous,
         60,
         150000},
        {"16_two_streams_loop",
         {.Bits = 16, .Channels = 1, .TwoStreams = true, .Frames = 90000, .LoopStart = 9000, .LoopEnd = 85000},
         kLoopContinuous,
         60,
         150000},
        {"16_two_streams_be",
         {.Bits = 16, .Channels = 1, .TwoStreams = true, .BigEndian = true, .Frames = 90000},
         0,
         60,
         95000},
        // Four octaves up from the first block: the first block reads far past the preload.
        {"16_le_stereo_up4", {.Bits = 16, .Frames = 400000}, 0, 108, 25600},
        {"24_be_mono_up4_loop",
         {.Bits = 24, .Channels = 1, .BigEndian = true, .Frames = 400000, .LoopStart = 100000, .LoopEnd = 390000},
         kLoopContinuous,
         108,
         51200},
        {"16_two_streams_up4", {.Bits = 16, .Channels = 1, .TwoStreams = true, .Frames = 400000}, 0, 108, 25600},
        // A loop that starts inside the preload.
        {"16_le_stereo_loop_from_preload",
         {.Bits = 16, .Frames = 90000, .LoopStart = 1000, .LoopEnd = 70001},
         kLoopContinuous,
         60,
         200000},
        // A looped sample that a one-shot zone plays straight through its loop end.
        {"16_le_stereo_through_loop_end",
         {.Bits = 16, .Frames = 90000, .LoopStart = 30000, .LoopEnd = 60007},
         kLoopOneShot,
         60,
         95000},
    };
    for (const Case& c : cases) expect_streamed_equals_resident(c);
}

TEST(Streaming, AVoiceLeavingItsLoopAtNoteOffStreamsOnToTheEnd)
{
    struct Row {
        int loopStart, loopEnd, held;  // held: output frames before the note-off
        const char* when;
    };
    // At key 60, 30000 output frames reach about sample frame 32650, before the loop start. 70000
    // reach about 76190, near the loop end at 80001, and 150000 are past the first pass. The last
    // row's loop is only 3001 frames long.
    const Row rows[] = {
        {40000, 80001, 30000, "before the loop"},
        {40000, 80001, 70000, "with the loop end and start requested ahead"},
        {40000, 80001, 150000, "in a later pass"},
        {40000, 43001, 60000, "in a loop held whole"},
    };
    for (const Row& r : rows) {
        const SampleFile file = write_sample_file(
            {.Bits = 16, .Frames = 150000, .LoopStart = r.loopStart, .LoopEnd = r.loopEnd}, "mode4.raw");
        Player resident(file, 150000, kLoopUntilRelease);
        Player streamed(file, kPreload50ms, kLoopUntilRelease);
        const long refillsBefore = stream_counters().Refills.load();
        for (Player* p : {&resident, &streamed}) {
            p->play(60, r.held);
            // After the note-off, the voice leaves its loop and plays on to frame 150000. The
            // 160000 output frames, about 174000 sample frames, leave room for that even from the
            // loop start.
            p->rig.midi(0, 0x80, 60, 0);
            p->rig.render(160000);
        }
        EXPECT_EQ(streamed.voice(), nullptr) << r.when << ": plays to the end of its data";
        EXPECT_EQ(stream_counters().Refills.load(), refillsBefore) << r.when << ": the rest was requested ahead";
        EXPECT_EQ(resident.rig.left, streamed.rig.left) << r.when;
    }
}

TEST(Streaming, BigEndianDataStreamsLikeTheSameDataStoredLittleEndian)
{
    // Indexed by bigEndian: 0 holds the little-endian run, 1 the big-endian run.
    std::vector<float> heard[2];
    for (bool bigEndian : {false, true}) {
        // The same seed in both runs gives the same values, stored in opposite byte orders.
        const FileContent content{
            .Bits = 24, .BigEndian = bigEndian, .Frames = 90000, .LoopStart = 20000, .LoopEnd = 80001, .Seed = 5};
        Player streamed(write_sample_file(content, bigEndian ? "order_be.raw" : "order_le.raw"), kPreload50ms,
                        kLoopContinuous);
        streamed.play(60, 120000);
        heard[bigEndian] = streamed.rig.left;
    }
    EXPECT_EQ(heard[0], heard[1]);
}

TEST(Streaming, EveryInterpolationModeAndStoredFormatStreamsIdentically)
{
    // Modes 0 and 2 are tested here; mode 1 is the Player default used by the other tests.
    for (int mode : {0, 2}) {
        // Covers 32-bit integer, float (33) and double (64).
        for (int bits : {32, 33, 64}) {
            // Key 67 is seven semitones up, an increment of about 1.63.
            Case c{"formats",
                   {.Bits = bits, .Frames = 60000, .LoopStart = 10000, .LoopEnd = 50003, .Seed = 7},
                   kLoopContinuous,
                   67,
                   90000};
            const SampleFile file = write_sample_file(c.file, "formats.raw");
            Player resident(file, c.file.Frames, c.loopMode, 256, mode);
            Player streamed(file, kPreload50ms, c.loopMode, 256, mode);
            resident.play(c.key, c.frames);
            streamed.play(c.key, c.frames);
            EXPECT_EQ(resident.rig.left, streamed.rig.left) << "mode " << mode << ", " << bits << "-bit";
            EXPECT_EQ(resident.rig.right, streamed.rig.right) << "mode " << mode << ", " << bits << "-bit";
        }
    }
}

// At key 72 the increment is about 2.18, so 2500000 output frames cover some 5.44 million sample
// frames, past the end of the 5000000-frame file.
TEST(Streaming, ALongFileStreamsIdenticallyInLargeBlocks)
{
    // About 20 MB of 16-bit stereo, played an octave up in blocks of 2048.
    expect_streamed_equals_resident({"long_16_le_stereo", {.Bits = 16, .Frames = 5000000, .Seed = 3}, 0, 72, 2500000},
                                    2048);
}

TEST(Streaming, APitchedUpFirstBlockReadsAPrivateCopyAtOnce)
{
    const SampleFile file = write_sample_file({.Bits = 16, .Frames = 200000}, "private.raw");
    Player streamed(file, kPreload50ms, 0);
    // At key 108 the first 256-frame block alone needs about 256 × 16 × 48000 / 44100 ≈ 4458
    // frames, beyond the 2400 preloaded.
    streamed.play(108, 256);
    Voice* v = streamed.voice();
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->Stream.Streamed);
    EXPECT_NE(v->Stream.PrivateData.Bytes, nullptr);
    // The block ends near frame 256 x 16 x 48/44.1; about four times that is held.
    EXPECT_GT(v->ResidentFrames, 4 * 4400);
    EXPECT_LT(v->ResidentFrames, 4 * 4500);
    EXPECT_EQ(v->ResidentFrames % 16, 0);
    // The voice reads from its private copy, kGuardBytesBefore bytes into it.
    EXPECT_EQ(v->Data, v->Stream.PrivateData.Bytes + kGuardBytesBefore);

    Player unpitched(file, kPreload50ms, 0);
    unpitched.play(60, 256);
    const Voice* plain = unpitched.voice();
    ASSERT_NE(plain, nullptr);
    // At key 60 the first block needs about 279 frames, well inside the 2400 preloaded.
    EXPECT_TRUE(plain->Stream.PrivateData.Bytes == nullptr) << "the preload covers an unpitched first block";
}

TEST(Streaming, ALoopShorterThanASegmentIsReadOnceAndThenHeld)
{
    // The loop spans 23001 − 20003 = 2998 frames.
    const SampleFile file =
        write_sample_file({.Bits = 16, .Frames = 60000, .LoopStart = 20003, .LoopEnd = 23001}, "short_loop.raw");
    Player resident(file, 60000, kLoopContinuous);
    Player streamed(file, kPreload50ms, kLoopContinuous);
    resident.play(60, 30000);  // well past the first pass through the loop
    streamed.play(60, 30000);
    const long readsAfterFirstPass = stream_queues().reads_done();
    Voice* v = streamed.voice();
    ASSERT_NE(v, nullptr);
    // kNoSegment means the voice has no further segment to request.
    EXPECT_EQ(v->Stream.NextSegmentStart, kNoSegment) << "nothing more to request";
    resident.rig.render(100000);
    streamed.rig.render(100000);
    EXPECT_EQ(stream_queues().reads_done(), readsAfterFirstPass) << "the loop's segments stay loaded";
    EXPECT_EQ(resident.rig.left, streamed.rig.left);
}

TEST(Streaming, AKernelWaitsForAReadUnderWayAndPlaysItsData)
{
    const SampleFile file = write_sample_file({.Bits = 16, .Frames = 100000}, "held_back.raw");
    Player resident(file, 100000, 0);
    Player streamed(file, kPreload50ms, 0);
    resident.play(60, 60000);
    const long waitsBefore = stream_counters().Waits.load();
    // With the readers paused, the streamed voice's requests stay queued until the second thread
    // unpauses them after 200 ms.
    stream_queues().set_paused(true);
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        stream_queues().set_paused(false);
    });
    streamed.play(60, 60000);  // blocks in the kernel until the readers go on
    release.join();
    // Waits must grow while TimedOut stays at zero: the render waited out the pause without giving
    // up.
    EXPECT_GT(stream_counters().Waits.load(), waitsBefore);
    EXPECT_EQ(stream_counters().TimedOut.load(), 0);
    EXPECT_EQ(resident.rig.left, streamed.rig.left);
}

TEST(Streaming, FullyResidentSamplesStartNoReader)
{
    // Readers started by earlier tests are stopped first, so they don't count against this check.
    stop_streaming();
    ASSERT_EQ(stream_queues().readers_running(), 0);
    const SampleFile file =
        write_sample_file({.Bits = 16, .Frames = 60000, .LoopStart = 1000, .LoopEnd = 50000}, "resident.raw");
    Player player(file, 60000, kLoopContinuous);
    player.play(60, 20000);
    // A second note, four octaves up, must also start no reader while every frame is resident.
    player.rig.midi(0, 0x90, 108, 100);
    player.rig.render(20000);
    const Voice* v = player.voice();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->Stream.Streamed, 0);
    EXPECT_EQ(stream_queues().readers_running(), 0);
}

TEST(Streaming, WorkersStreamThroughTheirOwnQueues)
{
    const SampleFile file =
        write_sample_file({.Bits = 24, .Frames = 120000, .LoopStart = 30000, .LoopEnd = 110000}, "workers.raw");
    Player single(file, kPreload50ms, kLoopContinuous);
    Player threaded(file, kPreload50ms, kLoopContinuous);
    // With two render workers, voice 1's reads go through worker 1's queue, whose ring is checked
    // afterwards.
    threaded.rig.renderer->set_multiprocessing(2);
    for (Player* p : {&single, &threaded}) {
        p->rig.midi(0, 0x90, 60, 100);  // voice 0: worker 0
        p->rig.midi(0, 0x90, 67, 100);  // voice 1: worker 1
        p->rig.render(150000);
    }
    EXPECT_TRUE(stream_queues().ring_exists(1));
    EXPECT_EQ(single.rig.left, threaded.rig.left);
    EXPECT_EQ(single.rig.right, threaded.rig.right);
}

TEST(Streaming, ATruncatedDeletedOrFifoFileGivesSilenceWhereDataIsMissing)
{
    const FileContent content{.Bits = 16, .Frames = 200000};
    {
        // Truncated while streaming: what was read plays, the rest is silence.
        const SampleFile file = write_sample_file(content, "truncated.raw");
        // The reference holds every frame and the streamed player has 2400 preloaded; their first
        // 10240 output frames must match before the file is cut.
        Player reference(file, content.Frames, 0);
        Player streamed(file, kPreload50ms, 0);
        reference.play(60, 10240);
        streamed.play(60, 10240);
        ASSERT_EQ(reference.rig.left, streamed.rig.left);
        // The file keeps 100000 frames of 4 bytes after the offset. At 48000 / 44100 those end
        // near output frame 91900, so the checks below leave room around that point.
        fs::resize_file(file.Path, static_cast<std::uintmax_t>(file.Offset) + 100000 * 4);
        streamed.rig.render(200000);
        Voice* v = streamed.voice();
        EXPECT_EQ(v, nullptr) << "the voice ends at the end of its data";
        const auto& out = streamed.rig.left;
        EXPECT_GT(test::peak(out, 20000, 90000), 0.01) << "frames still in the file play";
        EXPECT_EQ(test::peak(out, 110000, out.size()), 0.0) << "frames cut off play as silence";
    }
    {
        // Deleted: the file opened at load reads on, for a voice playing and
        // for one started later; a sample loaded once its file is gone gets
        // silence after its preload.
        const SampleFile file = write_sample_file(content, "deleted.raw");
        Player reference(file, content.Frames, 0);
        Player streamed(file, kPreload50ms, 0);
        Player next(file, kPreload50ms, 0);
        reference.play(60, 2560);
        streamed.play(60, 2560);
        // The path goes away but the file opened at load stays readable, both for the playing
        // voice and for `next`, which was loaded before the removal.
        fs::remove(file.Path);
        reference.rig.render(50000);
        streamed.rig.render(50000);
        EXPECT_EQ(reference.rig.left, streamed.rig.left);
        // `next` renders 2560 + 50000 frames in one go, the same total as the reference.
        next.play(60, 52560);
        EXPECT_EQ(reference.rig.left, next.rig.left);

        // This player is loaded after the removal; its sample is then replaced by one loaded from
        // an identical copy, given the removed path and reopened, so the reopen fails and only the
        // preload can play.
        Player late(file, kPreload50ms, 0);
        late.sample() = load_sample(write_sample_file(content, "deleted_copy.raw"), kPreload50ms);
        late.sample().Path = file.Path;  // no longer there
        open_stream_files(*late.rig.engine.Parts[0].Instrument);
        late.play(60, 20000);
        // 2400 × 44100 / 48000 = 2205 output frames of preload; the checks leave 8 frames
        // unchecked on each side of that boundary.
        const std::size_t preloadPlayed = kPreload50ms * 44100 / kSampleRate;  // output frames
        EXPECT_GT(test::peak(late.rig.left, 0, preloadPlayed - 8), 0.01);
        EXPECT_EQ(test::peak(late.rig.left, preloadPlayed + 8, late.rig.left.size()), 0.0);
    }
    {
        // A FIFO in the file's place when the sample is loaded: not waited
        // for, not read; the rest of the sample is silence.
        test::Fifo fifo(temp_files().path("fifo.raw"));
        // Built from a regular copy, then pointed at the FIFO and reopened once its stream source
        // is dropped.
        Player late(write_sample_file(content, "fifo_copy.raw"), kPreload50ms, 0);
        late.sample().StreamSource.reset();
        late.sample().Path = fifo.path().string();
        open_stream_files(*late.rig.engine.Parts[0].Instrument);
        late.play(60, 20000);
        const std::size_t preloadPlayed = kPreload50ms * 44100 / kSampleRate;
        EXPECT_GT(test::peak(late.rig.left, 0, preloadPlayed - 8), 0.01);
        EXPECT_EQ(test::peak(late.rig.left, preloadPlayed + 8, late.rig.left.size()), 0.0);
        EXPECT_FALSE(fifo.reader_was_stuck());
    }
}

TEST(Streaming, StoppingAndCancellingLeaveNothingQueued)
{
    const SampleFile a = write_sample_file({.Frames = 20000}, "queued_a.raw");
    int file = open_stream_file(a.Path.c_str());
    // Queue 0 and its readers are set up directly, with no engine.
    allocate_queues(0);
    start_stream_readers();
    // Two voices reading the same file; request k belongs to voice k % 2.
    SegmentSync voices[2];
    auto voice_of = [&](int k) -> SegmentSync& { return voices[k % 2]; };
    // Six 64-byte slices are filled with 0xEE; any read that went through would overwrite them.
    std::vector<std::uint8_t> buffer(6 * 64, 0xEE);
    const long readsBefore = stream_queues().reads_done();

    stream_queues().set_paused(true);
    // k / 2 gives each voice slots 0, 1 and 2; every read asks for 64 bytes at file offset 0 on
    // queue 0.
    for (int k = 0; k < 6; ++k)
        ASSERT_TRUE(submit_read(0, file, 0, &buffer[static_cast<std::size_t>(k) * 64], 64, voice_of(k), k / 2, 0));
    EXPECT_EQ(stream_queues().queued(0), 6);
    EXPECT_FALSE(voices[0].Done[0][0].is_set());

    // Cancelling voice 0 drops its reads k = 0, 2 and 4, zeroes their Pending counts and sets
    // their Done flags, so nothing waits on them.
    cancel_reads(voices[0]);
    EXPECT_EQ(stream_queues().queued(0), 3) << "only the other voice's requests are left";
    for (int k = 0; k < 6; ++k) {
        const bool cancelled = k % 2 == 0;
        EXPECT_EQ(voice_of(k).Pending[k / 2][0].load(), cancelled ? 0 : 1) << k;
        EXPECT_EQ(voice_of(k).Done[k / 2][0].is_set(), cancelled) << k;
    }

    // Stopping does the same for voice 1's reads and ends the readers, with the queue still
    // paused.
    stop_streaming();
    EXPECT_EQ(stream_queues().queued(0), 0);
    EXPECT_EQ(stream_queues().readers_running(), 0);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(voice_of(k).Pending[k / 2][0].load(), 0) << k;
        EXPECT_TRUE(voice_of(k).Done[k / 2][0].is_set()) << k;
    }
    EXPECT_EQ(stream_queues().reads_done(), readsBefore) << "nothing dropped was read";
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t x) { return x == 0xEE; }));

    // Without readers a request is refused at once rather than left to wait;
    // readers come back when they are started again, never from a submission.
    EXPECT_FALSE(submit_read(0, file, a.Offset, buffer.data(), 64, voices[0], 0, 0));
    EXPECT_EQ(stream_queues().readers_running(), 0);
    // The pause is still set from above; clearing it lets the restarted readers serve the next
    // request.
    stream_queues().set_paused(false);
    start_stream_readers();
    ASSERT_TRUE(submit_read(0, file, a.Offset, buffer.data(), 64, voices[0], 0, 0));
    // A completed read shows the readers run again, and reads_done grows by exactly this one read.
    ASSERT_TRUE(voices[0].Done[0][0].wait(10000));
    EXPECT_EQ(stream_queues().reads_done(), readsBefore + 1);
    close_stream_file(file);
}

TEST(Streaming, ManyThreadsSubmitToOneQueueAndEveryReadArrives)
{
    const SampleFile file = write_sample_file({.Bits = 16, .Channels = 1, .Frames = 50000, .Seed = 11}, "mpsc.raw");
    // 50000 mono 16-bit frames are exactly the 100000 bytes read as the reference.
    int source = open_stream_file(file.Path.c_str());
    std::vector<std::uint8_t> expected(100000);
    read_stream_file(source, file.Offset, expected.data(), expected.size());
    allocate_queues(0);
    start_stream_readers();

    constexpr int kThreads = 4, kReads = 300, kLength = 96;
    std::vector<int> wrong(kThreads, 0), refused(kThreads, 0);
    auto producer = [&](int t) {
        SegmentSync sync;
        std::uint8_t buffers[kStreamSegments][kLength];
        for (int r = 0; r < kReads; ++r) {
            // Slots rotate over kStreamSegments and each is waited on before reuse, so a fresh
            // SegmentSync must report every slot done.
            const int slot = r % kStreamSegments;
            ASSERT_TRUE(sync.Done[slot][0].wait(10000));
            // Each read's offset depends on its thread and index and is reduced modulo 100000 −
            // 96, so every 96-byte read stays inside the reference bytes.
            const int at = (t * 7919 + r * 131) % (100000 - kLength);
            if (!submit_read(0, source, file.Offset + at, buffers[slot], kLength, sync, slot, 0)) {
                ++refused[static_cast<std::size_t>(t)];
                continue;
            }
            // A thread waits here before its next submission, so it has at most one read in
            // flight, while the four threads still submit to queue 0 concurrently.
            ASSERT_TRUE(sync.Done[slot][0].wait(10000));
            wrong[static_cast<std::size_t>(t)] +=
                std::memcmp(buffers[slot], &expected[static_cast<std::size_t>(at)], kLength) != 0;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(producer, t);
    for (auto& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(refused[static_cast<std::size_t>(t)], 0) << "thread " << t;
        EXPECT_EQ(wrong[static_cast<std::size_t>(t)], 0) << "thread " << t;
    }
    EXPECT_EQ(stream_queues().queued(0), 0);
    close_stream_file(source);
}

TEST(Streaming, StoppedVoicesGiveTheirStreamResourcesBack)
{
    const SampleFile file = write_sample_file({.Bits = 16, .Frames = 100000}, "release.raw");
    // The slot count is process-wide, so only its change is checked.
    const int slotsBefore = stream_memory().slots_in_use();
    Player player(file, kPreload50ms, 0);
    // With at most four voices, twelve notes must leave four streaming voices, holding four live
    // streams and four memory slots.
    player.rig.engine.PolyphonyLimiter = 4;
    for (int k = 0; k < 12; ++k) {
        player.rig.midi(0, 0x90, 48 + k, 100);  // stealing fades the oldest; reuse stops it hard
        player.rig.render(1024);
    }
    EXPECT_EQ(stream_counters().Live.load(), 4) << "the stolen voices were released when they ended";
    EXPECT_EQ(stream_memory().slots_in_use() - slotsBefore, 4);

    // Reusing a record stops its voice hard, streaming or not.
    player.rig.engine.VoiceCounter = static_cast<unsigned>(kVoiceCount) + 11;
    ASSERT_TRUE(player.rig.engine.voice(11).Stream.Streamed);
    player.rig.midi(0, 0x90, 70, 100);
    player.rig.render(256);
    EXPECT_EQ(player.rig.engine.voice(11).Key, 70);
    EXPECT_EQ(stream_counters().Live.load(), 4);
    EXPECT_EQ(stream_memory().slots_in_use() - slotsBefore, 4);

    // Stopping every voice must give back every slot and leave no stream live and no read queued.
    stop_all_voices(player.rig.engine);
    EXPECT_EQ(stream_memory().slots_in_use(), slotsBefore);
    EXPECT_EQ(stream_counters().Live.load(), 0);
    EXPECT_EQ(stream_queues().queued(0), 0);

    // A voice that ends at the end of its data is released by the renderer.
    player.play(60, 110000);
    EXPECT_EQ(player.voice(), nullptr);
    EXPECT_EQ(stream_memory().slots_in_use(), slotsBefore);
}

TEST(Streaming, SegmentsCoverMoreThanFourBlocksOfPlayback)
{
    struct Row {
        int streamingSize, bytesPerFrame, blockSize;
        float increment;
        int frames;
    };
    // Each expected value is the larger of two counts: (streamingSize − 64) / bytesPerFrame
    // rounded down to a multiple of 8, and the least multiple of 8 above 4 × blockSize ×
    // increment. For the last row, 4 × 256 = 1024 gives 1032, which beats (100 − 64) / 2 = 18 →
    // 16.
    const Row rows[] = {
        {32768, 4, 256, 1.0f, 8176},    // StreamingSize - 64 bytes of 4-byte frames
        {32768, 6, 256, 1.0f, 5448},    // rounded down to a multiple of 8
        {32768, 4, 2048, 1.0f, 8200},   // 4 blocks are 8192 frames: the least multiple of 8 above
        {32768, 4, 256, 16.0f, 16392},  // four octaves up
        {100, 2, 256, 1.0f, 1032},
    };
    for (const Row& r : rows)
        EXPECT_EQ(stream_segment_frames(r.streamingSize, r.bytesPerFrame, r.blockSize, r.increment), r.frames)
            << r.streamingSize << " bytes, " << r.bytesPerFrame << " per frame, block " << r.blockSize << ", x"
            << r.increment;
    // 4 × 2048 × 10^6 frames of 16 bytes yields 0 rather than a segment size.
    EXPECT_EQ(stream_segment_frames(32768, 16, 2048, 1.0e6f), 0) << "too large for any pool slot";
}

TEST(Streaming, LoopCrossfadeSoundsTheSameStreamedAndResident)
{
    const SampleFile file =
        write_sample_file({.Bits = 16, .Frames = 80000, .LoopStart = 30000, .LoopEnd = 70001, .Seed = 9}, "xfade.raw");
    Player resident(file, 80000, kLoopContinuous);
    Player streamed(file, kPreload50ms, kLoopContinuous);
    for (Player* p : {&resident, &streamed}) {
        // Both engines get the same 1000-frame fade before their notes start; the streamed
        // sample's loop end lies beyond its preload, so it needs a crossfade block.
        set_loop_crossfade(p->rig.engine, 0, 1000);
        p->play(60, 100000);
    }
    EXPECT_TRUE(streamed.sample().HasCrossfadeBlock);
    EXPECT_EQ(resident.rig.left, streamed.rig.left);
    // A new length while the voices sound reaches the streamed voice's buffers too.
    for (Player* p : {&resident, &streamed}) {
        set_loop_crossfade(p->rig.engine, 0, 1700);
        p->rig.render(100000);
    }
    EXPECT_EQ(resident.rig.left, streamed.rig.left);
    EXPECT_EQ(resident.rig.right, streamed.rig.right);
}

}  // namespace
}  // namespace tk
