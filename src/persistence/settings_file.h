#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tk {

struct EngineState;
struct MultiDocument;

// One of the editor's three user fonts.
struct FontSetting {
    std::string Name;
    int Size = -11;
    int Weight = 400;
    int Italic = 0;
    unsigned Color = 0;
    int Chosen = 0;  // set by the user, so saved
};

constexpr int kBrowserExtFilterCount = 32;

// The editor's stored preferences; the editor keeps one and the settings file fills it.
struct EditorSettings {
    std::string BrowserRootDir;
    int BrowserBig = 1;
    std::string LastInstrumentDir;
    int ShowStatusBar = 1;
    int EditorWidth = 900;   // "keWidth="
    int EditorHeight = 540;  // "keHeight="
    int ShowBrowserBackgroundLines = 1;
    int ShowKeyboard = 1;
    int ShowKeyboardZones = 1;
    int ShowTransparentKnobs = 1;
    int ShowHiddenDirs = 0;
    int ShowSystemDirs = 0;
    int RedMute = 1;
    int UseKeyMouseMode = 1;  // 1 autodetect, 2 windows mode, 3 VST mode
    int UseKeyCommandsOff = 0;
    int UseMouseWheelOff = 0;
    int UseEnterMode = 1;
    int UseTabKeyMode = 1;
    int MiddleC = 1;
    FontSetting DirFont{"Tahoma", -11, 700};
    FontSetting FileFont{"MS Sans Serif", -11, 400};
    FontSetting InstrFont{"MS Sans Serif", -11, 400};
    int BrowserExtFilter[kBrowserExtFilterCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

// Process-wide preferences that belong to no instance.
struct GlobalSettings {
    float ColorHue = 0;
    float ColorSaturation = 0;
    float ColorLuminance = 0;
    int ColorLightness = 0;
    int ShowRamMode = 0;
    int Multiprocessing = 0;  // render worker threads, 0 = off
};

// Who the settings file's keys belong to; keys of an owner that is null are
// neither read nor written.
struct SettingsOwners {
    MultiDocument* Document = nullptr;
    EngineState* Engine = nullptr;
    EditorSettings* Editor = nullptr;
    GlobalSettings* Globals = nullptr;
};

// Where the settings of the module at `modulePath` live: "<module base name>.ini"
// in $TONEKEEPER_CONFIG_DIR when set, else beside the module when that folder
// is writable, else in $XDG_CONFIG_HOME/tonekeeper (~/.config/tonekeeper).
std::filesystem::path settings_file_path(const std::string& modulePath);

// The whole file as `write_settings` writes it.
std::string settings_text(const SettingsOwners& owners);
// Applies a settings text; keys that are missing keep the current values.
void apply_settings_text(const SettingsOwners& owners, std::string_view text);

// [user-interface thread] Reads the settings file of `owners.Document->ModulePath`;
// a missing file leaves every value as it is.
void read_settings(const SettingsOwners& owners);
// [user-interface thread] Rewrites the whole file; false when it cannot be
// created (nobody is told: preferences are not worth a message).
bool write_settings(const SettingsOwners& owners);

}  // namespace tk
