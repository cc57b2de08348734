/*
 * Reads big-endian values through a ByteWindow whose bytes outside its range count as zero. Floats
 * and doubles are formed only after their top byte has passed guarded_top_byte. After that,
 * magnitudes under kGuardedZero become 0, and doubles are held within plus or minus
 * kGuardedDoubleLimit.
 */
#include "loading/halion/halion_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk::halion {

std::uint8_t guarded_top_byte(std::uint8_t top)
{
    // The top byte holds the sign and the seven highest exponent bits. Clamping keeps those bits
    // away from all ones (NaN, infinity) and all zeros (denormals). For example, 0x7F becomes
    // 0x7C, 0xFF becomes 0xFC and 0x00 becomes 0x04.
    if (top < 128) return std::clamp<std::uint8_t>(top, 4, 124);
    return std::clamp<std::uint8_t>(top, 132, 252);
}

std::uint16_t ByteWindow::u16(std::int64_t at) const
{
    return static_cast<std::uint16_t>(u8(at) << 8 | u8(at + 1));
}

std::uint32_t ByteWindow::u32(std::int64_t at) const
{
    // The most significant byte comes first, and each byte beyond the window adds zero.
    return static_cast<std::uint32_t>(u8(at)) << 24 | static_cast<std::uint32_t>(u8(at + 1)) << 16 |
           static_cast<std::uint32_t>(u8(at + 2)) << 8 | u8(at + 3);
}

bool ByteWindow::id_at(std::int64_t at, const char* id) const
{
    for (int i = 0; i < 4; ++i)
        if (u8(at + i) != static_cast<std::uint8_t>(id[i])) return false;
    return true;
}

float ByteWindow::guarded_float(std::int64_t at) const
{
    std::uint32_t bits = u32(at);
    bits = (bits & 0x00FFFFFFu) | static_cast<std::uint32_t>(guarded_top_byte(static_cast<std::uint8_t>(bits >> 24)))
                                      << 24;
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    // A value such as 1e-8, closer to zero than kGuardedZero, reads as exactly 0.
    return std::fabs(static_cast<double>(value)) < kGuardedZero ? 0.0f : value;
}

double ByteWindow::guarded_double(std::int64_t at) const
{
    // Two big-endian words, the first of which holds the sign and exponent.
    std::uint64_t bits = static_cast<std::uint64_t>(u32(at)) << 32 | u32(at + 4);
    bits = (bits & 0x00FFFFFFFFFFFFFFull) |
           static_cast<std::uint64_t>(guarded_top_byte(static_cast<std::uint8_t>(bits >> 56))) << 56;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (std::fabs(value) < kGuardedZero) return 0.0;
    return std::clamp(value, -kGuardedDoubleLimit, kGuardedDoubleLimit);
}

std::string ByteWindow::text(std::int64_t at, std::size_t limit, std::int64_t* length) const
{
    std::int64_t n = 0;
    // Past the window every byte reads as zero, which ends the text.
    while (at + n >= begin_ && at + n < end_ && data_[at + n] != 0) ++n;
    if (length) *length = n;
    // `length` gets the whole run while the returned text is cut to `limit`. A 300-character text
    // with limit 255 reports 300 and keeps 255.
    const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(n, static_cast<std::int64_t>(limit)));
    if (at < begin_ || kept == 0) return {};
    return std::string(reinterpret_cast<const char*>(data_ + at), kept);
}

}  // namespace tk::halion
