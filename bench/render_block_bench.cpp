// Whole-block rendering: every sounding voice through its chain and the mix,
// in ns per voice-frame, on the audio thread alone and with render workers,
// at the engine's large block and at the block sizes hosts call with. With
// no voice, the time per iteration is the fixed cost of one block call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "platform/threads/threads.h"

namespace {

using namespace tk;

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
    // The benchmark's thread stands for a real-time host's audio thread (where the
    // system grants it); the workers it starts inherit its priority.
    platform::ScopedRealtimePriority realtime{70};
    EngineState engine;
    std::unique_ptr<BlockRenderer> renderer;
    std::vector<float> buffers;
    float* outputs[kMaxOutputChannels] = {};

    // chain 0: sample, gain and mix only; 1: with envelopes, vibrato, tremolo and
    // pan; 2: that and the filter.
    Setup(int voices, int channels, int workers, int chain, int block)
    {
        engine.HQResampling = 2;
        engine.PolyphonyLimiter = kVoiceCount;  // every voice keeps sounding
        renderer = std::make_unique<BlockRenderer>(engine);
        renderer->set_block_size(block);
        renderer->resume();
        renderer->set_multiprocessing(workers);
        Instrument& instrument = engine.InstrumentPool[0];
        instrument.FilePath = "bench";
        instrument.Samples.push_back(looped_sine(channels));
        Preset preset;
        Zone zone;
        zone.LoopMode = kLoopContinuous;
        if (chain >= 1) {
            zone.Attack = 0.001f;
            zone.Decay = 0.05f;
            zone.Sustain = 0.7f;
            zone.Release = 0.3f;
            zone.Pan = 120;
        }
        if (chain >= 2) {
            zone.Cutoff = 3000.0f;
            zone.Resonance = 6.0f;
            zone.FilterEnvRatio = 2.0f;
            zone.FilterAttack = 0.01f;
            zone.FilterDecay = 0.2f;
            zone.FilterSustain = 0.5f;
        }
        preset.Zones.push_back(zone);
        instrument.Presets.push_back(preset);
        // Spread the voices over the 16 parts so that no key repeats within a part.
        for (int part = 0; part < kPartCount; ++part) {
            engine.Parts[static_cast<std::size_t>(part)].Instrument = &instrument;
            PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
            slot.Out = part % 4;
            if (chain >= 1) {
                slot.ModWheel = 64;
                slot.ModVol = 20;
            }
        }
        for (int i = 0; i < voices; ++i) note_on(engine, i % kPartCount, 36 + (i / kPartCount) % 48, 100, 0);
        buffers.resize(static_cast<std::size_t>(kMaxOutputChannels) * static_cast<std::size_t>(block));
        for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers.data() + c * block;
    }
};

void BM_RenderBlock(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(4));
    Setup setup(voices, static_cast<int>(state.range(1)), static_cast<int>(state.range(2)),
                static_cast<int>(state.range(3)), block);
    // Past the attacks (2048 frames at least) and with every worker started.
    for (int warm = 0; warm < 8 * 2048 / block; ++warm) setup.renderer->process_replacing(setup.outputs, block);
    for (auto _ : state) {
        setup.renderer->process_replacing(setup.outputs, block);
        benchmark::DoNotOptimize(setup.buffers.data());
    }
    int sounding = 0;
    for (int i = 0; i < kVoiceCount; ++i) sounding += setup.engine.voice(i).sounding();
    if (sounding != voices) state.SkipWithError("voices ended during the benchmark");
    if (voices > 0)
        state.counters["ns_per_voice_frame"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * voices * block * 1e-9,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Arguments: voices, channels, workers, chain, block.
BENCHMARK(BM_RenderBlock)
    ->ArgsProduct({{64, 128, 384}, {1, 2}, {0, 2}, {0}, {2048}})
    ->ArgsProduct({{384}, {1}, {0, 2}, {1, 2}, {2048}})
    ->ArgsProduct({{0, 384}, {1}, {0, 2}, {1}, {32, 64, 512}})
    ->ArgNames({"voices", "channels", "workers", "chain", "block"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
