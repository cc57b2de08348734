// Feeds arbitrary MIDI byte streams, with arbitrary engine settings, through
// event handling and rendering of an instrument that uses every zone feature.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/midi_input.h"
#include "platform/vst/vst_events.h"

namespace {

using namespace tk;

// Frames per rendered block. The output buffers hold twice this, and no render asks for more than
// one block.
constexpr int kBlock = 64;

// Builds a resident sample with a loop from frame 8 to frames - 8. Bits 33 is stored with 4 bytes
// per sample, and every other width with bits / 8. Integer data is a byte pattern of i * 37
// wrapped to 8 bits.
SampleInfo make_sample(int bits, int channels, bool twoStreams, int frames)
{
    SampleInfo s;
    s.Bits = static_cast<short>(bits);
    s.Channels = static_cast<short>(channels);
    s.TwoStreams = twoStreams;
    s.FrameCount = s.ResidentFrames = frames;
    s.HasLoop = 1;
    s.LoopStart = 8;
    s.LoopEnd = frames - 8;
    // For example, {24, 1} has 224 frames and 3 * 1 * 224 = 672 bytes, while {33, 1} has 233
    // frames and 4 * 233 = 932 bytes.
    int bytes = (bits == 33 ? 4 : bits / 8) * channels * frames;
    s.Block = SampleBlock::make(static_cast<std::size_t>(bytes));
    for (int i = 0; i < bytes; ++i) s.Block.frames()[i] = static_cast<std::uint8_t>(i * 37);
    if (bits == 33 || bits == 64) std::memset(s.Block.frames(), 0, static_cast<std::size_t>(bytes));  // finite values
    s.Data = s.Block.frames();
    if (twoStreams) {
        s.Block2 = SampleBlock::make(static_cast<std::size_t>(bytes));
        s.Data2 = s.Block2.frames();
    }
    return s;
}

// Fills pool slot 0 with seven samples and three presets of twelve zones each, driven by input
// bytes 0..48. Byte 0 sets the preset flags, and each zone reads its own four bytes.
Instrument& build_instrument(EngineState& engine, const std::uint8_t* bytes)
{
    Instrument& instrument = engine.InstrumentPool[0];
    instrument.FilePath = "fuzz";
    // Each row is bits, channels, two streams. Frames are 200 + bits, so every loop has a start
    // below its end.
    const int formats[][3] = {{8, 1, 0}, {16, 2, 0}, {24, 1, 0}, {32, 2, 0}, {33, 1, 0}, {64, 2, 0}, {16, 1, 1}};
    for (const auto& f : formats) instrument.Samples.push_back(make_sample(f[0], f[1], f[2] != 0, 200 + f[0]));
    for (int p = 0; p < 3; ++p) {
        Preset preset;
        // The presets sit in banks 0, 1 and 128, on programs 0, 3 and 6.
        preset.MidiBank = p == 2 ? 128 : p;
        preset.MidiProgram = p * 3;
        preset.HasKeyswitches = bytes[0] & 1;
        preset.HasReleaseZones = bytes[0] & 2;
        preset.CrossfadeControllers[1] = 1;
        for (int z = 0; z < 12; ++z) {
            // Zone z reads bytes 1 + 4z through 4 + 4z, so the last zone reads bytes 45..48.
            const std::uint8_t* b = bytes + 1 + z * 4;
            Zone zone;
            // With seven samples, indices 7 and 8 lie past the end.
            zone.SampleIndex = b[0] % 9;  // some out of range
            zone.LowKey = static_cast<short>(b[1] & 127);
            zone.LoopMode = static_cast<short>(b[2] % 6);
            zone.ExclusiveGroup = static_cast<short>(b[3] % 4);
            zone.KeyFadeIn = static_cast<short>(b[1] % 5);
            zone.Sustain = static_cast<float>(b[2] % 2) * 0.5f;
            zone.Attack = static_cast<float>(b[3] % 3) * 0.001f;
            zone.ConditionCount = b[0] % 3;
            zone.RoundRobinLength = static_cast<short>(b[2] % 3);
            for (int c = 0; c < zone.ConditionCount; ++c) {
                const std::uint8_t kinds[] = {1, 131, 132, 133, 134, 135, 160, 200};
                // Each condition steps through the eight kinds from an offset given by b[3].
                zone.Conditions[c].Kind = kinds[(b[3] + c) % 8];
                zone.Conditions[c].Low = b[1];
                // The sum wraps at 256, so High can fall below Low. For example, 200 + 100 gives
                // 44.
                zone.Conditions[c].High = static_cast<std::uint8_t>(b[1] + b[2]);
                zone.Conditions[c].FadeInEnd = static_cast<std::uint8_t>(b[3] & 64);
            }
            preset.Zones.push_back(zone);
        }
        instrument.Presets.push_back(std::move(preset));
    }
    return instrument;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // All 64 header bytes must be present, because the zones read up to byte 48 and the settings
    // read up to byte 62.
    constexpr std::size_t kHeader = 64;
    if (size < kHeader) return 0;
    EngineState engine;
    engine.RandomSeed = data[49];
    // Ranges over -20..745.
    engine.PolyphonyLimiter = static_cast<int>(data[50]) * 3 - 20;
    engine.ReceiveProgramChanges = data[51] & 1;
    engine.HQResampling = data[52] % 4;
    // Ranges over 0..25500.
    engine.VelocitySensitivity = data[53] * 100;
    engine.LastOutputPair = data[54] % 20;
    Instrument& instrument = build_instrument(engine, data);
    for (int p = 0; p < kPartCount; ++p) {
        engine.Parts[static_cast<std::size_t>(p)].Instrument = &instrument;
        // Every part plays the same instrument. Outputs 0..20 come from bytes 55..62, one per part
        // modulo 8.
        engine.Parts[static_cast<std::size_t>(p)].Out = data[55 + p % 8] % 21;
    }
    BlockRenderer renderer(engine);
    renderer.set_block_size(kBlock);
    renderer.resume();

    float buffers[kMaxOutputChannels][kBlock * 2];
    float* outputs[kMaxOutputChannels];
    for (int c = 0; c < kMaxOutputChannels; ++c) outputs[c] = buffers[c];
    vst::VstEventList<16> events;
    // Each event takes five bytes: a little-endian 16-bit delta, a status, and two data bytes.
    // Trailing bytes that make less than a whole event are ignored.
    for (std::size_t at = kHeader; at + 5 <= size; at += 5) {
        // The cast to int16 makes high deltas negative. For example, 0xFF 0xFF gives -1.
        auto delta = static_cast<std::int16_t>(data[at] | data[at + 1] << 8);
        events.add_midi(delta, data[at + 2], data[at + 3], data[at + 4]);
        // Flushes when the list of 16 is full or when no further whole event follows. With size
        // 74, events sit at 64 and 69, and at 69 the sum 79 > 74 forces a flush.
        if (events.full() || at + 10 > size) {
            process_events(engine, events.events(), renderer.blocked());
            events.clear();
            // The low bit of the delta's first byte picks a full block of 64 frames or a short one
            // of 36.
            renderer.process_replacing(outputs, (data[at] & 1) ? kBlock : kBlock / 2 + 4);
        }
    }
    return 0;
}
