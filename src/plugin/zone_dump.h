#pragma once

#include <string>

namespace tk {

struct EngineState;

// What the host asks about when it wants the plug-in's diagnostics.
constexpr const char* kDebugCanDo = "tonekeeperDebug";
// The file the dump goes to, in the settings folder.
constexpr const char* kZoneDumpName = "tonekeeper_debug.txt";

// Every loaded instrument with its presets and zones as text, one zone a line, for
// comparing what a loader built with what the library holds.
std::string zone_dump(const EngineState& engine);

}  // namespace tk
