#pragma once

#include <cstdint>

// Float samples into the integer and float layouts that sound devices take. Every
// conversion truncates toward zero and limits to the type's range.
namespace tk::platform {

enum class DeviceSampleType {
    Int16,
    Int24,
    Int32,
    Int32In16,  // 32-bit containers holding 16, 18, 20 or 24 significant bits
    Int32In18,
    Int32In20,
    Int32In24,
    Float32,
    Float64,
};

// Interleaved 16-bit stereo from two planar channels: value x 32767.5 - 0.5.
void stereo_to_s16(const float* left, const float* right, std::int16_t* interleaved, int frames) noexcept;

// `frames` samples of `source` into `destination` as `type` (little-endian), the bytes
// of every sample reversed when `bigEndian`.
void convert_samples(DeviceSampleType type, bool bigEndian, const float* source, void* destination,
                     int frames) noexcept;

// Bytes one sample of `type` takes.
int sample_bytes(DeviceSampleType type) noexcept;

}  // namespace tk::platform
