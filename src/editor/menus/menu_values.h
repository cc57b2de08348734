#pragma once

#include <string>
#include <vector>

namespace tk::editor {

// The values behind the choice items of the menus, in item order.
inline constexpr int kMasterLevels[] = {24, 18, 12, 9, 6, 3, 0, -3, -6, -9, -12, -18, -24};
inline constexpr int kVelocitySensitivities[] = {2000, 1800, 1600, 1400, 1200, 1000, 900, 800, 700, 600, 500};
inline constexpr int kPreloadTimes[] = {0, 1, 250, 500, 750, 1000, 2000, 3000, 4000, 5000, 10000, 15000, 20000, 30000};
inline constexpr int kStreamingSizes[] = {8192, 16384, 24576, 32768, 49152, 65536, 131072};
inline constexpr int kWorkerCounts[] = {0, 2, 4, 8};
inline constexpr int kWheelSpeeds[] = {1, 2, 3, 4, 5, 10, 15, 20, 100, 101};

// The folders the drive entries of "DirectoryMenu" stand for on this system: the file
// system's root, the home folder, then mounted volumes; at most 24.
std::vector<std::string> root_places();

}  // namespace tk::editor
