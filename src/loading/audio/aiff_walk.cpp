/*
 * Reads the chunks of an AIFF or AIFC file into ChunkFacts: the common chunk's channel count,
 * frame count, sample size, rate and compression, where the sound data lies, the instrument
 * chunk's base note and loop markers, and the marker list. walk_aiff hands each chunk header to a
 * callback that reads only these four chunk kinds and always returns ChunkStep::Over. Each reader
 * checks the body length before it sets a Have flag or reads the fields that depend on it.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "loading/audio/aiff_walk.h"

namespace tk::audio_chunks {

namespace {

// 80-bit IEEE extended, big-endian: sign and 15-bit exponent, then a 64-bit
// mantissa with an explicit integer bit.
double extended_to_double(const ChunkBody& body, std::size_t at)
{
    // Fewer than 10 bytes yields a rate of 0.
    if (!body.has(at, 10)) return 0;
    const std::uint8_t* e = body.Bytes.data() + at;
    int exponent = (e[0] & 0x7F) << 8 | e[1];
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i) mantissa = mantissa << 8 | e[i];
    if (exponent == 0x7FFF) return std::numeric_limits<double>::quiet_NaN();
    // The integer bit is bit 63, so 63 is removed besides the bias 16383; for 44100 the exponent
    // is 16398 and the mantissa 44100 shifted left by 48, giving 44100 x 2^48 x 2^-48 = 44100.
    double value = std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
    return (e[0] & 0x80) ? -value : value;
}

void read_common(const ChunkBody& body, bool aifc, ChunkFacts& facts)
{
    // HaveCommon needs all 18 bytes of the fixed fields.
    facts.HaveCommon = body.has(0, 18);
    facts.CommonBytes = body.Count;
    facts.CommonChannels = body.u16(0);
    facts.FrameCount = body.u32(2);
    facts.SampleSize = body.u16(6);
    facts.CommonRate = extended_to_double(body, 8);
    // Plain AIFF has no compression field; an AIFC without one is uncompressed too.
    const char none[4] = {'N', 'O', 'N', 'E'};
    std::copy(none, none + 4, facts.Compression);
    // An AIFC body with four bytes at offset 18 replaces the default NONE.
    if (aifc && body.has(18, 4)) std::copy(body.Bytes.data() + 18, body.Bytes.data() + 22, facts.Compression);
}

void read_markers(const ChunkBody& body, ChunkFacts& facts)
{
    int count = body.u16(0);
    // A zero count keeps any markers already gathered.
    if (count == 0) return;
    facts.Markers.clear();
    std::size_t at = 2;
    // Each marker needs 7 bytes: a 2-byte id, a 4-byte position and the name's count byte.
    for (int i = 0; i < std::min(count, kMaxMarkers) && body.has(at, 7); ++i) {
        facts.Markers.push_back({body.u16(at), body.u32(at + 2)});
        // The name's count byte and text together take an even number of bytes.
        std::size_t name = 1 + std::size_t{body.u8(at + 6)};
        // For a 2-letter name, name is 3, so one pad byte is added and at advances by 10.
        at += 6 + name + (name & 1);
    }
}

}  // namespace

void walk_aiff(const platform::ByteSource& source, bool aifc, ChunkFacts& facts)
{
    walk_chunks(source, true, facts, [&](const ChunkHeader& header) {
        if (header.is("COMM")) {
            read_common(read_body(source, header, true), aifc, facts);
        } else if (header.is("SSND")) {
            ChunkBody body = read_body(source, header, true);
            if (body.has(0, 8)) {
                std::uint32_t offset = body.u32(0);
                facts.HaveSound = true;
                facts.SoundHeaderAt = header.Offset;
                // The data starts after the 8 bytes of offset and block-size fields plus the
                // offset.
                facts.SoundDataOffset = header.body() + 8 + offset;
                // Computed in 64 bits so an offset beyond the chunk clamps to 0 bytes instead of
                // wrapping.
                facts.SoundDataBytes = std::max<std::int64_t>(0, std::int64_t{header.Size} - 8 - offset);
            }
        } else if (header.is("INST")) {
            ChunkBody body = read_body(source, header, true);
            if (body.has(0, 16)) {
                facts.HaveInstrument = true;
                facts.BaseNote = body.u8(0);
                // The loop fields read here sit at offsets 8 to 13; INST needs at least 16 bytes.
                facts.PlayMode = body.u16(8);
                facts.BeginMarker = body.u16(10);
                facts.EndMarker = body.u16(12);
            }
        } else if (header.is("MARK")) {
            read_markers(read_body(source, header, true), facts);
        }
        return ChunkStep::Over;
    });
}

}  // namespace tk::audio_chunks
