#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/records.h"
#include "platform/vst/vst_events.h"

namespace tk::test {

// What a test sample holds; values are produced by a function of (frame, channel) in -1..1.
struct SampleSpec {
    int Bits = 16;
    int Channels = 1;
    bool TwoStreams = false;
    int Frames = 4410;
    float Rate = 44100.0f;
    int LoopStart = 0;
    int LoopEnd = 0;  // a loop when LoopEnd > LoopStart
};

using SignalFn = std::function<double(int frame, int channel)>;

// Encodes a signal in the sample format, with the guard bytes and, for a
// loop, the copy of the loop head after the loop end that loaders make.
SampleInfo make_sample(const SampleSpec& shape, const SignalFn& signal);

// The value a kernel produces for one stored sample (before mix scaling).
double stored_value(const SampleSpec& shape, double signal);

SignalFn sine(double cyclesPerFrame, double amplitude = 0.5);
SignalFn constant(double value);

// Samples own their data, so a list of them is built by moving.
template <class... Samples>
std::vector<SampleInfo> samples_of(Samples&&... samples)
{
    std::vector<SampleInfo> list;
    (list.push_back(std::forward<Samples>(samples)), ...);
    return list;
}

// A zone over all keys and velocities that plays sample `index`.
Zone full_zone(int sampleIndex = 0, int rootKey = 60);

// Places an instrument of one preset into pool entry `slot` and loads it into
// `part`; its streamed samples get their files opened, as a load does.
Instrument& install_instrument(EngineState& engine, int part, std::vector<SampleInfo> samples, std::vector<Zone> zones,
                               int slot = 0);

// An engine with its renderer and host-side output buffers.
class Rig {
public:
    explicit Rig(int blockSize = 256);

    EngineState engine;
    std::unique_ptr<BlockRenderer> renderer;

    void midi(int delta, int status, int d1, int d2 = 0);
    void flush_events();
    // Renders `frames` in host calls of `call` frames; returns channels 0 and 1.
    void render(int frames, int call = 0);

    std::vector<float> left, right;  // everything rendered so far

private:
    vst::VstEventList<512> events_;
    std::vector<std::vector<float>> outputs_;
};

int sounding_voices(EngineState& engine);
double rms(const std::vector<float>& signal, std::size_t from, std::size_t to);
double peak(const std::vector<float>& signal, std::size_t from, std::size_t to);

}  // namespace tk::test
