// Disk streaming: how many streamed stereo voices the readers keep supplied
// with no kernel ever waiting for a read, at a host's block sizes (64, 128,
// 256) and at 2048, and whether a burst of note-ons in one block (a chord)
// starts every voice without a wait.
//
// At start a set of 16-bit stereo files is written to /tmp and dropped from
// the page cache. Each run starts its voices over the first half second (or
// all in the first block: burst) and
// renders four seconds in real time: after each block the audio thread
// sleeps until that block's wall-clock deadline, as a host's audio callback
// would (pace 0 renders flat out instead, to see how far beyond real time
// the readers go). Counters: `waits` (a render thread found a read still
// under way; 0 means the readers kept up), `late_blocks` (blocks finished
// after their deadline), `max_block_ms` (the slowest block, its note-ons
// included), `max_note_ons_ms` (the slowest note-ons of one block), `reads`,
// `disk_mb` (what the process read from storage: near 0 means the files
// were served from the page cache after all).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "engine/streaming/stream_file.h"
#include "engine/streaming/stream_queues.h"
#include "engine/streaming/streaming.h"

namespace {

using namespace tk;
namespace fs = std::filesystem;

constexpr int kFiles = 24;
constexpr int kFileSeconds = 20;
constexpr int kRate = 44100;
constexpr int kFrameBytes = 4;  // 16-bit stereo
constexpr int kPreloadFrames = 50 * kRate / 1000 / 8 * 8;
constexpr double kRunSeconds = 4.0;
constexpr double kStaggerSeconds = 0.5;

// The files, written once per process.
struct FileSet {
    fs::path dir = fs::temp_directory_path() / ("tk_streaming_bench_" + std::to_string(::getpid()));
    std::vector<std::string> paths;

