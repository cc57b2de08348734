/*
 * Builds in-memory test samples and instruments for the engine and drives a BlockRenderer the way
 * a host does. make_sample encodes a SignalFn frame by frame through encode, then copies the loop
 * head, and install_instrument puts the samples into a pool slot and points a part at it. Rig
 * queues MIDI with midi, and render flushes it before each host-sized chunk and appends channels 0
 * and 1 to left and right, which rms and peak then measure.
 */
#include "support/engine_fixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/midi_input.h"
#include "engine/streaming/stream_file.h"

namespace tk::test {

namespace {

// Bits 33 selects four-byte float storage; the integer formats take bits/8 bytes, so 24 bits gives
// 3.
int bytes_per_sample(int bits) { return bits == 33 ? 4 : bits / 8; }

void encode(std::uint8_t* at, int bits, double v)
{
    // Integer formats round half away from zero after scaling, e.g. 16 bits at 0.5 gives
    // lround(16383.5) = 16384; 8 bits is stored unsigned, offset by 128, so -1, 0 and 1 become 1,
    // 128 and 255.
    v = std::clamp(v, -1.0, 1.0);
    switch (bits) {
    case 8:
        *at = static_cast<std::uint8_t>(std::lround(v * 127.0) + 128);
        break;
    case 16: {
        auto s = static_cast<std::int16_t>(std::lround(v * 32767.0));
        std::memcpy(at, &s, 2);
        break;
    }
    case 24: {
        auto s = static_cast<std::int32_t>(std::lround(v * 8388607.0));
        std::memcpy(at, &s, 3);
        break;
    }
    case 32: {
        auto s = static_cast<std::int32_t>(std::llround(v * 2147483647.0));
        std::memcpy(at, &s, 4);
        break;
    }
    case 33: {
        auto f = static_cast<float>(v);
        std::memcpy(at, &f, 4);
        break;
    }
    case 64:
        std::memcpy(at, &v, 8);
        break;
    default:
        break;
    }
}

void copy_loop_head(std::uint8_t* data, std::uint8_t* head, int bytesPerFrame, const SampleSpec& shape)
{
    // The same kLoopHeadBytes are copied into the head buffer and over the bytes at the loop end,
    // so reading on past the loop end continues with the loop's first frames.
    const std::uint8_t* from = data + static_cast<std::ptrdiff_t>(shape.LoopStart) * bytesPerFrame;
    std::memcpy(head, from, kLoopHeadBytes);
    std::memcpy(data + static_cast<std::ptrdiff_t>(shape.LoopEnd) * bytesPerFrame, head, kLoopHeadBytes);
}

}  // namespace

double stored_value(const SampleSpec& shape, double v)
{
    // Mirrors encode's clamping and rounding but gives 8-bit values signed, without the 128
    // offset: 0.5 gives lround(63.5) = 64. 64 bits and unknown widths return the clamped signal.
    v = std::clamp(v, -1.0, 1.0);
    switch (shape.Bits) {
    case 8:
        return static_cast<double>(std::lround(v * 127.0));
    case 16:
        return static_cast<double>(std::lround(v * 32767.0));
    case 24:
        return static_cast<double>(std::lround(v * 8388607.0));
    case 32:
        return static_cast<double>(std::llround(v * 2147483647.0));
    case 33:
        return static_cast<double>(static_cast<float>(v));
    default:
        return v;
    }
}

SampleInfo make_sample(const SampleSpec& shape, const SignalFn& signal)
{
    SampleInfo s;
    s.Bits = static_cast<short>(shape.Bits);
    s.Channels = static_cast<short>(shape.TwoStreams ? 1 : shape.Channels);  // each stream is mono
    s.TwoStreams = shape.TwoStreams ? 1 : 0;
    s.SampleRate = shape.Rate;
    s.FrameCount = s.ResidentFrames = shape.Frames;
    // The loop fields are set only when LoopEnd > LoopStart; otherwise they keep SampleInfo's
    // defaults.
    if (shape.LoopEnd > shape.LoopStart) {
        s.HasLoop = 1;
        s.LoopStart = shape.LoopStart;
        s.LoopEnd = shape.LoopEnd;
    }
    int bps = bytes_per_sample(shape.Bits);
    int streams = shape.TwoStreams ? 2 : 1;
    // Interleaved frame size: 24-bit stereo gives 3 × 2 = 6 bytes, with channel c of frame f at (f
    // × 2 + c) × 3; with TwoStreams each block is mono and the stream number is passed as the
    // channel.
    int perFrame = bps * (shape.TwoStreams ? 1 : shape.Channels);
    for (int stream = 0; stream < streams; ++stream) {
        SampleBlock block =
            SampleBlock::make(static_cast<std::size_t>(perFrame) * static_cast<std::size_t>(shape.Frames));
        std::uint8_t* data = block.frames();
        int channelsHere = shape.TwoStreams ? 1 : shape.Channels;
        for (int f = 0; f < shape.Frames; ++f)
            for (int c = 0; c < channelsHere; ++c)
                encode(data + (static_cast<std::ptrdiff_t>(f) * channelsHere + c) * bps, shape.Bits,
                       signal(f, shape.TwoStreams ? stream : c));
        if (shape.Bits == 8) std::memset(block.Bytes.get(), 0x80, kGuardBytesBefore);  // silence, unsigned
        // Runs after encoding so the head holds encoded data; each stream keeps its own head.
        if (s.HasLoop) copy_loop_head(data, stream == 0 ? s.LoopHead : s.LoopHead2, perFrame, shape);
        if (stream == 0) {
            s.Data = data;
            s.Block = std::move(block);
        } else {
            s.Data2 = data;
            s.Block2 = std::move(block);
        }
    }
    return s;
}

SignalFn sine(double cyclesPerFrame, double amplitude)
{
    // The channel is ignored, so every channel gets the same wave; 0.01 cycles per frame repeats
    // every 100 frames.
    return [=](int f, int) { return amplitude * std::sin(2.0 * M_PI * cyclesPerFrame * f); };
}

SignalFn constant(double value)
{
    return [=](int, int) { return value; };
}

Zone full_zone(int sampleIndex, int rootKey)
{
    Zone z;
    z.SampleIndex = sampleIndex;
    z.RootKey = static_cast<short>(rootKey);
    return z;
}

Instrument& install_instrument(EngineState& engine, int part, std::vector<SampleInfo> samples, std::vector<Zone> zones,
                               int slot)
{
    Instrument& instrument = engine.InstrumentPool[static_cast<std::size_t>(slot)];
    // Resets the slot first so nothing from an earlier install stays; slot and part must lie
    // within the pool and the parts.
    instrument = Instrument{};
    instrument.FilePath = "memory";
    instrument.Samples = std::move(samples);
    Preset preset;
    preset.Name = "test";
    preset.Zones = std::move(zones);
    instrument.Presets.push_back(std::move(preset));
    open_stream_files(instrument);
    engine.Parts[static_cast<std::size_t>(part)].Instrument = &instrument;
    engine.Parts[static_cast<std::size_t>(part)].PresetNr = 0;
    return instrument;
}

Rig::Rig(int blockSize) : outputs_(kMaxOutputChannels)
{
    engine.RandomSeed = 1;
    renderer = std::make_unique<BlockRenderer>(engine);
    renderer->set_block_size(blockSize);
    renderer->resume();
}

void Rig::midi(int delta, int status, int d1, int d2)
{
    events_.add_midi(delta, static_cast<std::uint8_t>(status), static_cast<std::uint8_t>(d1),
                     static_cast<std::uint8_t>(d2));
}

void Rig::flush_events()
{
    // Pending events go in with the next chunk; an empty list makes no call.
    if (events_.size() == 0) return;
    process_events(engine, events_.events(), renderer->blocked());
    events_.clear();
}

void Rig::render(int frames, int call)
{
    // A non-positive call size falls back to the engine's block size; 1000 frames in calls of 256
    // render as 256, 256, 256 and 232.
    if (call <= 0) call = engine.BlockSize;
    float* pointers[kMaxOutputChannels];
    for (int done = 0; done < frames; done += call) {
        int n = std::min(call, frames - done);
        for (int c = 0; c < kMaxOutputChannels; ++c) {
            outputs_[static_cast<std::size_t>(c)].assign(static_cast<std::size_t>(n), 0.0f);
            pointers[c] = outputs_[static_cast<std::size_t>(c)].data();
        }
        flush_events();
        renderer->process_replacing(pointers, n);
        left.insert(left.end(), outputs_[0].begin(), outputs_[0].end());
        right.insert(right.end(), outputs_[1].begin(), outputs_[1].end());
    }
}

int sounding_voices(EngineState& engine)
{
    int count = 0;
    for (int i = 0; i < kVoiceCount; ++i) count += engine.voice(i).sounding();
    return count;
}

double rms(const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(signal[i]) * static_cast<double>(signal[i]);
    // Root of the mean square over [from, to): a constant 0.5 gives 0.5, and an empty range gives
    // 0 instead of dividing by zero. to must not exceed the signal's size.
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

double peak(const std::vector<float>& signal, std::size_t from, std::size_t to)
{
    double m = 0;
    // Largest absolute value in [from, to), 0 for an empty range.
    for (std::size_t i = from; i < to; ++i) m = std::max(m, std::fabs(static_cast<double>(signal[i])));
    return m;
}

}  // namespace tk::test
