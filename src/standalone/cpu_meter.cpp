/*
 * Sums render time against the audio time produced, on the audio thread, and publishes their ratio
 * as a percent once at least a second of audio has gathered. A reset requested from another thread
 * is honoured at the next add.
 */
#include "standalone/cpu_meter.h"

namespace tk {

void CpuMeter::add(Clock::time_point start, Clock::time_point end, int frames, float sampleRate) noexcept
{
    if (resetAsked_.exchange(false, std::memory_order_acq_rel)) busySeconds_ = audioSeconds_ = 0;
    if (sampleRate <= 0) return;
    busySeconds_ += std::chrono::duration<double>(end - start).count();
    audioSeconds_ += frames / static_cast<double>(sampleRate);
    // Example: 512 frames at 48000 Hz add about 0.0107 s, so about 94 blocks pass before a value
    // is published. If those blocks took 0.25 s of rendering in all, the percent is 25.
    if (audioSeconds_ < 1.0) return;
    percent_.store(static_cast<float>(100.0 * busySeconds_ / audioSeconds_), std::memory_order_relaxed);
    busySeconds_ = audioSeconds_ = 0;
}

void CpuMeter::reset() noexcept
{
    resetAsked_.store(true, std::memory_order_release);
    percent_.store(0.0f, std::memory_order_relaxed);
}

}  // namespace tk
