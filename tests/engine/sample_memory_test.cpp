#include "engine/sample_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace tk {
namespace {

struct Held {
    SampleMemory memory;
    std::size_t bytes;
    std::uint8_t mark;
};

bool intact(const Held& h)
{
    for (std::size_t i = 0; i < h.bytes; ++i)
        if (h.memory[i] != static_cast<std::uint8_t>(h.mark + i)) return false;
    return true;
}

// Blocks cut from shared regions and blocks with mappings of their own, filled,
// half of them released and the room taken again: every block keeps its own
// bytes, aligned, whatever its neighbours do.
TEST(SampleMemory, BlocksKeepTheirBytesWhileOthersComeAndGo)
{
    std::mt19937 rng(5);
    const std::size_t sizes[] = {1, 63, 64, 4096, 100000, kSharedRegionBytes / 4, kSharedRegionBytes / 4 + 1,
                                 3 * kHugePageBytes + 17};
    std::vector<Held> held;
    auto take = [&](std::size_t bytes) {
        Held h{allocate_sample_memory(bytes), bytes, static_cast<std::uint8_t>(rng())};
        ASSERT_TRUE(h.memory) << bytes;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(h.memory.get()) % 64, 0u) << bytes;
        for (std::size_t i = 0; i < bytes; ++i) h.memory[i] = static_cast<std::uint8_t>(h.mark + i);
        held.push_back(std::move(h));
    };
    for (int round = 0; round < 3; ++round)
        for (std::size_t bytes : sizes) take(bytes);
    for (int i = 0; i < 400; ++i) take(1000 + rng() % 200000);  // several shared regions' worth
    for (std::size_t i = 0; i < held.size(); i += 2) held[i].memory.reset();
    for (int i = 0; i < 200; ++i) take(1000 + rng() % 200000);
    for (std::size_t bytes : sizes) take(bytes);
    for (const Held& h : held) {
        if (h.memory) {
            EXPECT_TRUE(intact(h)) << h.bytes << " bytes";
        }
    }
}

}  // namespace
}  // namespace tk
