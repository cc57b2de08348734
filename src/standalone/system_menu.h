#pragma once

#include <string>
#include <vector>

namespace tk {

// Commands of the main window's "&System" menu.
enum SystemCommand : int {
    kCommandExit = 504,
    kCommandRunAudio = 505,
    kCommandRouting = 510,
    kCommandJackByName = 511,  // a JACK server named by the user
    kCommandAbout = 512,
    kCommandRate44100 = 513,  // 513..517: 44100, 48000, 88200, 96000, 192000 Hz
    kCommandRate192000 = 517,
    kFirstDeviceCommand = 5000,
};

struct MenuItem {
    int Command = 0;
    std::string Text;
    bool Checked = false;
    bool Greyed = false;
};

struct SubMenu {
    std::string Text;
    std::vector<MenuItem> Items;
    bool Checked = false;  // its device is the selected one
};

// What the "&System" menu shows, for a window to draw: the device lists with one running
// command number from 5000 (ALSA devices, then JACK servers, then MIDI inputs and "Off").
struct SystemMenu {
    SubMenu Alsa;
    SubMenu Jack;
    SubMenu Rates;
    SubMenu Midi;
    MenuItem RunAudio;
    MenuItem Routing;
    MenuItem About;
    MenuItem Exit;
};

// The sample rate that a rate command sets.
constexpr float kMenuRates[] = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f};

}  // namespace tk
