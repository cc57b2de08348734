// Whole-block rendering: every sounding voice through its chain and the mix,
// in ns per voice-frame, on the audio thread alone and with render workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"

namespace {

using namespace tk;

constexpr int kBlock = 2048;

// A looped 16-bit sine of two seconds; big enough that voices read from memory, not cache.
SampleInfo looped_sine(int channels)
{
    const int frames = 88200;
    SampleInfo s;
    s.Channels = static_cast<short>(channels);
    s.Bits = 16;
    s.FrameCount = s.ResidentFrames = frames;
    s.HasLoop = 1;
    s.LoopStart = 1000;
    s.LoopEnd = frames - 1000;
    s.Block = SampleBlock::make(static_cast<std::size_t>(frames) * 2 * static_cast<std::size_t>(channels));
    auto* data = reinterpret_cast<std::int16_t*>(s.Block.frames());
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            data[f * channels + c] = static_cast<std::int16_t>(12000 * std::sin(0.031 * f + c));
    std::memcpy(s.Block.frames() + s.LoopEnd * 2 * channels, s.Block.frames() + s.LoopStart * 2 * channels,
                kLoopHeadBytes);
    s.Data = s.Block.frames();
    return s;
}

struct Setup {
    EngineState engine;
    std::unique_ptr<BlockRenderer> renderer;
    std::vector<float> buffers;
    float* outputs[kMaxOutputChannels] = {};

    Setup(int voices, int channels, int workers)
    {
        engine.HQResampling = 2;
        engine.PolyphonyLimiter = kVoiceCount;  // every voice keeps sounding
        renderer = std::make_unique<BlockRenderer>(engine);
        renderer->set_block_size(kBlock);
        renderer->resume();
        renderer->Multiprocessing = workers;
        Instrument& instrument = engine.InstrumentPool[0];
        instrument.FilePath = "bench";
        instrument.Samples.push_back(looped_sine(channels));
        Preset preset;
        Zone zone;
        zone.LoopMode = kLoopContinuous;
        preset.Zones.push_back(zone);
        instrument.Presets.push_back(preset);
        // Spread the voices over the 16 parts so that no key repeats within a part.
        for (int part = 0; part < kPartCount; ++part) {
            engine.Parts[static_cast<std::size_t>(part)].Instrument = &instrument;
            engine.Parts[static_cast<std::size_t>(part)].Out = part % 4;
        }
        for (int i = 0; i < voices; ++i) note_on(engine, i % kPartCount, 36 + (i / kPartCount) % 48, 100, 0);
        buffers.resize(static_cast<std::size_t>(kMaxOutputChannels) * kBlock);
        for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers.data() + c * kBlock;
    }
};

void BM_RenderBlock(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    Setup setup(voices, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) {
        setup.renderer->process_replacing(setup.outputs, kBlock);
        benchmark::DoNotOptimize(setup.buffers.data());
    }
    int sounding = 0;
    for (int i = 0; i < kVoiceCount; ++i) sounding += setup.engine.voice(i).sounding();
    if (sounding != voices) state.SkipWithError("voices ended during the benchmark");
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * voices * kBlock * 1e-9,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: voices, channels, workers.
BENCHMARK(BM_RenderBlock)
    ->ArgsProduct({{64, 128, 384}, {1, 2}, {0, 2}})
    ->ArgNames({"voices", "channels", "workers"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
