/*
 * Builds loop crossfades from two runs of frames read straight from each sample's file: the frames
 * before the loop start and the frames before the loop end. crossfade_loop_frames blends the end
 * run toward the start run in the sample's own format. prepare_sample copies the result over the
 * resident data and, for a streamed sample, also keeps it as a crossfade block spanning
 * CrossfadeFrom to CrossfadeTo. set_loop_crossfade stores a new length, prepares again and flags
 * the part's sounding voices to patch anew.
 */
#include "engine/streaming/loop_crossfade.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/engine_state.h"
#include "engine/sample_encoding.h"
#include "engine/streaming/stream_file.h"
#include "engine/streaming/stream_state.h"
#include "engine/voice.h"
#include "platform/files/byte_source.h"

namespace tk {

namespace {

// Little-endian 24-bit value, sign-extended by shifting it to the top of 32 bits and
// arithmetic-shifting back: bytes FF FF FF give 0xFFFFFF00, then -1.
std::int32_t load24(const std::uint8_t* p)
{
    const std::uint32_t u = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    return static_cast<std::int32_t>(u << 8) >> 8;
}

// Writes the low 24 bits of v, low byte first; any higher bits are dropped.
void store24(std::uint8_t* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u);
    p[1] = static_cast<std::uint8_t>(u >> 8);
    p[2] = static_cast<std::uint8_t>(u >> 16);
}

// memcpy reads a T at any alignment, in host byte order.
template <class T>
T load(const std::uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class T>
void store(std::uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// (k a + (c - k) b) / c in integers, truncating toward zero.
int blend_int(int a, int b, int k, int c) { return (k * a + (c - k) * b) / c; }

// The same times 1/c in extended precision, truncated toward zero.
long double blend_wide(long double a, long double b, int k, int c)
{
    // With a = 100, b = 0, k = 1 and c = 4 the result is 25.
    return (static_cast<long double>(k) * a + static_cast<long double>(c - k) * b) * (1.0L / c);
}

long long truncate_to(long double v, long long low, long long high)
{
    // The cast truncates toward zero; the clamp keeps the value inside the target format's range.
    return std::clamp(static_cast<long long>(v), low, high);
}

// Gives a writable pointer to the byte data points at only when that byte lies inside the block's
// own memory; otherwise nullptr, and the caller writes nothing.
std::uint8_t* writable(SampleBlock& block, const std::uint8_t* data)
{
    if (!block.Bytes || !data || data < block.Bytes.get() || data >= block.Bytes.get() + block.Size) return nullptr;
    return block.Bytes.get() + (data - block.Bytes.get());
}

// Reads `frames` frames from `first` on into a zeroed buffer with spare room.
std::vector<std::uint8_t> read_frames(const platform::ByteSource& file, std::int64_t offset, int first, int frames,
                                      int frameBytes, const SampleInfo& s)
{
    // The vector starts zeroed, so the spare bytes past the frames are zero; only frames x
    // frameBytes bytes are read.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * static_cast<std::size_t>(frameBytes) +
                                    kCrossfadeSpareBytes);
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(frameBytes);
    file.read_at(offset + static_cast<std::int64_t>(first) * frameBytes, bytes.data(), count);
    // Big-endian samples get the same conversion as streamed reads before they are blended.
    if (s.BigEndian) convert_stream_bytes(bytes.data(), count, s.Bits);
    return bytes;
}

void prepare_sample(SampleInfo& s, const std::string& instrumentPath, int xfade)
{
    if (!s.HasLoop || !s.Data) return;
    const int loopEnd = std::min(s.LoopEnd, s.FrameCount);
    const int loopStart = s.LoopStart;
    // A loop end past the sample is held at the last frame; an empty or inverted loop, or one
    // starting before frame 0, is skipped.
    if (loopStart < 0 || loopStart >= loopEnd) return;
    // The run holds at most loopStart frames, since only those precede the loop start; a loop at
    // frame 0 gets no fade.
    const int f = std::min(kLoopCrossfadeFrames, loopStart);
    if (f <= 0) return;
    // Longer fades than the frames read are held at them.
    const int c = std::clamp(xfade, 0, f);
    auto file = platform::FileSource::open(s.Path.empty() ? instrumentPath : s.Path);
    if (!file) return;

    // Each of two streams is handled on its own, with its own offset and resident data, so its
    // frame is one channel wide.
    const int channels = s.TwoStreams ? 1 : s.Channels;
    const int frameBytes = s.bytes_per_sample() * channels;
    const bool streamed = s.ResidentFrames != s.FrameCount;
    const std::size_t fadeBytes = static_cast<std::size_t>(f) * static_cast<std::size_t>(frameBytes);
    for (int b = 0; b < (s.TwoStreams ? 2 : 1); ++b) {
        const std::int64_t offset = b ? s.FileOffset2 : s.FileOffset;
        std::vector<std::uint8_t> a = read_frames(*file, offset, loopStart - f, f, frameBytes, s);
        std::vector<std::uint8_t> e = read_frames(*file, offset, loopEnd - f, f, frameBytes, s);
        // e is read from the file again on every call, so c = 0 leaves it as the file holds it and
        // undoes an earlier fade.
        crossfade_loop_frames(e.data(), a.data(), f, c, s.Bits, channels);

        std::uint8_t* resident = writable(b ? s.Block2 : s.Block, b ? s.Data2 : s.Data);
        // Resident data gets the frames it holds (for a streamed sample, up to
        // its read-ahead), so every voice reads the same bytes.
        if (resident) {
            // Byte offsets from the start of the frames: with f = 64, loopEnd = 1000 and 4-byte
            // frames, from = 3744 and to = 4000 for a resident sample, exactly fadeBytes.
            const std::int64_t from = static_cast<std::int64_t>(loopEnd - f) * frameBytes;
            const std::int64_t held = static_cast<std::int64_t>(s.ResidentFrames) * frameBytes + kStreamReadAhead;
            // A streamed sample's copy stops where its resident frames plus read-ahead end; if
            // they end before the fade, nothing is copied.
            const std::int64_t to = streamed
                                        ? std::min<std::int64_t>(static_cast<std::int64_t>(loopEnd) * frameBytes, held)
                                        : static_cast<std::int64_t>(loopEnd) * frameBytes;
            if (to > from) std::memcpy(resident + from, e.data(), static_cast<std::size_t>(to - from));
        }
        if (!streamed) continue;
        std::unique_ptr<std::uint8_t[]>& owner = b ? s.CrossfadeBytes2 : s.CrossfadeBytes;
        // The same size is rewritten in place: voices may be reading it.
        const bool sameSize = owner && s.HasCrossfadeBlock && s.CrossfadeTo - s.CrossfadeFrom == f;
        // A new length gets a new buffer with spare bytes, and the assignment frees the earlier
        // one.
        if (!sameSize) owner = std::make_unique<std::uint8_t[]>(fadeBytes + kCrossfadeSpareBytes);
        std::memcpy(owner.get(), e.data(), fadeBytes);
        (b ? s.CrossfadeBlock2 : s.CrossfadeBlock) = owner.get();
    }
    // These are set after both streams, so the next preparation's sameSize test compares the
    // earlier length with its new f.
    if (streamed) {
        s.CrossfadeFrom = loopEnd - f;
        s.CrossfadeTo = loopEnd;
        s.HasCrossfadeBlock = 1;
    }
}

}  // namespace

void crossfade_loop_frames(std::uint8_t* end, const std::uint8_t* start, int frames, int c, int bits, int channels)
{
    // Nothing happens when c is zero, negative or longer than the run.
    if (c <= 0 || c > frames) return;
    const int bytes = bytes_per_sample(sample_encoding(bits));
    // Frame frames - c + k takes k/c of start and (c - k)/c of end: the first faded frame keeps
    // end's value, and with c = 4 the last is three quarters start.
    for (int k = 0; k < c; ++k) {
        const std::size_t frame = static_cast<std::size_t>(frames - c + k);
        for (int ch = 0; ch < channels; ++ch) {
            // Frames are interleaved: channel ch of a frame is sample frame x channels + ch.
            const std::size_t at = (frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)) *
                                   static_cast<std::size_t>(bytes);
            std::uint8_t* b = end + at;
            const std::uint8_t* a = start + at;
            switch (sample_encoding(bits)) {
            case SampleEncoding::Unsigned8:
                *b = static_cast<std::uint8_t>(blend_int(*a - 128, *b - 128, k, c) + 128);
                break;
            case SampleEncoding::Int16:
                store(b, static_cast<std::int16_t>(blend_int(load<std::int16_t>(a), load<std::int16_t>(b), k, c)));
                break;
            case SampleEncoding::Int24:
                // Wider formats blend in long double, where k x a cannot overflow int.
                store24(b, static_cast<std::int32_t>(
                               truncate_to(blend_wide(load24(a), load24(b), k, c), -8388608, 8388607)));
                break;
            case SampleEncoding::Int32:
                store(b, static_cast<std::int32_t>(truncate_to(
                             blend_wide(load<std::int32_t>(a), load<std::int32_t>(b), k, c), INT32_MIN, INT32_MAX)));
                break;
            case SampleEncoding::Float32:
                store(b, static_cast<float>(blend_wide(static_cast<long double>(load<float>(a)),
                                                       static_cast<long double>(load<float>(b)), k, c)));
                break;
            case SampleEncoding::Float64:
                store(b, static_cast<double>(blend_wide(static_cast<long double>(load<double>(a)),
                                                        static_cast<long double>(load<double>(b)), k, c)));
                break;
            default:
                break;
            }
        }
    }
}

void prepare_loop_crossfades(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    if (!p.Instrument) return;
    for (SampleInfo& s : p.Instrument->Samples) prepare_sample(s, p.Instrument->FilePath, p.XFade);
}

void set_loop_crossfade(EngineState& engine, int part, int frames)
{
    if (!valid_part(part)) return;
    PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    // An unchanged length returns before any file is read.
    if (frames == p.XFade) return;
    p.XFade = frames;
    prepare_loop_crossfades(engine, part);
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        // Only sounding voices of this part whose sample has a crossfade block are flagged.
        if (!v.sounding() || v.Part != part || !v.Sample || !v.Sample->HasCrossfadeBlock) continue;
        StreamState& st = v.Stream;
        st.UseCrossfadeBlock = 1;
        st.CrossfadeIntoResident = 1;
        // Each patch entry of every segment gains kPatchCrossfade on top of the flags it holds.
        for (StreamSegment& seg : st.Segment)
            for (int& patch : seg.Patch) patch |= kPatchCrossfade;
    }
}

}  // namespace tk
