/*
 * Drives the host's idle and status work in a loop without a window, sleeping to a fixed schedule.
 * A line goes to the error stream whenever the device summary changes.
 */
#include "standalone/headless_runner.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "standalone/standalone_host.h"

namespace tk {

namespace {

// What the status bar would show, less the figures that change every second.
std::string device_line(const StandaloneHost& host)
{
    const StatusTexts& status = host.status();
    return (host.output_running() ? "playing on " + status.Buffer : std::string("audio stopped")) +
           (host.midi_open() ? ", MIDI from " + host.midi_name() : std::string());
}

}  // namespace

void run_headless(StandaloneHost& host, const std::atomic<bool>& stop, std::ostream& err)
{
    // Status runs on every kTicksPerStatus-th tick, starting with tick 0, so the first summary
    // already has fresh status.
    constexpr int kTicksPerStatus = StandaloneHost::kStatusMs / StandaloneHost::kIdleMs;
    std::string shown;
    auto next = std::chrono::steady_clock::now();
    for (int tick = 0; !stop.load() && !host.exit_requested(); ++tick) {
        host.idle_tick();
        if (tick % kTicksPerStatus == 0) host.status_tick();
        if (std::string line = device_line(host); line != shown) {
            err << "tonekeeper: " << line << "\n" << std::flush;
            shown = line;
        }
        // Advancing a fixed deadline, rather than sleeping a fixed time, keeps the ticks from
        // drifting by the time each pass takes.
        next += std::chrono::milliseconds(StandaloneHost::kIdleMs);
        std::this_thread::sleep_until(next);
    }
}

}  // namespace tk
