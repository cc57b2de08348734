#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Memory for resident sample frames, in huge pages where the system has them.
// A General MIDI font is some 150 MB of small samples; filled through 4 KB
// pages it costs one fault per page, each dear on virtual machines (most of a
// load's time). Blocks up to a quarter of a shared region are cut from shared
// regions, larger ones get a mapping of their own; both start on a huge-page
// boundary. [user-interface thread, any loader thread]; never the audio path.
namespace tk {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;
constexpr std::size_t kSharedRegionBytes = std::size_t{8} << 20;

struct SampleMemoryRelease {
    std::size_t MappingBytes = 0;  // a mapping of its own, or 0: cut from a shared region
    void operator()(std::uint8_t* bytes) const noexcept;
};
using SampleMemory = std::unique_ptr<std::uint8_t[], SampleMemoryRelease>;

// 64-byte aligned; empty when the system has no memory left.
SampleMemory allocate_sample_memory(std::size_t bytes);

}  // namespace tk
