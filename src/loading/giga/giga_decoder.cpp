// Giga sample decompression: blocks of 16-bit frames coded as 8-bit
// differences, and of 24-bit frames coded through a third-order integrator
// as 16-, 12- or 8-bit differences.
#include "loading/giga/giga_decoder.h"

#include <algorithm>

namespace tk::giga {

namespace {

using Bytes = std::span<const std::uint8_t>;

int get16(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | p[1] << 8); }

int get24(const std::uint8_t* p)
{
    const int x = p[0] | p[1] << 8 | p[2] << 16;
    return x & 0x800000 ? x - 0x1000000 : x;
}

int get12(const std::uint8_t* p, bool high)
{
    // Two 12-bit values share three bytes: the first is byte 0 plus the low nibble of byte 1, the
    // second is the high nibble of byte 1 plus byte 2, and each is sign-extended.
    const int x = high ? (p[1] >> 4 | p[2] << 4) : (p[0] | (p[1] & 0x0F) << 8);
    return x & 0x800 ? x - 0x1000 : x;
}

void put(std::vector<std::uint8_t>& out, std::size_t at, long long value, int bytes)
{
    // Writes the low `bytes` bytes of value in little-endian order; higher bits are dropped.
    for (int b = 0; b < bytes; ++b) out[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(value >> (8 * b));
}

// One channel of a 16-bit block: a start value and a bias, then one signed
// byte per frame; or raw frames.
struct Channel16 {
    bool Coded = false;
    long long Value = 0, Bias = 0, Sum = 0;

    int width() const { return Coded ? 1 : 2; }
    long long next(const std::uint8_t* p)
    {
        if (!Coded) return get16(p);
        const int d = static_cast<std::int8_t>(*p);
        // Each output adds the running sum of differences minus the bias to the previous value;
        // the sum is updated afterwards, so the first coded frame uses a sum of 0.
        Value = Value + Sum - Bias + d;
        Sum += d;
        return Value;
    }
};

std::size_t decode_block16(Bytes data, std::size_t at, const CompressedFormat& f, std::vector<std::uint8_t>& out)
{
    const auto channels = static_cast<std::size_t>(f.Channels);
    if (data.size() - at < channels) return data.size();
    // Mono blocks have one mode byte and stereo blocks two, read as a little-endian word. 1 or 257
    // codes the left channel and 256 or 257 the right, so 256 gives a raw left (2 bytes) and a
    // coded right (1 byte), a 3-byte frame.
    const unsigned mode = channels == 2 ? (data[at] | data[at + 1] << 8) : data[at];
    Channel16 ch[2];
    ch[0].Coded = channels == 2 ? (mode == 1 || mode == 257) : mode == 1;
    ch[1].Coded = channels == 2 && (mode == 256 || mode == 257);
    std::size_t p = at + channels;
    for (std::size_t c = 0; c < channels; ++c) {
        if (!ch[c].Coded) continue;
        if (data.size() - p < 4) return data.size();
        ch[c].Value = get16(&data[p]);
        ch[c].Bias = get16(&data[p + 2]);
        p += 4;
    }
    const auto width = static_cast<std::size_t>(ch[0].width() + (channels == 2 ? ch[1].width() : 0));
    // Frames are limited by the bytes left, so a short block is decoded as far as it goes.
    const std::size_t frames =
        std::min<std::size_t>(static_cast<std::size_t>(f.FramesPerBlock), (data.size() - p) / width);
    const std::size_t first = out.size();
    out.resize(first + frames * channels * 2);
    for (std::size_t i = 0; i < frames; ++i, p += width) {
        put(out, first + i * channels * 2, ch[0].next(&data[p]), 2);
        if (channels == 2)
            put(out, first + i * 4 + 2, ch[1].next(&data[p + static_cast<std::size_t>(ch[0].width())]), 2);
    }
    // Returning data.size() for a short block ends the loop in decode_giga_frames.
    return frames == static_cast<std::size_t>(f.FramesPerBlock) ? p : data.size();
}

constexpr int kBits24[] = {0, 0, 24, 16, 12, 8};  // per mode; 0: not a 24-bit mode

// Bytes of `frames` values in `mode`; 12-bit values come in pairs of 3 bytes.
std::size_t value_bytes(int mode, std::size_t frames)
{
    // For 12-bit values an odd count rounds up to a whole pair: 3 frames take 6 bytes.
    return mode == 4 ? (frames + 1) / 2 * 3 : frames * static_cast<std::size_t>(kBits24[mode]) / 8;
}

struct Channel24 {
    int Mode = 2;
    long long Y = 0, Dy = 0, Ddy = 0, Dddy = 0;

    void start(const std::uint8_t* p)
    {
        Y = get24(p);
        Dy = Y - get24(p + 3);
        Ddy = get24(p + 6);
        Dddy = get24(p + 9);
    }
    long long step(long long x)
    {
        Dddy -= x;
        Ddy -= Dddy;
        Dy = -Dy - Ddy;
        Y += Dy;
        return Y;
    }
    long long value(const std::uint8_t* data, std::size_t i)
    {
        switch (Mode) {
        case 2:
            return get24(data + 3 * i);
        case 3:
            return step(get16(data + 2 * i));
        case 4:
            return step(get12(data + 3 * (i / 2), i % 2 != 0));
        default:
            return step(static_cast<std::int8_t>(data[i]));
        }
    }
};

std::size_t decode_block24(Bytes data, std::size_t at, const CompressedFormat& f, std::vector<std::uint8_t>& out)
{
    const auto channels = static_cast<std::size_t>(f.Channels);
    if (data.size() - at < channels) return data.size();
    Channel24 ch[2];
    std::size_t p = at + channels;
    int bits = 0;
    for (std::size_t c = 0; c < channels; ++c) {
        ch[c].Mode = data[at + c];
        // A mode outside 2..5 ends the stream; mode 2 stores raw 24-bit values, and the others
        // need a 12-byte integrator start per channel.
        if (ch[c].Mode < 2 || ch[c].Mode > 5) return data.size();
        bits += kBits24[ch[c].Mode];
    }
    for (std::size_t c = 0; c < channels; ++c) {
        if (ch[c].Mode == 2) continue;
        if (data.size() - p < 12) return data.size();
        ch[c].start(&data[p]);
        p += 12;
    }
    const std::size_t room = data.size() - p;
    // bits is at least 8 per channel, so the division never divides by zero. The estimate can
    // overshoot for 12-bit values, and the loop below trims it: mono mode 4 with 5 bytes gives 3
    // frames needing 6 bytes, cut to 2 frames needing 3.
    std::size_t frames =
        std::min<std::size_t>(static_cast<std::size_t>(f.FramesPerBlock), room * 8 / static_cast<std::size_t>(bits));
    auto block_bytes = [&](std::size_t n) {
        return value_bytes(ch[0].Mode, n) + (channels == 2 ? value_bytes(ch[1].Mode, n) : 0);
    };
    while (frames > 0 && block_bytes(frames) > room) --frames;
    const std::size_t first = out.size();
    out.resize(first + frames * channels * 3);
    // Within a block, all left-channel values come first and the right channel's follow; the
    // output interleaves them as 24-bit frames shifted left by Shift, limited to 0..8.
    const std::uint8_t* left = data.data() + p;
    const std::uint8_t* right = left + value_bytes(ch[0].Mode, frames);
    const int shift = std::clamp(f.Shift, 0, 8);
    for (std::size_t i = 0; i < frames; ++i) {
        put(out, first + i * channels * 3, ch[0].value(left, i) << shift, 3);
        if (channels == 2) put(out, first + i * 6 + 3, ch[1].value(right, i) << shift, 3);
    }
    if (frames < static_cast<std::size_t>(f.FramesPerBlock)) return data.size();
    return p + block_bytes(frames);
}

}  // namespace

std::vector<std::uint8_t> decode_giga_frames(std::span<const std::uint8_t> data, const CompressedFormat& format)
{
    std::vector<std::uint8_t> out;
    // Formats that are not mono or stereo, not 16 or 24 bits, or have no frames per block give
    // empty output.
    if ((format.Channels != 1 && format.Channels != 2) || format.FramesPerBlock <= 0) return out;
    if (format.Bits != 16 && format.Bits != 24) return out;
    std::size_t at = 0;
    // Each block returns where the next one begins; a truncated or invalid block returns
    // data.size(), which ends the loop.
    while (at < data.size())
        at = format.Bits == 24 ? decode_block24(data, at, format, out) : decode_block16(data, at, format, out);
    return out;
}

}  // namespace tk::giga
