#include "platform/threads/manual_reset_event.h"

#include <chrono>
#include <climits>
#include <ctime>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tk::platform {

namespace {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

std::uint32_t* futex_word(std::atomic<std::uint32_t>& word) noexcept { return reinterpret_cast<std::uint32_t*>(&word); }

// Returns when woken, when the word no longer holds `expected`, on a signal, or when
// `timeout` (relative, null for none) has passed; the caller re-examines the word.
void futex_wait(std::atomic<std::uint32_t>& word, std::uint32_t expected, const timespec* timeout) noexcept
{
    syscall(SYS_futex, futex_word(word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void futex_wake_all(std::atomic<std::uint32_t>& word) noexcept
{
    syscall(SYS_futex, futex_word(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

}  // namespace

ManualResetEvent::ManualResetEvent(bool initially_set) noexcept : state_(initially_set ? kSet : 0) {}

void ManualResetEvent::set() noexcept
{
    std::uint32_t state = state_.load(std::memory_order_relaxed);
    std::uint32_t next;
    do {
        // Written even when already set, so every set() publishes the writes before it.
        next = (state & kSet) ? state : ((state & ~(kSet | kWaiters)) + kGenerationStep) | kSet;
    } while (!state_.compare_exchange_weak(state, next, std::memory_order_acq_rel, std::memory_order_relaxed));
    if ((state & (kSet | kWaiters)) == kWaiters) futex_wake_all(state_);
}

void ManualResetEvent::reset() noexcept
{
    // Waiters stay flagged: they are still blocked and the next set() must wake them.
    state_.fetch_and(~kSet, std::memory_order_acq_rel);
}

bool ManualResetEvent::is_set() const noexcept { return (state_.load(std::memory_order_acquire) & kSet) != 0; }

bool ManualResetEvent::wait(int timeout_ms) noexcept
{
    using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC
    const bool limited = timeout_ms >= 0;
    const Clock::time_point deadline =
        limited ? Clock::now() + std::chrono::milliseconds(timeout_ms) : Clock::time_point{};

    std::uint32_t state = state_.load(std::memory_order_acquire);
    const std::uint32_t generation = state & ~(kSet | kWaiters);

    for (;;) {
        if ((state & kSet) != 0 || (state & ~(kSet | kWaiters)) != generation) return true;

        timespec remaining{};
        const timespec* timeout = nullptr;
        if (limited) {
            const auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) return false;
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            remaining.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
            remaining.tv_nsec = static_cast<long>(ns % 1'000'000'000);
            timeout = &remaining;
        }

        if ((state & kWaiters) == 0) {
            if (!state_.compare_exchange_weak(state, state | kWaiters, std::memory_order_acquire,
                                              std::memory_order_acquire))
                continue;
            state |= kWaiters;
        }
        // Wake-ups, EINTR, EAGAIN and time-outs all lead back to the checks above.
        futex_wait(state_, state, timeout);
        state = state_.load(std::memory_order_acquire);
    }
}

}  // namespace tk::platform
