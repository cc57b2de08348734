#pragma once

#include <cstdint>

namespace tk {

// What one playback kernel reads and writes for a block of frames.
struct KernelIo {
    const std::uint8_t* Data = nullptr;   // frame 0 of block 1 (guard bytes before it)
    const std::uint8_t* Data2 = nullptr;  // frame 0 of block 2, two-stream samples only
    const int* Positions = nullptr;       // absolute source frame per output frame
    const float* Fractions = nullptr;     // 0 <= f < 1 per output frame
    int EndFrame = 0;                     // frames at or past this play as 0.0
    float* Left = nullptr;
    float* Right = nullptr;
};

using ResidentKernel = void (*)(const KernelIo& io, int n);

// The kernel for one interpolation mode (0, 1, 2), sample format (Bits 8,
// 16, 24, 32, 33, 64) and layout, or nullptr where no member exists.
ResidentKernel resident_kernel(int mode, int bits, int channels, bool twoStreams);

// Scale that brings a format's produced values to -1..+1.
float mix_scale(int bits);

}  // namespace tk
