/*
 * Builds WAV, AIFF and AIFC files byte by byte for tests, including files whose size fields
 * disagree with their bodies. Free functions encode integers, text and 80-bit floats into a byte
 * vector and assemble chunk bodies. AudioFileBytes wraps those bodies in chunk headers in the
 * container's byte order and patches the container size in finish. The finished bytes reach disk
 * through write_file, usually inside an AudioScratchDir that deletes its folder when destroyed.
 */
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// Hand-built WAV and AIFF files for the cases no tool writes: loops, markers,
// damaged sizes. Chunks are added in order; `finish` sets the container size.
namespace tk::test {

using Bytes = std::vector<std::uint8_t>;

// Appends the low n bytes of v, least significant first, so put_le(b, 0x0102, 2) appends 02 01;
// higher bytes are dropped.
inline void put_le(Bytes& b, std::uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Most significant first: put_be(b, 0x0102, 2) appends 01 02.
inline void put_be(Bytes& b, std::uint64_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Appends the characters with no length or terminator, so chunk ids come out as exactly the
// characters passed.
inline void put_text(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

// 80-bit IEEE extended, as AIFF stores its sample rate.
inline void put_extended(Bytes& b, double v)
{
    // Zero has no normalised form, so it is written as ten zero bytes instead of going through
    // frexp.
    if (v == 0) {
        put_be(b, 0, 10);
        return;
    }
    int exponent = 0;
    double mantissa = std::frexp(std::fabs(v), &exponent);  // 0.5 <= m < 1
    // frexp gives v = m * 2^e with m in [0.5, 1); the extended format keeps an explicit leading 1
    // before the point, so the stored exponent is e - 1 plus the bias 16383, with the sign in the
    // top bit. For 44100, e = 16 and the stored exponent is 16398 (0x400E).
    put_be(b, (v < 0 ? 0x8000u : 0u) | static_cast<std::uint64_t>(exponent - 1 + 16383), 2);
    // Scaling m by 2^64 puts its leading bit in bit 63, the explicit integer bit; since m < 1 the
    // product fits in 64 bits.
    put_be(b, static_cast<std::uint64_t>(std::ldexp(mantissa, 64)), 8);
}

// The constructor writes the magic, a zero size placeholder and the form type; each chunk call
// appends one chunk; finish returns a copy with the size filled in. bigEndian_ sets the byte order
// of every size field: little-endian for WAV, big-endian for AIFF and AIFC.
class AudioFileBytes {
public:
    static AudioFileBytes wav() { return AudioFileBytes("RIFF", "WAVE", false); }
    static AudioFileBytes aiff() { return AudioFileBytes("FORM", "AIFF", true); }
    static AudioFileBytes aifc() { return AudioFileBytes("FORM", "AIFC", true); }

    // A chunk with its size field; an odd body gets its pad byte unless `pad` is false.
    AudioFileBytes& chunk(std::string_view id, const Bytes& body, bool pad = true)
    {
        return chunk_claiming(id, body, static_cast<std::uint32_t>(body.size()), pad);
    }
    // A chunk whose size field says `claimed` whatever the body holds.
    AudioFileBytes& chunk_claiming(std::string_view id, const Bytes& body, std::uint32_t claimed, bool pad = true)
    {
        put_text(bytes_, id);
        if (bigEndian_)
            put_be(bytes_, claimed, 4);
        else
            put_le(bytes_, claimed, 4);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
        // The pad follows the real body length, not `claimed`, so an odd body still gets its pad
        // byte whatever size it claims.
        if (pad && (body.size() & 1)) bytes_.push_back(0);
        return *this;
    }
    // Appends bytes with no chunk header.
    AudioFileBytes& raw(const Bytes& more)
    {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // The container size covers everything after its size field, unless set.
    Bytes finish(std::int64_t formSize = -1) const
    {
        // Works on a copy, so the builder is unchanged and finish may be called again.
        Bytes out = bytes_;
        // By default the size is everything after the first 8 bytes; a caller's value such as
        // 0xFFFFFFFF replaces it. Only the low 32 bits are written.
        auto size = static_cast<std::uint64_t>(formSize >= 0 ? formSize : static_cast<std::int64_t>(out.size()) - 8);
        for (int i = 0; i < 4; ++i)
            out[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(size >> (8 * (bigEndian_ ? 3 - i : i)));
        return out;
    }

private:
    AudioFileBytes(std::string_view magic, std::string_view form, bool bigEndian) : bigEndian_(bigEndian)
    {
        put_text(bytes_, magic);
        put_be(bytes_, 0, 4);
        put_text(bytes_, form);
    }
    Bytes bytes_;
    bool bigEndian_;
};

inline Bytes wav_fmt(int tag, int channels, std::uint32_t rate, int bits)
{
    Bytes b;
    // Samples round up to whole bytes: 2 channels of 16 bits give 4, and so a byte rate of 176400
    // at 44100 Hz; 4-bit data gives 1 per channel.
    int blockAlign = channels * ((bits + 7) / 8);
    put_le(b, static_cast<std::uint64_t>(tag), 2);
    put_le(b, static_cast<std::uint64_t>(channels), 2);
    put_le(b, rate, 4);
    put_le(b, rate * static_cast<std::uint32_t>(blockAlign), 4);
    put_le(b, static_cast<std::uint64_t>(blockAlign), 2);
    put_le(b, static_cast<std::uint64_t>(bits), 2);
    return b;
}

// WAVE_FORMAT_EXTENSIBLE with a KSDATAFORMAT_SUBTYPE_* sub-format.
inline Bytes wav_fmt_extensible(int subFormat, int channels, std::uint32_t rate, int bits, int validBits)
{
    Bytes b = wav_fmt(0xFFFE, channels, rate, bits);
    // The length of the extension that follows: 2 + 4 + 4 + 12 = 22 bytes.
    put_le(b, 22, 2);
    put_le(b, static_cast<std::uint64_t>(validBits), 2);
    put_le(b, channels == 2 ? 3 : 4, 4);  // speaker mask
    put_le(b, static_cast<std::uint64_t>(subFormat), 4);
    const std::uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    b.insert(b.end(), tail, tail + 12);
    return b;
}

// A sampler chunk with one loop from `start` to `lastFrame` (inclusive), or none.
inline Bytes wav_smpl(int loops, std::uint32_t start = 0, std::uint32_t lastFrame = 0, int unityNote = 60)
{
    Bytes b;
    // Seven header fields with unityNote fourth, then the loop count, a zero field, and six fields
    // per loop, all carrying the same start and lastFrame; one loop makes 36 + 24 = 60 bytes.
    for (std::uint32_t v : {0u, 0u, 22675u, static_cast<std::uint32_t>(unityNote), 0u, 0u, 0u}) put_le(b, v, 4);
    put_le(b, static_cast<std::uint64_t>(loops), 4);
    put_le(b, 0, 4);
    for (int i = 0; i < loops; ++i)
        for (std::uint32_t v : {0u, 0u, start, lastFrame, 0u, 0u}) put_le(b, v, 4);
    return b;
}

// Frames of 16-bit little-endian samples, `value(frame, channel)` in -1..1.
template <class Fn>
Bytes pcm16_le(int frames, int channels, Fn value)
{
    Bytes b;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            put_le(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value(f, c) * 32767.0))), 2);
    return b;
}

inline Bytes aiff_comm(int channels, std::uint32_t frames, int sampleSize, double rate,
                       std::string_view compression = {})
{
    Bytes b;
    put_be(b, static_cast<std::uint64_t>(channels), 2);
    put_be(b, frames, 4);
    put_be(b, static_cast<std::uint64_t>(sampleSize), 2);
    put_extended(b, rate);
    // A compression type turns the 18-byte body into a 24-byte AIFC one.
    if (!compression.empty()) {
        put_text(b, compression);
        b.push_back(0);  // empty name, with its pad
        b.push_back(0);
    }
    return b;
}

inline Bytes aiff_ssnd(const Bytes& frames, std::uint32_t offset = 0)
{
    Bytes b;
    put_be(b, offset, 4);
    put_be(b, 0, 4);
    // `offset` filler bytes of 0xEE precede the frames, so the reader must honour the offset field
    // to find the samples.
    b.insert(b.end(), offset, 0xEE);
    b.insert(b.end(), frames.begin(), frames.end());
    return b;
}

struct AiffMarker {
    int Id;
    std::uint32_t Position;
    std::string Name;
};

inline Bytes aiff_mark(const std::vector<AiffMarker>& markers)
{
    Bytes b;
    put_be(b, markers.size(), 2);
    for (const auto& m : markers) {
        put_be(b, static_cast<std::uint64_t>(m.Id), 2);
        put_be(b, m.Position, 4);
        b.push_back(static_cast<std::uint8_t>(m.Name.size()));
        put_text(b, m.Name);
        // The length byte plus the text must fill an even count: "Loop" takes 5 bytes and gets a
        // pad, "Hi!" takes 4 and does not.
        if ((m.Name.size() + 1) & 1) b.push_back(0);
    }
    return b;
}

inline Bytes aiff_inst(int baseNote, int playMode, int beginId, int endId)
{
    // Base note, detune, low and high note, low and high velocity, in the order of the AIFF INST
    // chunk.
    Bytes b{static_cast<std::uint8_t>(baseNote), 0, 0, 127, 1, 127};
    put_be(b, 0, 2);  // gain
    // Sustain loop from the play mode and two marker ids, then a release loop of zeros; the body
    // is 20 bytes.
    for (int v : {playMode, beginId, endId, 0, 0, 0}) put_be(b, static_cast<std::uint64_t>(v), 2);
    return b;
}

template <class Fn>
Bytes pcm16_be(int frames, int channels, Fn value)
{
    Bytes b;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            put_be(b, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value(f, c) * 32767.0))), 2);
    return b;
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A folder of its own under the temporary folder, removed with the object.
class AudioScratchDir {
public:
    // The process id keeps concurrent test processes apart; a folder left by an earlier process
    // with the same id is removed first.
    explicit AudioScratchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("tk_" + name + "_" + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~AudioScratchDir() { std::filesystem::remove_all(path_); }
    // Copying is deleted because two objects would remove the same folder.
    AudioScratchDir(const AudioScratchDir&) = delete;
    AudioScratchDir& operator=(const AudioScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace tk::test
