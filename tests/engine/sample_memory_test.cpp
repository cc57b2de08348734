#include "engine/sample_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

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
    const std::size_t sizes[] = {
        1, 63, 64, 4096, 100000, kSharedRegionBytes / 4, kSharedRegionBytes / 4 + 1, 3 * kHugePageBytes + 17};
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

// Pages of [from, to) that are in memory.
std::size_t resident_pages(const std::uint8_t* from, const std::uint8_t* to)
{
    const std::size_t pages = static_cast<std::size_t>(to - from) / 4096;
    std::vector<unsigned char> in(pages);
    if (::mincore(const_cast<std::uint8_t*>(from), pages * 4096, in.data()) != 0) return ~std::size_t{0};
    std::size_t count = 0;
    for (unsigned char c : in) count += c & 1;
    return count;
}

// A region's last huge page is made of small pages: a block there is in memory
// as soon as it is handed out, and the room after the last block takes none.
TEST(SampleMemory, RoomAtARegionsEndTakesNoMemory)
{
#ifdef TK_ADDRESS_CHECKED
    GTEST_SKIP() << "blocks come from the checked heap";
#endif
    constexpr std::size_t block = 1 << 20;
    std::vector<SampleMemory> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(allocate_sample_memory(block));
        ASSERT_TRUE(held.back());
        const auto at = reinterpret_cast<std::uintptr_t>(held.back().get());
        const std::size_t offset = at % kSharedRegionBytes;
        if (offset < kSharedRegionBytes - kHugePageBytes || offset + block > kSharedRegionBytes - 4096) continue;
        const std::uintptr_t region = at - offset;
        auto page = [](std::uintptr_t a) { return reinterpret_cast<const std::uint8_t*>(a / 4096 * 4096); };
        const std::uint8_t* blockPages = page(at);
        const std::uint8_t* roomPages = page(at + block + 4095);
        EXPECT_EQ(resident_pages(blockPages, roomPages), static_cast<std::size_t>(roomPages - blockPages) / 4096);
        EXPECT_EQ(resident_pages(roomPages, page(region + kSharedRegionBytes)), 0u);
        return;
    }
    FAIL() << "no block landed in a region's last huge page";
}

}  // namespace
}  // namespace tk
