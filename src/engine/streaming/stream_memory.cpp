#include "engine/streaming/stream_memory.h"

#include <sys/mman.h>

namespace tk {

StreamMemory& stream_memory()
{
    static StreamMemory memory;
    return memory;
}

StreamMemory::StreamMemory()
{
    std::size_t total = 0;
    for (int k = 0; k < kPoolClasses; ++k)
        total += (kPoolSmallestSlot << k) * static_cast<std::size_t>(kPoolSlotCounts[k]);
    void* range = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (range == MAP_FAILED) return;  // no pool: streamed samples play their resident part only
    auto* at = static_cast<std::uint8_t*>(range);
    for (int k = 0; k < kPoolClasses; ++k) {
        SlotClass& c = classes_[k];
        c.SlotBytes = kPoolSmallestSlot << k;
        c.Count = kPoolSlotCounts[k];
        c.Base = at;
        c.Used = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(c.Count));
        at += c.SlotBytes * static_cast<std::size_t>(c.Count);
    }
}

// The range stays mapped until the process ends: a reader of the process-wide
// queues may still finish a read into it while statics are destroyed.
StreamMemory::~StreamMemory() = default;

PoolBuffer StreamMemory::acquire(std::size_t bytes)
{
    for (SlotClass& c : classes_) {
        if (c.SlotBytes < bytes || !c.Base) continue;
        // A class that is full lends from the next larger one.
        for (int i = 0; i < c.Count; ++i) {
            int expected = 0;
            if (c.Used[static_cast<std::size_t>(i)].load(std::memory_order_relaxed) != 0 ||
                !c.Used[static_cast<std::size_t>(i)].compare_exchange_strong(expected, 1, std::memory_order_acquire))
                continue;
            int high = c.HighWater.load(std::memory_order_relaxed);
            while (high < i + 1 && !c.HighWater.compare_exchange_weak(high, i + 1, std::memory_order_relaxed)) {}
            return {c.Base + c.SlotBytes * static_cast<std::size_t>(i), static_cast<int>(&c - classes_), i};
        }
    }
    return {};
}

void StreamMemory::release(PoolBuffer& buffer)
{
    if (!buffer.Bytes) return;
    classes_[buffer.Class].Used[static_cast<std::size_t>(buffer.Index)].store(0, std::memory_order_release);
    buffer = {};
}

void StreamMemory::trim()
{
    for (SlotClass& c : classes_) {
        const int high = c.HighWater.load(std::memory_order_relaxed);
        for (int i = 0; i < high; ++i) {
            int expected = 0;
            // Held while its pages go, so no voice can take it meanwhile.
            if (!c.Used[static_cast<std::size_t>(i)].compare_exchange_strong(expected, 1, std::memory_order_acquire))
                continue;
            ::madvise(c.Base + c.SlotBytes * static_cast<std::size_t>(i), c.SlotBytes, MADV_DONTNEED);
            c.Used[static_cast<std::size_t>(i)].store(0, std::memory_order_release);
        }
    }
}

int StreamMemory::slots_in_use() const
{
    int count = 0;
    for (const SlotClass& c : classes_)
        for (int i = 0; i < c.Count && c.Base; ++i)
            count += c.Used[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
    return count;
}

}  // namespace tk
