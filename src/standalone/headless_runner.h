#pragma once

#include <atomic>
#include <iosfwd>

namespace tk {

class StandaloneHost;

// Drives the host's timers without a window until `stop` is set or the host asks to end:
// the idle tick every 100 ms, the status every 1000 ms. Each change of the output's state
// is told on `err`, once.
void run_headless(StandaloneHost& host, const std::atomic<bool>& stop, std::ostream& err);

}  // namespace tk
