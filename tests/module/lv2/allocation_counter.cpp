#include "allocation_counter.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The module resolves these to the program's own, so its allocations are counted too:
// operator new for the containers, aligned_alloc for the engine's aligned buffers.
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

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    using AlignedAlloc = void* (*)(std::size_t, std::size_t);
    static const auto next = reinterpret_cast<AlignedAlloc>(::dlsym(RTLD_NEXT, "aligned_alloc"));
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return next(alignment, size);
}

long tk::test::heap_allocations() { return g_allocations.load(std::memory_order_relaxed); }
