#pragma once

#include <functional>
#include <string_view>
#include <thread>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tk::platform {

// Starts `body` on a new thread. A non-empty name (at most 15 characters are kept) shows
// in debuggers and in top.
std::thread start_thread(std::function<void()> body, std::string_view name = {});

// Asks for SCHED_FIFO at `priority` (clamped to the range the system allows). Returns false,
// leaving the thread as it was, where the system does not grant it.
bool set_realtime_priority(std::thread& thread, int priority) noexcept;
bool set_current_thread_realtime_priority(int priority) noexcept;

// Holds the calling thread at SCHED_FIFO `priority` where the system grants it, and puts
// back the scheduling it had before when it ends. Threads started meanwhile inherit it.
class ScopedRealtimePriority {
public:
    explicit ScopedRealtimePriority(int priority) noexcept;
    ~ScopedRealtimePriority();
    ScopedRealtimePriority(const ScopedRealtimePriority&) = delete;
    ScopedRealtimePriority& operator=(const ScopedRealtimePriority&) = delete;
    bool granted() const { return granted_; }

private:
    int policy_ = 0;
    int priority_ = 0;
    bool granted_ = false;
};

// Flush-to-zero and denormals-are-zero for the current thread while in scope: filters and
// release tails that decay into denormals would otherwise cost orders of magnitude.
class ScopedDenormalGuard {
public:
#if defined(__SSE__)
    ScopedDenormalGuard() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtzDaz); }
    ~ScopedDenormalGuard() { _mm_setcsr(saved_); }
#else
    ScopedDenormalGuard() noexcept = default;
#endif
    ScopedDenormalGuard(const ScopedDenormalGuard&) = delete;
    ScopedDenormalGuard& operator=(const ScopedDenormalGuard&) = delete;

private:
#if defined(__SSE__)
    static constexpr unsigned int kFtzDaz = 0x8040;  // MXCSR bits 15 (FTZ) and 6 (DAZ)
    unsigned int saved_;
#endif
};

}  // namespace tk::platform
