#pragma once

#include <cstdint>
#include <vector>

// The compressor side of the Giga sample format, for tests: frames in,
// compressed blocks out. Each block takes the narrowest mode its values fit.
namespace tk::test::gigw {

inline void append16(std::vector<std::uint8_t>& b, long long v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// One channel of a 16-bit block coded as bytes: start value, bias 0, then
// second differences. Empty when they do not fit a signed byte.
inline std::vector<std::uint8_t> coded16(const std::vector<int>& v, std::size_t from, std::size_t n, int start)
{
    std::vector<std::uint8_t> d;
    long long previous = start, slope = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        const long long step = v[i] - previous;
        const long long x = step - slope;
        if (x < -128 || x > 127) return {};
        d.push_back(static_cast<std::uint8_t>(x));
        slope = step;
        previous = v[i];
    }
    return d;
}

// `values` interleaved when stereo; blocks of `framesPerBlock`.
inline std::vector<std::uint8_t> encode16(const std::vector<int>& values, int channels,
                                          std::size_t framesPerBlock = 2048)
{
    const auto ch = static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out;
    const std::size_t frames = values.size() / ch;
    for (std::size_t first = 0; first < frames; first += framesPerBlock) {
        const std::size_t n = std::min(framesPerBlock, frames - first);
        std::vector<int> lane[2];
        std::vector<std::uint8_t> coded[2];
        for (std::size_t c = 0; c < ch; ++c) {
            for (std::size_t i = 0; i < frames; ++i) lane[c].push_back(values[i * ch + c]);
            coded[c] = coded16(lane[c], first, n, lane[c][first]);
        }
        int mode = 0;
        for (std::size_t c = 0; c < ch; ++c)
            if (!coded[c].empty()) mode |= 1 << (8 * c);
        out.push_back(static_cast<std::uint8_t>(mode));
        if (ch == 2) out.push_back(static_cast<std::uint8_t>(mode >> 8));
        for (std::size_t c = 0; c < ch; ++c)
            if (!coded[c].empty()) {
                append16(out, lane[c][first]);
                append16(out, 0);
            }
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < ch; ++c) {
                if (!coded[c].empty())
                    out.push_back(coded[c][i]);
                else
                    append16(out, lane[c][first + i]);
            }
    }
    return out;
}

// 24-bit mono blocks of 256 frames. The integrator's inputs are derived from
// the wanted values; `mode` 3, 4 or 5 stores them in 16, 12 or 8 bits (the
// caller picks values that fit), 2 stores the values raw.
inline std::vector<std::uint8_t> encode24(const std::vector<int>& values, int mode)
{
    std::vector<std::uint8_t> out;
    for (std::size_t first = 0; first < values.size(); first += 256) {
        const std::size_t n = std::min<std::size_t>(256, values.size() - first);
        out.push_back(static_cast<std::uint8_t>(mode));
        if (mode != 2) out.insert(out.end(), 12, 0);  // y, y - dy, ddy, dddy all 0
        long long y = 0, dy = 0, ddy = 0, dddy = 0;
        std::vector<long long> x;
        for (std::size_t i = first; i < first + n; ++i) {
            const long long dy2 = values[i] - y, ddy2 = -dy - dy2, dddy2 = ddy - ddy2;
            x.push_back(dddy - dddy2);
            y = values[i], dy = dy2, ddy = ddy2, dddy = dddy2;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const long long v = mode == 2 ? values[first + i] : x[i];
            if (mode == 2)
                out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                       static_cast<std::uint8_t>(v >> 16)});
            else if (mode == 3)
                append16(out, v);
            else if (mode == 5)
                out.push_back(static_cast<std::uint8_t>(v));
            else if (i % 2 == 0) {
                const long long next = i + 1 < n ? x[i + 1] : 0;
                out.insert(out.end(), {static_cast<std::uint8_t>(v),
                                       static_cast<std::uint8_t>((v >> 8 & 0x0F) | (next & 0x0F) << 4),
                                       static_cast<std::uint8_t>(next >> 4)});
            }
        }
    }
    return out;
}

}  // namespace tk::test::gigw
