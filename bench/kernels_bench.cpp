// Playback kernels and position generation, in ns per output frame.
//
// Each kernel plays 2048-frame blocks through a 2-second sample at a typical
// pitch (a semitone up), block after block, so its data streams through the
// caches the way a real voice's does; the positions stay hot, as in the
// per-worker scratch buffers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/kernels.h"
#include "engine/positions.h"
#include "engine/records.h"
#include "engine/voice.h"

namespace {

constexpr int kBlock = 2048;
constexpr int kSampleFrames = 2 * 44100;
constexpr float kIncrement = 1.0594631f;  // one semitone up

// The counter's value is in ns per output frame (the console shows an "s"
// after every inverted rate).
void set_frames_per_second(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * kBlock);
    state.counters["ns_per_frame"] =
        benchmark::Counter(kBlock * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

int sample_bytes(int bits) { return bits == 33 ? 4 : bits / 8; }

// Noise in the stored format; floats stay in -1..1 so no value is denormal.
tk::SampleBlock noise(int bits, std::size_t samples, std::uint32_t seed)
{
    const auto bytes = static_cast<std::size_t>(sample_bytes(bits));
    tk::SampleBlock block = tk::SampleBlock::make(samples * bytes);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    for (std::size_t i = 0; i < samples; ++i) {
        std::uint8_t* at = block.frames() + i * bytes;
        const double v = value(rng);
        if (bits == 33) {
            const auto f = static_cast<float>(v);
            std::memcpy(at, &f, 4);
        } else if (bits == 64) {
            std::memcpy(at, &v, 8);
        } else {
            const auto word = static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 2147483647.0));
            std::memcpy(at, reinterpret_cast<const std::uint8_t*>(&word) + 4 - bytes, bytes);
        }
    }
    return block;
}

void bench_kernel(benchmark::State& state, tk::Interpolation mode, int bits, int channels, bool twoStreams)
{
    const tk::ResidentKernel kernel = tk::resident_kernel(mode, bits, channels, twoStreams);
    const int streamChannels = twoStreams ? 1 : channels;
    const auto samples = static_cast<std::size_t>(kSampleFrames) * static_cast<std::size_t>(streamChannels);
    tk::SampleBlock block = noise(bits, samples, 1);
    tk::SampleBlock block2 = twoStreams ? noise(bits, samples, 2) : tk::SampleBlock{};
    const std::ptrdiff_t frameBytes = sample_bytes(bits) * streamChannels;

    // Offsets of one block from its first source frame; each block starts
    // where the previous one ended.
    std::vector<float> fractions(kBlock + 4, kIncrement);
    std::vector<int> offsets(kBlock + 4);
    tk::make_positions(0.0f, fractions.data(), offsets.data(), kBlock);
    std::vector<float> left(kBlock), right(kBlock);

    int start = 0;
    for (auto _ : state) {
        if (start + offsets[kBlock + 3] + 8 >= kSampleFrames) start = 0;
        tk::KernelIo io;
        io.Data = block.frames() + start * frameBytes;
        io.Data2 = twoStreams ? block2.frames() + start * frameBytes : nullptr;
        io.Positions = offsets.data();
        io.Fractions = fractions.data();
        io.EndFrame = kSampleFrames - start;
        io.Left = left.data();
        io.Right = right.data();
        kernel(io, kBlock);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
        start += offsets[kBlock];
    }
    set_frames_per_second(state);
}

// The increment stage's output is consumed by make_positions, so each block
// starts by writing it again; that costs about as much as a memset.
void BM_Positions(benchmark::State& state)
{
    tk::Voice voice;
    voice.State = tk::kVoiceSounding;
    voice.FrameCount = kSampleFrames;
    voice.Looping = 1;
    voice.LoopStart = 1000;
    voice.LoopEnd = kSampleFrames - 100;
    std::vector<float> buffer(kBlock + 4);
    std::vector<int> positions(kBlock + 4);
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), kIncrement);
        tk::make_positions(voice.SourceFraction, buffer.data(), positions.data(), kBlock);
        tk::wrap_resident_positions(voice, positions.data(), buffer.data(), kBlock);
        benchmark::DoNotOptimize(positions.data());
        benchmark::ClobberMemory();
    }
    set_frames_per_second(state);
}
BENCHMARK(BM_Positions);

const int kRegistered = [] {
    for (tk::Interpolation mode :
         {tk::Interpolation::FourPoint, tk::Interpolation::SixPoint, tk::Interpolation::Linear}) {
        for (int bits : {16, 24, 32, 33, 64, 8}) {
            for (int layout = 0; layout < 3; ++layout) {
                const bool twoStreams = layout == 2;
                if (twoStreams && bits != 16) continue;
                const int channels = layout == 0 ? 1 : 2;
                const std::string name = std::string("BM_Kernel/") + tk::interpolation_name(mode) + "/" +
                                         std::to_string(bits) + "bit/" +
                                         (twoStreams      ? "two_streams"
                                          : channels == 1 ? "mono"
                                                          : "stereo");
                benchmark::RegisterBenchmark(name.c_str(), bench_kernel, mode, bits, channels, twoStreams);
            }
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
