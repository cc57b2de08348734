#pragma once

#include <cstdint>

// What the libgig-made test library holds: written by giga_library_writer,
// expected by the Giga importer's tests.
namespace tk::test::giga_library {

struct SampleFacts {
    const char* Name;
    int Channels;
    int Bits;
    int Rate;
    int Frames;
    int UnityNote;
    int LoopStart;
    int LoopLength;  // 0: no loop
};

enum SampleIndex { kMono16, kStereo16, kMono24 };
constexpr SampleFacts kSamples[] = {
    {"Mono 16", 1, 16, 44100, 1200, 60, 200, 800},
    {"Stereo 16", 2, 16, 48000, 1000, 64, 0, 0},
    {"Mono 24", 1, 24, 22050, 700, 48, 100, 500},
};

struct KeyRange {
    int Low, High;
};

constexpr const char* kGrandName = "Grand";
constexpr int kGrandBank = 0;
constexpr int kGrandProgram = 0;
constexpr KeyRange kLowRegion{21, 59};    // velocity dimension, 2 bits
constexpr KeyRange kHighRegion{60, 108};  // stereo sample, sample-channel dimension
constexpr double kLowAttackSeconds = 0.5;

constexpr const char* kStringsName = "Strings KS";
constexpr int kStringsBank = 1;
constexpr int kStringsProgram = 4;
constexpr int kKeyswitchLow = 24;  // zone 0 plays Mono 24, zone 1 Mono 16

// Sample `sample`'s value at `frame` in `channel`, left-aligned in 32 bits.
inline std::int32_t giga_library_frame(int sample, int frame, int channel)
{
    const std::int32_t v = ((frame * 37 + channel * 5000 + sample * 700) % 20000 - 10000) * 3;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v) << 16) + (frame * 257 & 0xFF00);
}

}  // namespace tk::test::giga_library
