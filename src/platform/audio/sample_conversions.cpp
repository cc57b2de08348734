/*
 * Converts float samples into the byte layouts that output devices accept. scaled() turns each
 * value into a limited integer, store_le() writes it low byte first, and the 32-bit container
 * types share int32_sample(). convert_samples() advances by sample_bytes() for each sample and
 * reverses each sample's bytes for big-endian devices. stereo_to_s16() is a separate interleaving
 * path with its own scale.
 */
#include "platform/audio/sample_conversions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk::platform {

namespace {

// Truncated toward zero, then limited, computed in double so that the limits are exact.
std::int64_t scaled(float value, double scale, std::int64_t low, std::int64_t high) noexcept
{
    // NaN has no order, so std::clamp cannot limit it; it becomes silence instead.
    if (std::isnan(value)) return 0;
    // Example with Int16: 0.5 gives 16384; 1.0 gives 32768, which the clamp limits to 32767; -1.0
    // gives -32768.
    const double v =
        std::clamp(static_cast<double>(value) * scale, static_cast<double>(low), static_cast<double>(high));
    return static_cast<std::int64_t>(v);
}

void store_le(unsigned char* out, std::int64_t value, int bytes) noexcept
{
    // The cast to unsigned makes the shifts well defined for negative values and keeps their two's
    // complement bytes.
    for (int b = 0; b < bytes; ++b)
        out[b] = static_cast<unsigned char>((static_cast<std::uint64_t>(value) >> (8 * b)) & 0xFF);
}

// 30 significant bits doubled, then shifted down to the bits the container keeps.
std::int64_t int32_sample(float value, int shift) noexcept
{
    // The value is limited to 31 bits and then doubled, so the result always fits int32_t. The
    // shift keeps the top bits: for Int32In24, 1.0 gives 2147483646 >> 8 = 8388607, and Int32In16
    // gives 32767.
    const std::int64_t full = scaled(value, 1073741824.0, -(1LL << 30), (1LL << 30) - 1) * 2;
    return static_cast<std::int32_t>(full) >> shift;
}

void store_one(DeviceSampleType type, float value, unsigned char* out) noexcept
{
    switch (type) {
    case DeviceSampleType::Int16:
        store_le(out, scaled(value, 32768.0, -32768, 32767), 2);
        break;
    case DeviceSampleType::Int24:
        store_le(out, scaled(value, 8388608.0, -8388608, 8388607), 3);
        break;
    case DeviceSampleType::Int32:
        store_le(out, int32_sample(value, 0), 4);
        break;
    case DeviceSampleType::Int32In16:
        store_le(out, int32_sample(value, 16), 4);
        break;
    case DeviceSampleType::Int32In18:
        store_le(out, int32_sample(value, 14), 4);
        break;
    case DeviceSampleType::Int32In20:
        store_le(out, int32_sample(value, 12), 4);
        break;
    case DeviceSampleType::Int32In24:
        store_le(out, int32_sample(value, 8), 4);
        break;
    case DeviceSampleType::Float32:
        // Float formats are copied bit for bit, with no limiting.
        std::memcpy(out, &value, 4);
        break;
    case DeviceSampleType::Float64: {
        const auto wide = static_cast<double>(value);
        std::memcpy(out, &wide, 8);
        break;
    }
    }
}

}  // namespace

int sample_bytes(DeviceSampleType type) noexcept
{
    switch (type) {
    case DeviceSampleType::Int16:
        return 2;
    case DeviceSampleType::Int24:
        return 3;
    case DeviceSampleType::Float64:
        return 8;
    default:
        // All the 32-bit integer containers and Float32 take 4 bytes.
        return 4;
    }
}

void stereo_to_s16(const float* left, const float* right, std::int16_t* interleaved, int frames) noexcept
{
    auto one = [](float v) {
        if (std::isnan(v)) return std::int16_t{0};
        // 1.0 gives 32767, -1.0 gives -32768, and 0 gives -0.5, which truncates to 0, so the scale
        // reaches both ends of the range.
        const double s = std::clamp(static_cast<double>(v) * 32767.5 - 0.5, -32768.0, 32767.0);
        return static_cast<std::int16_t>(s);
    };
    for (int i = 0; i < frames; ++i) {
        interleaved[2 * i] = one(left[i]);
        interleaved[2 * i + 1] = one(right[i]);
    }
}

void convert_samples(DeviceSampleType type, bool bigEndian, const float* source, void* destination, int frames) noexcept
{
    const int bytes = sample_bytes(type);
    auto* out = static_cast<unsigned char*>(destination);
    for (int i = 0; i < frames; ++i, out += bytes) {
        store_one(type, source[i], out);
        // Each sample is first written little-endian and then flipped in place, so the integer
        // paths need only one byte order.
        if (bigEndian) std::reverse(out, out + bytes);
    }
}

}  // namespace tk::platform
