#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tk {

// Short MIDI messages from one producer thread to the audio thread: one producer, one
// consumer, no lock. A full queue drops the newest message. While no device runs, the
// user-interface thread is the consumer.
class MidiQueue {
public:
    static constexpr std::size_t kCapacity = 1024;  // a power of two

    // [producer thread] False when the message was dropped.
    bool push(const std::uint8_t bytes[3]) noexcept
    {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
        auto& slot = slots_[tail % kCapacity];
        slot = {bytes[0], bytes[1], bytes[2]};
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // [audio thread] Hands every waiting message to `take` in arrival order.
    template <typename Take>
    void drain(Take&& take) noexcept
    {
        std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        for (; head != tail; ++head) take(slots_[head % kCapacity].data());
        head_.store(head, std::memory_order_release);
    }

private:
    std::array<std::array<std::uint8_t, 3>, kCapacity> slots_{};
    std::atomic<std::size_t> head_{0};
    std::atomic<std::size_t> tail_{0};
};

}  // namespace tk
