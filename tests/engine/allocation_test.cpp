#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/steady_workload.h"

// Counts every heap allocation made by any thread of this test program.
namespace {
std::atomic<long> g_allocations{0};

void* counted_malloc(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

// These operators pair malloc with free by design; where GCC inlines them into
// a new-expression (the ThreadSanitizer build) it takes them for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) { return counted_malloc(size); }
void* operator new[](std::size_t size) { return counted_malloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace tk {
namespace {

TEST(RealTimePath, SteadyRenderingAndMidiMakeNoHeapAllocation)
{
    for (int workers : {0, 2}) {
        test::SteadyWorkload song(workers);
        for (int i = 0; i < test::SteadyWorkload::kWarmUpBlocks; ++i) song.block(i);
        long before = g_allocations.load();
        for (int i = test::SteadyWorkload::kWarmUpBlocks; i < 400; ++i) song.block(i);
        EXPECT_EQ(g_allocations.load() - before, 0) << workers << " workers";
    }
}

}  // namespace
}  // namespace tk
