#pragma once

#include <atomic>
#include <chrono>

namespace tk {

// The share of real time spent rendering: time inside the plug-in against the audio
// time produced, published about once per second of audio.
class CpuMeter {
public:
    using Clock = std::chrono::steady_clock;

    // [audio thread] One render of `frames` at `sampleRate` that took from `start` to `end`.
    void add(Clock::time_point start, Clock::time_point end, int frames, float sampleRate) noexcept;
    // [any thread] Percent, 0 until a second of audio was measured.
    float percent() const noexcept { return percent_.load(std::memory_order_relaxed); }
    // [user-interface thread] Starts over; the audio thread drops what it gathered.
    void reset() noexcept;

private:
    std::atomic<float> percent_{0.0f};
    std::atomic<bool> resetAsked_{false};
    double busySeconds_ = 0;   // [audio thread]
    double audioSeconds_ = 0;  // [audio thread]
};

}  // namespace tk
