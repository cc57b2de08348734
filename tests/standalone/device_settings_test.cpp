/*
 * Tests the standalone host's device settings in three steps: apply_device_settings parses key
 * lines into DeviceSettings, device_settings_text writes chosen and changed values back as text,
 * and read_device_settings and write_device_settings find the settings file.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "standalone/standalone_settings.h"

namespace tk {
namespace {

namespace fs = std::filesystem;

TEST(DeviceSettings, ReadsEveryKeyAndLimitsNumbers)
{
    DeviceSettings s;
    // Numbers are clamped: a clock of 500000 becomes 384000 and a routing value of 999 becomes
    // 255. The two-digit index in brackets picks the routing entry.
    apply_device_settings(s,
                          "multimedia.ASIO_driver=studio\r\nmultimedia.MME_driver=hw:1,0\r\n"
                          "multimedia.MIDI_driver=Keys:port 0\r\nmultimedia.ASIO_clock=500000\r\n"
                          "multimedia.routing[03]=7\r\nmultimedia.routing[39]=999\r\n");
    EXPECT_EQ(s.JackServer, "studio");
    EXPECT_EQ(s.AlsaDevice, "hw:1,0");
    EXPECT_EQ(s.MidiInput, "Keys:port 0");
    EXPECT_EQ(s.SampleRate, 384000.0f);
    EXPECT_EQ(s.Routing.Channel[3], 7);
    EXPECT_EQ(s.Routing.Channel[39], 255);
    EXPECT_EQ(s.Routing.Channel[2], 0);
    EXPECT_TRUE(s.DeviceNamed);
}

// Keys missing from the text leave the constructed values in place: 44100 Hz and the stereo_fold
// routing.
TEST(DeviceSettings, MissingKeysKeepDefaults)
{
    DeviceSettings s;
    apply_device_settings(s, "multimedia.MIDI_driver=Keys\r\n");
    EXPECT_EQ(s.SampleRate, 44100.0f);
    EXPECT_EQ(s.Routing, RoutingTable::stereo_fold());
    EXPECT_FALSE(s.DeviceNamed);  // only a MIDI input is named
}

TEST(DeviceSettings, WritesOnlyWhatIsChosenOrChanged)
{
    DeviceSettings s;
    s.JackServer = "studio";
    s.AlsaDevice = "default";
    s.MidiInput = "Keys";
    // With the ALSA path and false as the last argument, only the ALSA device line is written. The
    // JACK server, the MIDI input and the default values are left out.
    EXPECT_EQ(device_settings_text(s, OutputPath::Alsa, false), "multimedia.MME_driver=default\r\n");

    s.SampleRate = 48000.4f;
    s.Routing.Channel[0] = 4;
    s.Routing.Channel[1] = 1;  // its default: not written
    // With the JACK path and true, the MIDI input is written as well. The clock 48000.4 is written
    // as 48000, and only the routing entry that differs from its default appears.
    EXPECT_EQ(device_settings_text(s, OutputPath::Jack, true),
              "multimedia.ASIO_driver=studio\r\nmultimedia.MIDI_driver=Keys\r\nmultimedia.ASIO_clock=48000\r\n"
              "multimedia.routing[00]=4\r\n");

    DeviceSettings back;
    apply_device_settings(back, device_settings_text(s, OutputPath::Jack, true));
    EXPECT_EQ(back.Routing, s.Routing);
    EXPECT_EQ(back.SampleRate, 48000.0f);
}

TEST(DeviceSettings, FileLiesBesideThePluginSettingsAndFallsBackToThem)
{
    const fs::path folder = fs::temp_directory_path() / ("tk-standalone-settings-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    ::setenv("TONEKEEPER_CONFIG_DIR", folder.c_str(), 1);
    const std::string program = "/opt/tk/bin/tonekeeper";
    // The file name is the program's base name plus _standalone.ini, placed in the folder named by
    // the environment variable.
    EXPECT_EQ(standalone_settings_path(program), folder / "tonekeeper_standalone.ini");

    std::ofstream(folder / "tonekeeper.ini", std::ios::binary) << "multimedia.ASIO_clock=96000\r\n";
    DeviceSettings fromPlugin;
    // There is no standalone file yet, so the plug-in's tonekeeper.ini in the same folder is read
    // instead.
    read_device_settings(fromPlugin, program);
    EXPECT_EQ(fromPlugin.SampleRate, 96000.0f);

    ASSERT_TRUE(write_device_settings("multimedia.ASIO_clock=48000\r\n", program));
    DeviceSettings own;
    // Once the standalone file exists, it is read in preference to the plug-in's file, which still
    // says 96000.
    read_device_settings(own, program);
    EXPECT_EQ(own.SampleRate, 48000.0f);
    ::unsetenv("TONEKEEPER_CONFIG_DIR");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace tk
