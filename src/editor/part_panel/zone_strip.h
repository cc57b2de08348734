#pragma once

#include <array>
#include <bitset>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"

namespace tk {
struct EngineState;
}

// What the zone strip above the keyboard shows for the current part's preset: the key
// ranges its zones cover, the root keys of their samples, and its keyswitch keys.
namespace tk::editor {

constexpr int kMaxRootMarkers = 6;

struct KeySegment {
    int Low = 0;
    int High = 0;
    bool operator==(const KeySegment&) const = default;
};

struct ZoneStrip {
    std::vector<KeySegment> Segments;
    std::array<std::array<ui::Pixel, kMaxRootMarkers>, 128> Roots{};
    std::array<int, 128> RootCount{};
    std::bitset<128> Keyswitches;
    bool HasKeyswitches = false;
};

// [user-interface thread] Rebuilt whenever the part, its instrument or preset changes.
ZoneStrip build_zone_strip(EngineState& engine, int part);

// The status bar's texts while `key` is held: the key's name, key and velocity, and the
// samples of the zones that play it; all empty when no zone qualifies.
struct HeldKeyStatus {
    std::string Key;          // at x 5
    std::string KeyVelocity;  // at x 100
    std::string Samples;      // from x 160
};
// The key is named as the keyboard labels it (`middleC`).
HeldKeyStatus held_key_status(EngineState& engine, int part, int key, int velocity, int middleC);

}  // namespace tk::editor
