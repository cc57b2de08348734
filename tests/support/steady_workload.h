#pragma once

#include <vector>

#include "engine/block_renderer.h"
#include "engine/midi_input.h"
#include "support/engine_fixtures.h"

namespace tk::test {

// The whole voice chain (looped stereo sample, envelopes, filter, tremolo) in
// 256-frame blocks, each with a note-on, a note-off and controllers, in host
// calls that go directly and through the internal block. For tests of what
// the audio path does in steady state.
class SteadyWorkload {
public:
    explicit SteadyWorkload(int workers) : rig_(256)
    {
        rig_.renderer->set_multiprocessing(workers);
        rig_.renderer->ShareWorthAWorker = 0;  // every share goes through the hand-off
        SampleInfo s = make_sample({.Channels = 2, .Frames = 20000, .LoopStart = 1000, .LoopEnd = 19000}, sine(0.01));
        Zone z = full_zone();
        z.LoopMode = kLoopContinuous;
        z.Attack = 0.01f;
        z.Decay = 0.1f;
        z.Sustain = 0.5f;
        z.Cutoff = 2000.0f;  // the whole chain: filter and modulation too
        z.Resonance = 6.0f;
        z.FilterEnvRatio = 2.0f;
        rig_.engine.Parts[0].ModVol = 20;
        install_instrument(rig_.engine, 0, samples_of(std::move(s)), {z});
        buffers_.resize(kMaxOutputChannels * 256);
        for (int c = 0; c < kMaxOutputChannels; ++c) outputs_[c] = buffers_.data() + c * 256;
    }

    // Block i of the song, its MIDI first.
    void block(int i)
    {
        events_.clear();
        events_.add_midi(i % 200, 0x90, static_cast<std::uint8_t>(40 + i % 40), 100);
        events_.add_midi(8, 0x80, static_cast<std::uint8_t>(40 + (i + 20) % 40), 0);
        events_.add_midi(16, 0xB0, 7, static_cast<std::uint8_t>(i % 128));
        events_.add_midi(20, 0xE0, 0, static_cast<std::uint8_t>(i % 128));
        events_.add_midi(24, 0xB0, 64, i % 2 ? 127 : 0);
        events_.add_midi(28, 0xB0, 1, static_cast<std::uint8_t>(i * 7 % 128));
        events_.add_midi(32, 0xB0, 74, static_cast<std::uint8_t>(i * 5 % 128));
        process_events(rig_.engine, events_.events(), rig_.renderer->blocked());
        rig_.renderer->process_replacing(outputs_, i % 3 ? 256 : 100);
    }

    // Workers started, internal buffers made, voices sounding.
    static constexpr int kWarmUpBlocks = 50;

private:
    Rig rig_;
    std::vector<float> buffers_;
    float* outputs_[kMaxOutputChannels] = {};
    vst::VstEventList<64> events_;
};

}  // namespace tk::test
