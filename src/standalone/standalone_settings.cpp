/*
 * Reads and writes the standalone program's device choices as key=value settings text.
 * apply_device_settings parses a text into DeviceSettings, device_settings_text builds the text to
 * save, and the path, read and write functions tie both to a file named after the program's
 * settings file. Reading prefers that standalone file and falls back to the plug-in's own settings
 * file, while writing always targets the standalone file. The key constants below serve both
 * directions, so each key must keep one spelling for reading and writing alike.
 */
#include "standalone/standalone_settings.h"

#include <cmath>
#include <cstdio>

#include "persistence/settings_file.h"
#include "persistence/settings_values.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Longest name passed to read_text_setting for each of the three device names.
constexpr std::size_t kNameLength = 256;
// At most 1 MiB (1 << 20 bytes) of a settings file is read.
constexpr std::uint64_t kFileLimit = 1u << 20;
constexpr const char* kJackKey = "multimedia.ASIO_driver=";
constexpr const char* kAlsaKey = "multimedia.MME_driver=";
constexpr const char* kMidiKey = "multimedia.MIDI_driver=";
constexpr const char* kClockKey = "multimedia.ASIO_clock=";

// Key of routing entry `index`, zero-padded to two digits: index 3 gives
// "multimedia.routing[03]=". snprintf truncates into the 32-byte buffer rather than writing past
// it.
std::string routing_key(int index)
{
    char key[32];
    std::snprintf(key, sizeof key, "multimedia.routing[%02i]=", index);
    return key;
}

}  // namespace

void apply_device_settings(DeviceSettings& settings, std::string_view text)
{
    SettingsText in(text);
    std::string_view ignored;
    // DeviceNamed only ever turns true: once an applied text named a JACK server or an ALSA
    // device, a later text naming neither leaves it set. Only presence counts, so the found value
    // goes to `ignored`.
    settings.DeviceNamed = settings.DeviceNamed || in.find(kJackKey, ignored) || in.find(kAlsaKey, ignored);
    read_text_setting(in, kJackKey, kNameLength, settings.JackServer);
    read_text_setting(in, kAlsaKey, kNameLength, settings.AlsaDevice);
    read_text_setting(in, kMidiKey, kNameLength, settings.MidiInput);
    // The bounds 11025 and 384000 Hz are handed to read_float_setting along with the key.
    read_float_setting(in, kClockKey, 11025.0f, 384000.0f, settings.SampleRate);
    // One entry per routed output, each bounded to 0..kMaxRoutedChannel.
    for (int i = 0; i < kRoutedOutputs; ++i)
        read_int_setting(in, routing_key(i), 0, kMaxRoutedChannel,
                         settings.Routing.Channel[static_cast<std::size_t>(i)]);
}

std::string device_settings_text(const DeviceSettings& settings, OutputPath selected, bool midiSelected)
{
    std::string out;
    // Only the selected output's name is written, so a saved text names at most one of the JACK
    // server and the ALSA device, and None names neither.
    if (selected == OutputPath::Jack) append_text_setting(out, kJackKey, settings.JackServer);
    if (selected == OutputPath::Alsa) append_text_setting(out, kAlsaKey, settings.AlsaDevice);
    if (midiSelected) append_text_setting(out, kMidiKey, settings.MidiInput);
    // The rate is rounded before the comparison, so 44100.4 counts as the default and is left out
    // of the text.
    const long long rate = std::llround(settings.SampleRate);
    if (rate != 44100) append_int_setting(out, kClockKey, rate);
    for (int i = 0; i < kRoutedOutputs; ++i) {
        const int channel = settings.Routing.Channel[static_cast<std::size_t>(i)];
        // Only entries that differ from default_channel(i) are written; on reading, a missing key
        // leaves the current value unchanged.
        if (channel != RoutingTable::default_channel(i)) append_int_setting(out, routing_key(i), channel);
    }
    return out;
}

fs::path standalone_settings_path(const std::string& programPath)
{
    fs::path path = settings_file_path(programPath);
    // Same folder and stem as the plug-in's settings file: "dir/prog.ini" becomes
    // "dir/prog_standalone.ini".
    return path.replace_filename(path.stem().string() + "_standalone.ini");
}

void read_device_settings(DeviceSettings& settings, const std::string& programPath)
{
    fs::path path = standalone_settings_path(programPath);
    std::error_code error;
    // The error_code overload makes a failing check count as "absent" instead of throwing, which
    // sends the read to the plug-in's settings file.
    if (!fs::exists(path, error)) path = settings_file_path(programPath);
    apply_device_settings(settings, platform::read_file_start(path, kFileLimit));
}

bool write_device_settings(const std::string& text, const std::string& programPath)
{
    const fs::path path = standalone_settings_path(programPath);
    std::error_code error;
    // A failure to create the folder is ignored here; the write that follows then fails and
    // returns false.
    fs::create_directories(path.parent_path(), error);
    // The reason text is dropped; callers only learn success or failure.
    std::string problem;
    return platform::write_whole_file(path.string(), text, problem);
}

}  // namespace tk
