/*
 * Builds the default routing table and mixes plug-in output buffers into device channel buffers as
 * the table directs.
 */
#include "standalone/output_routing.h"

#include <algorithm>

namespace tk {

RoutingTable RoutingTable::stereo_fold()
{
    RoutingTable table;
    for (int i = 0; i < kRoutedOutputs; ++i) table.Channel[static_cast<std::size_t>(i)] = default_channel(i);
    return table;
}

void mix_routed(const RoutingTable& routing, const float* const* plugin, int pluginOutputs, float* const* device,
                int deviceChannels, int frames) noexcept
{
    const auto n = static_cast<std::size_t>(frames);
    // Clears every channel first because outputs are added, not copied: several outputs may share
    // a channel, and channels that no entry names come out silent.
    for (int c = 0; c < deviceChannels; ++c) std::fill_n(device[c], n, 0.0f);
    // Plug-in outputs beyond kRoutedOutputs are ignored.
    for (int i = 0; i < std::min(pluginOutputs, kRoutedOutputs); ++i) {
        const int channel = routing.Channel[static_cast<std::size_t>(i)];
        if (channel < 0 || channel >= deviceChannels) continue;
        float* into = device[channel];
        const float* from = plugin[i];
        for (std::size_t f = 0; f < n; ++f) into[f] += from[f];
    }
}

}  // namespace tk