    FileSet()
    {
        fs::create_directories(dir);
        std::mt19937 rng(1);
        std::vector<std::int16_t> frames(static_cast<std::size_t>(kRate) * kFileSeconds * 2);
        for (int f = 0; f < kFiles; ++f) {
            for (auto& v : frames) v = static_cast<std::int16_t>(static_cast<int>(rng() % 20000) - 10000);
            paths.push_back((dir / ("voice" + std::to_string(f) + ".raw")).string());
            std::ofstream(paths.back(), std::ios::binary)
                .write(reinterpret_cast<const char*>(frames.data()), static_cast<std::streamsize>(frames.size() * 2));
        }
    }
    ~FileSet()
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Each run starts with the files on disk, not in the page cache.
    void drop_from_cache() const
    {
        for (const std::string& path : paths) {
            int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

FileSet& files()
{
    static FileSet set;
    return set;
}

// The resident part as the loaders leave it: the preload and 144 bytes of read-ahead.
SampleInfo streamed_sample(const std::string& path)
{
    SampleInfo s;
    s.Channels = 2;
    s.Bits = 16;
    s.SampleRate = kRate;
    s.FrameCount = kRate * kFileSeconds;
    s.ResidentFrames = kPreloadFrames;
    s.Path = path;
    s.Block = SampleBlock::make(static_cast<std::size_t>(kPreloadFrames) * kFrameBytes);
    int file = open_stream_file(path.c_str());
    read_stream_file(file, 0, s.Block.frames(),
                     static_cast<std::size_t>(kPreloadFrames) * kFrameBytes + kLoopHeadBytes);
    close_stream_file(file);
    s.Data = s.Block.frames();
    return s;
}

// Bytes this process has read from storage so far, from /proc/self/io.
double storage_read_bytes()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0;
    while (io >> key >> value)
        if (key == "read_bytes:") return value;
    return 0;
}

void BM_StreamedVoices(benchmark::State& state)
{
    const int block = static_cast<int>(state.range(0));
    const int voices = static_cast<int>(state.range(1));
    const bool paced = state.range(2) != 0;
    const bool burst = state.range(3) != 0;
    FileSet& set = files();

    EngineState engine;
    engine.HQResampling = 2;
    engine.PolyphonyLimiter = kVoiceCount;  // every voice keeps sounding
    auto renderer = std::make_unique<BlockRenderer>(engine);
    renderer->set_block_size(block);
    renderer->resume();
    Instrument& instrument = engine.InstrumentPool[0];
    instrument.FilePath = "bench";
    Preset preset;
    for (int f = 0; f < kFiles; ++f) {
        instrument.Samples.push_back(streamed_sample(set.paths[static_cast<std::size_t>(f)]));
        Zone zone;
        zone.SampleIndex = f;
        zone.LowKey = zone.HighKey = static_cast<short>(36 + f);
        zone.RootKey = static_cast<short>(36 + f);  // every file at its own pitch
        preset.Zones.push_back(zone);
    }
    instrument.Presets.push_back(preset);
    open_stream_files(instrument);
    for (int part = 0; part < kPartCount; ++part) engine.Parts[static_cast<std::size_t>(part)].Instrument = &instrument;

    std::vector<float> buffers(static_cast<std::size_t>(kMaxOutputChannels) * static_cast<std::size_t>(block));
    float* outputs[kMaxOutputChannels];
    for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers.data() + static_cast<std::size_t>(c) * block;

    const int blocks = static_cast<int>(kRunSeconds * kRate / block);
    const int staggerBlocks = burst ? 1 : static_cast<int>(kStaggerSeconds * kRate / block) + 1;
    long waits = 0, late = 0, reads = 0;
    double slowest = 0, slowestNoteOns = 0, disk = 0, rendering = 0;
    for (auto _ : state) {
        set.drop_from_cache();
        const long waitsBefore = stream_counters().Waits.load();
        const long readsBefore = stream_queues().reads_done();
        const double diskBefore = storage_read_bytes();
        int started = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b) {
            const auto blockStart = std::chrono::steady_clock::now();
            // Voices spread over parts and keys (a file per key), started over the first blocks.
            const int due = std::min(voices, (b + 1) * voices / staggerBlocks);
            for (; started < due; ++started)
                note_on(engine, started % kPartCount, 36 + (started / kPartCount + started) % kFiles, 100, 0);
            slowestNoteOns = std::max(
                slowestNoteOns,
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - blockStart).count());
            renderer->process_replacing(outputs, block);
            const auto done = std::chrono::steady_clock::now();
            slowest = std::max(slowest, std::chrono::duration<double, std::milli>(done - blockStart).count());
            if (!paced) continue;
            const auto deadline = start + std::chrono::duration<double>(static_cast<double>(b + 1) * block / kRate);
            if (done > deadline)
                ++late;
            else
                std::this_thread::sleep_until(deadline);
        }
        rendering += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        waits += stream_counters().Waits.load() - waitsBefore;
        reads += stream_queues().reads_done() - readsBefore;
        disk += storage_read_bytes() - diskBefore;
        int sounding = 0;
        for (int i = 0; i < kVoiceCount; ++i) sounding += engine.voice(i).sounding();
        if (sounding != voices) state.SkipWithError("voices ended during the run");
        stop_all_voices(engine);
    }
    state.counters["waits"] = static_cast<double>(waits);
    state.counters["late_blocks"] = static_cast<double>(late);
    state.counters["max_block_ms"] = slowest;
    state.counters["max_note_ons_ms"] = slowestNoteOns;
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["disk_mb"] = disk / 1.0e6;
    state.counters["x_realtime"] = kRunSeconds / rendering;
}

// Arguments: block size, voices, pace (1 real time, 0 flat out), burst.
BENCHMARK(BM_StreamedVoices)
    ->ArgsProduct({{256, 2048}, {32, 64, 128, 192, 256, 384}, {1}, {0}})
    ->ArgsProduct({{64, 128}, {384}, {1}, {0}})
    ->ArgsProduct({{64, 128, 256}, {128}, {1}, {1}})
    ->ArgsProduct({{256, 2048}, {384}, {0}, {0}})
    ->ArgNames({"block", "voices", "pace", "burst"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
