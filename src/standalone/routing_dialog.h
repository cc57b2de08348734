#pragma once

#include <functional>
#include <string>

namespace tk {

class StandaloneHost;

// The label of plug-in output `output` (0..39) in the routing dialog: "Main L", "Main R",
// "Out 2L", "Out 2R", ... or, for outputs shown as mono pairs, "Main L", "Main R", "Out 3" ...
std::string routing_label(int output, bool monoPairs);

// "JACK Routing": the 40 plug-in outputs in 20 rows, each a list of the device's channels.
// Closing it (OK or the close box) hands the table to the host; "Reset" restores the
// default and hands that over at once. `idle` keeps the windows behind painted; it opens
// over `owner`.
void run_routing_dialog(StandaloneHost& host, const std::function<void()>& idle, unsigned long owner);

}  // namespace tk
