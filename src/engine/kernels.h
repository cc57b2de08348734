#pragma once

#include <cstdint>

namespace tk {

struct Voice;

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

// How the kernels interpolate between frames. The numbers are the stored
// "HQResampling" setting, whose qualities read 0 Normal, 1 High, 2 Medium.
enum class Interpolation : int { Linear = 0, SixPoint = 1, FourPoint = 2 };
inline constexpr Interpolation kInterpolations[] = {Interpolation::Linear, Interpolation::SixPoint,
                                                    Interpolation::FourPoint};
// "linear", "6point" or "4point", for benchmark and test names.
const char* interpolation_name(Interpolation mode);

// The kernel for one interpolation mode, sample format (Bits 8,
// 16, 24, 32, 33, 64) and layout, or nullptr where no member exists.
ResidentKernel resident_kernel(Interpolation mode, int bits, int channels, bool twoStreams);

// What a streamed kernel reads and writes for a block of frames.
struct StreamedIo {
    const int* Offsets = nullptr;      // n + 1 source frames, from the voice's SourcePosition, unwrapped
    const float* Fractions = nullptr;  // n + 1 fractions
    float* Left = nullptr;
    float* Right = nullptr;
};

// A streamed kernel wraps the positions at the loop itself, reads each frame
// from resident data or from the stream segment holding it (waiting for a
// read under way), moves the voice's SourcePosition and SourceFraction on
// and ends the voice past its data. [render worker]
using StreamedKernel = void (*)(Voice& voice, const StreamedIo& io, int n);

// The streamed member for a mode, format (Bits 16, 24, 32, 33, 64) and
// layout, or nullptr where none exists (8-bit samples are never streamed).
StreamedKernel streamed_kernel(Interpolation mode, int bits, int channels, bool twoStreams);

// Scale that brings a format's produced values to -1..+1.
float mix_scale(int bits);

}  // namespace tk
