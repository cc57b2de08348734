#pragma once

#include "plugin/plugin_instance.h"
#include "support/hosted_plugin.h"

namespace tk::test {

struct EmptySettingsFolder {
    EmptySettingsFolder() { use_empty_settings_folder(); }
};

// The plug-in object of this program, created as the standalone host creates it. Settings
// come from an empty folder of this process, so no user file changes a test.
class PluginRig : private EmptySettingsFolder, public HostedPlugin {
public:
    explicit PluginRig(int frames = 512, float sampleRate = 44100.0f) : HostedPlugin(create_plugin, frames, sampleRate)
    {}
};

}  // namespace tk::test
