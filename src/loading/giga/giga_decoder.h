#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The compressed sample format of Giga libraries.
namespace tk::giga {

struct CompressedFormat {
    int Bits = 16;  // 16 or 24
    int Channels = 1;
    int FramesPerBlock = 2048;
    int Shift = 0;  // 24-bit only: decoded values are shifted left by this
};

// Decodes the blocks of `data` into little-endian frames, interleaved when
// stereo, 2 or 3 bytes per value. Stops at the end of the data, keeping the
// whole frames of a last block that is cut short, or at a block whose mode
// it does not know.
std::vector<std::uint8_t> decode_giga_frames(std::span<const std::uint8_t> data, const CompressedFormat& format);

}  // namespace tk::giga
