#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "standalone/output_routing.h"

namespace tk {

// Which output path is chosen.
enum class OutputPath { None, Alsa, Jack };

// The device choices the standalone program keeps between runs.
struct DeviceSettings {
    std::string JackServer;  // "multimedia.ASIO_driver="
    std::string AlsaDevice;  // "multimedia.MME_driver="
    std::string MidiInput;   // "multimedia.MIDI_driver="
    float SampleRate = 44100.0f;
    RoutingTable Routing = RoutingTable::stereo_fold();
    bool DeviceNamed = false;  // the text named a JACK server or an ALSA device
};

// Applies a settings text; missing keys keep the current values.
void apply_device_settings(DeviceSettings& settings, std::string_view text);
// The text to save: names only of what is selected, the rate when not 44100, and the
// routing entries that differ from their defaults.
std::string device_settings_text(const DeviceSettings& settings, OutputPath selected, bool midiSelected);

// "<program base name>_standalone.ini" where the plug-in's settings of `programPath` lie.
std::filesystem::path standalone_settings_path(const std::string& programPath);
// [user-interface thread] Reads the standalone file, or the plug-in's own settings file
// when there is none.
void read_device_settings(DeviceSettings& settings, const std::string& programPath);
// [user-interface thread] Replaces the standalone file; false when it cannot be written.
bool write_device_settings(const std::string& text, const std::string& programPath);

}  // namespace tk
