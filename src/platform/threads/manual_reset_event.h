#pragma once

#include <atomic>
#include <cstdint>

namespace tk::platform {

// A manual-reset event: once set it stays set, releasing every waiter, until reset.
// A thread blocked in wait() when set() is called is released even if reset() follows at
// once. set(), reset() and is_set() take no lock and never block, so the audio thread may
// call them; set() makes a wake-up system call only when someone is waiting.
class ManualResetEvent {
public:
    explicit ManualResetEvent(bool initially_set = false) noexcept;
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void set() noexcept;    // any thread
    void reset() noexcept;  // any thread
    bool is_set() const noexcept;

    // Blocks until set or until timeout_ms have passed (negative: no limit; 0: just looks).
    // Returns true when released by the event, false on time-out.
    bool wait(int timeout_ms = -1) noexcept;

private:
    // bit 0: set; bit 1: someone may be blocked; bits 2..31: count of set() calls that
    // found the event reset, so a waiter can tell it was released and reset meanwhile.
    static constexpr std::uint32_t kSet = 1;
    static constexpr std::uint32_t kWaiters = 2;
    static constexpr std::uint32_t kGenerationStep = 4;

    std::atomic<std::uint32_t> state_;
};

}  // namespace tk::platform
