#pragma once

#include <array>

namespace tk {

constexpr int kRoutedOutputs = 40;
constexpr int kMaxRoutedChannel = 255;

// Entry i is the device channel that plug-in output i is added to.
struct RoutingTable {
    std::array<int, kRoutedOutputs> Channel{};

    // Even outputs onto channel 0, odd ones onto channel 1.
    static RoutingTable stereo_fold();
    static int default_channel(int output) { return output % 2; }
    bool operator==(const RoutingTable&) const = default;
};

// [audio thread] Clears the `deviceChannels` buffers, then adds every plug-in output below
// `pluginOutputs` into the device channel its entry names; entries naming a channel the
// device lacks are skipped.
void mix_routed(const RoutingTable& routing, const float* const* plugin, int pluginOutputs, float* const* device,
                int deviceChannels, int frames) noexcept;

}  // namespace tk
