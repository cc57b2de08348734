#include "engine/sample_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace tk {
namespace {

constexpr std::size_t kAlignment = 64;
constexpr std::size_t kLargestShared = kSharedRegionBytes / 4;

constexpr std::size_t kPageBytes = 4096;

std::size_t page_multiple(std::size_t bytes) { return (bytes + kPageBytes - 1) / kPageBytes * kPageBytes; }

// A mapping's last huge page, rarely filled, stays in small pages: the part of
// it no block reaches then takes no memory.
std::size_t huge_page_part(std::size_t mappingBytes) { return (mappingBytes - 1) / kHugePageBytes * kHugePageBytes; }

// A mapping of `bytes` (page multiple) starting on an `alignment` boundary, or nullptr.
std::uint8_t* map_aligned(std::size_t bytes, std::size_t alignment)
{
    const std::size_t reserve = bytes + alignment;
    void* raw = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + alignment - 1) / alignment * alignment;
    if (aligned > start) ::munmap(raw, aligned - start);
    const std::uintptr_t end = aligned + bytes;
    if (start + reserve > end) ::munmap(reinterpret_cast<void*>(end), start + reserve - end);
    // Advice only: without huge pages the memory works the same.
    if (huge_page_part(bytes) > 0) ::madvise(reinterpret_cast<void*>(aligned), huge_page_part(bytes), MADV_HUGEPAGE);
    return reinterpret_cast<std::uint8_t*>(aligned);
}

// The small pages that bytes offset .. offset + size - 1 of a mapping touch,
// made present in one call: page by page, the faults would make a large load
// a third slower.
void populate_small_pages(std::uint8_t* mapping, std::size_t mappingBytes, std::size_t offset, std::size_t size)
{
    const std::size_t from = std::max(offset, huge_page_part(mappingBytes)) / kPageBytes * kPageBytes;
    const std::size_t to = page_multiple(offset + size);
    // Advice only: where the kernel lacks it, the pages come with the first writes.
    if (to > from) ::madvise(mapping + from, to - from, MADV_POPULATE_WRITE);
}

// Shared regions start on a multiple of their size, so a block finds its
// region by rounding its address down; the first cache line holds the header,
// so no block starts there.
struct Region {
    std::size_t Live = 0;  // blocks not yet released
    std::size_t Used = 0;  // bytes handed out, header included
};

// Never destroyed: blocks may be released during the process's exit.
std::mutex& regions_lock()
{
    static auto* lock = new std::mutex;
    return *lock;
}
// Regions with room left, first fit: the tail a block did not fit in still
// takes smaller ones, so that partly used huge pages stay few.
constexpr int kOpenRegions = 2;
constexpr std::size_t kRoomWorthKeeping = 64 * 1024;
Region* openRegions[kOpenRegions] = {};

// Under AddressSanitizer every block comes from the checked heap, so that a
// read past a block's guard is caught instead of landing in the next block.
#ifdef TK_ADDRESS_CHECKED
constexpr bool kCheckedHeap = true;
#else
constexpr bool kCheckedHeap = false;
#endif
constexpr std::size_t kFromHeap = ~std::size_t{0};

}  // namespace

SampleMemory allocate_sample_memory(std::size_t bytes)
{
    const std::size_t size = (bytes + kAlignment - 1) / kAlignment * kAlignment;
    if (kCheckedHeap)
        return SampleMemory(new (std::align_val_t{kAlignment}) std::uint8_t[bytes], SampleMemoryRelease{kFromHeap});
    if (size > kLargestShared) {
        const std::size_t total = page_multiple(size);
        std::uint8_t* mapping = map_aligned(total, kHugePageBytes);
        if (mapping) populate_small_pages(mapping, total, 0, size);
        return SampleMemory(mapping, SampleMemoryRelease{mapping ? total : 0});
    }
    std::lock_guard<std::mutex> hold(regions_lock());
    Region* region = nullptr;
    for (Region* candidate : openRegions)
        if (candidate && candidate->Used + size <= kSharedRegionBytes) {
            region = candidate;
            break;
        }
    if (!region) {
        void* mapping = map_aligned(kSharedRegionBytes, kSharedRegionBytes);
        if (!mapping) return SampleMemory();
        region = new (mapping) Region{0, kAlignment};
        // In the place of the open region with the least room (or an empty place).
        int place = 0;
        for (int i = 1; i < kOpenRegions; ++i)
            if (!openRegions[i] || (openRegions[place] && openRegions[i]->Used > openRegions[place]->Used)) place = i;
        openRegions[place] = region;
    }
    auto* base = reinterpret_cast<std::uint8_t*>(region);
    std::uint8_t* block = base + region->Used;
    populate_small_pages(base, kSharedRegionBytes, region->Used, size);
    region->Used += size;
    ++region->Live;
    if (kSharedRegionBytes - region->Used < kRoomWorthKeeping)
        for (Region*& slot : openRegions)
            if (slot == region) slot = nullptr;
    return SampleMemory(block, SampleMemoryRelease{0});
}

void SampleMemoryRelease::operator()(std::uint8_t* bytes) const noexcept
{
    if (!bytes) return;
    if (MappingBytes == kFromHeap) {
        ::operator delete[](bytes, std::align_val_t{kAlignment});
        return;
    }
    if (MappingBytes > 0) {
        ::munmap(bytes, MappingBytes);
        return;
    }
    std::lock_guard<std::mutex> hold(regions_lock());
    auto* region =
        reinterpret_cast<Region*>(reinterpret_cast<std::uintptr_t>(bytes) / kSharedRegionBytes * kSharedRegionBytes);
    if (--region->Live > 0) return;
    for (Region*& slot : openRegions)
        if (slot == region) slot = nullptr;
    ::munmap(region, kSharedRegionBytes);
}

}  // namespace tk
