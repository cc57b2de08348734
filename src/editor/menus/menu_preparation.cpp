#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "editor/menus/editor_menus.h"
#include "editor/menus/menu_values.h"
#include "editor/window/editor_state.h"
#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "plugin/module_resources.h"
#include "plugin/plugin_instance.h"
#include "plugin/plugin_variants.h"

namespace tk::editor {

namespace {

void check(Menu& menu, int command, bool on)
{
    if (MenuItem* item = find_item(menu, command)) item->Checked = on;
}

void disable(Menu& menu, int command, bool off = true)
{
    if (MenuItem* item = find_item(menu, command)) item->Disabled = off;
}

template <std::size_t N>
void check_choice(Menu& menu, int first, const int (&values)[N], int current)
{
    for (std::size_t i = 0; i < N; ++i) check(menu, first + static_cast<int>(i), values[i] == current);
}

void prepare_file_menu(const EditorState& state, Menu& menu)
{
    const EngineState& engine = state.Engine;
    check(menu, 245, engine.HQResampling == 0);
    check(menu, 246, engine.HQResampling == 1);
    check(menu, 247, engine.HQResampling == 2);
    check_choice(menu, 370, kMasterLevels, static_cast<int>(engine.MasterLevel));
    check_choice(menu, 1140, kVelocitySensitivities, engine.VelocitySensitivity);
    check(menu, 350, engine.GeneralMidiLoad != 0);
    check(menu, 352, engine.ReceiveProgramChanges != 0);
}

void prepare_settings_menu(const EditorState& state, Menu& menu)
{
    const EngineState& engine = state.Engine;
    const EditorSettings& s = state.Settings;
    bool fixed = engine.VariantOutputs != 0 || engine.VariantSingleOutput != 0;
    if (MenuItem* outputs = find_submenu(menu, "Stereo Outputs")) {
        if (fixed) outputs->Text = "Stereo Fixed Outputs";
        for (MenuItem& item : outputs->Submenu) {
            item.Checked = item.Command - 250 == engine.StereoOutputs;
            item.Disabled = fixed || (engine.HostKind == kHostEmagic && item.Command - 250 > 15);
        }
    }
    check_choice(menu, 311, kPreloadTimes, engine.StreamingPreloadTime);
    check_choice(menu, 1081, kStreamingSizes, engine.StreamingSize);
    check_choice(menu, 1040, kWorkerCounts, state.Plugin.module().globals().Multiprocessing);
    if (MenuItem* colours = find_submenu(menu, "Colorize")) {
        const GlobalSettings& g = state.Plugin.module().globals();
        ColourAdjustment now{g.ColorHue, g.ColorSaturation, g.ColorLuminance, g.ColorLightness};
        for (std::size_t i = 0; i < state.Schemes.size() && i < kColourSchemeSlots; ++i)
            colours->Submenu.push_back({state.Schemes[i].Name,
                                        590 + static_cast<int>(i),
                                        state.Schemes[i].Adjustment == now,
                                        false,
                                        false,
                                        {}});
    }
    check(menu, 1050, engine.ShowOutputsAsMonoPair != 0);
    check(menu, 1130, s.ShowHiddenDirs != 0);
    check(menu, 1131, s.ShowSystemDirs != 0);
    check(menu, 1052, s.BrowserBig != 0);
    check(menu, 1051, s.ShowStatusBar != 0);
    check(menu, 1053, s.ShowBrowserBackgroundLines != 0);
    check(menu, 1058, s.ShowKeyboard != 0);
    check(menu, 1094, s.ShowKeyboardZones != 0);
    check(menu, 1095, s.ShowTransparentKnobs != 0);
    check(menu, 1161, s.RedMute != 0);
    for (int c = 0; c < 3; ++c) check(menu, 1190 + c, s.MiddleC == c);
    for (int i = 0; i < 11; ++i) check(menu, 1101 + i, kSizeChoices[i].Size == state.Size);
    check(menu, 1170, s.UseKeyCommandsOff != 0);
    check(menu, 1178, s.UseEnterMode == 0);
    check(menu, 1179, s.UseEnterMode == 1);
    check(menu, 1180, s.UseTabKeyMode == 0);
    check(menu, 1181, s.UseTabKeyMode == 1);
    for (int m = 1; m <= 3; ++m) check(menu, 1174 + m, s.UseKeyMouseMode == m);
    check(menu, 1174, s.UseMouseWheelOff != 0);
    check_choice(menu, 1061, kWheelSpeeds, state.Plugin.module().document().MouseWheelSpeed);
    check(menu, 1200, engine.ClearBeforePatchLoad != 0);
    check(menu, 1201, engine.ClearBeforeSampleLoad != 0);
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

void prepare_instrument_menu(const EditorState& state, Menu& menu, int part)
{
    const EngineState& engine = state.Engine;
    const PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    if (MenuItem* unload = find_item(menu, 238)) {
        if (slot.LinkedPart != 0)
            unload->Text = "&Remove link";
        else if (slot.Instrument)
            unload->Text = "&Unload instrument: " + slot.Instrument->FilePath;
        else
            *unload = {"&Unload instrument", 238, false, true, false, {}};
    }
    disable(menu, 239, !slot.Instrument);
    for (int n = 0; n < kPartCount; ++n) {
        MenuItem* link = find_item(menu, 221 + n);
        const PartSlot& other = engine.Parts[static_cast<std::size_t>(n)];
        const Instrument* instrument = other.Instrument;
        bool valid = instrument && other.LinkedPart == 0 && other.PresetNr >= 0 &&
                     other.PresetNr < static_cast<int>(instrument->Presets.size());
        if (!valid) {
            *link = {"---", 221 + n, false, true, false, {}};
            continue;
        }
        link->Text = "-> " + file_name(instrument->FilePath) + " : " +
                     instrument->Presets[static_cast<std::size_t>(other.PresetNr)].Name;
        link->Disabled = n == part;
    }
}

void prepare_outputs_menu(const EditorState& state, Menu& menu, int part)
{
    const EngineState& engine = state.Engine;
    const char* word = engine.HostKind == kHostEmagic ? "Aux" : engine.HostKind == kHostImageLine ? "Ins" : "Out";
    for (int n = 0; n < 20; ++n) {
        MenuItem& item = menu[static_cast<std::size_t>(n)];
        char text[32];
        int shown = engine.HostKind == kHostImageLine ? n : n + 1;
        if (engine.ShowOutputsAsMonoPair)
            std::snprintf(text, sizeof text, "%s %i-%i", word, 2 * n + 1, 2 * n + 2);
        else
            std::snprintf(text, sizeof text, "%s %i", word, shown);
        item.Text = n == 0 && !engine.ShowOutputsAsMonoPair ? "Main" : text;
        item.Disabled = n > engine.LastOutputPair;
        item.Checked = engine.Parts[static_cast<std::size_t>(part)].Out == n;
    }
}

void prepare_directory_menu(Menu& menu)
{
    std::vector<std::string> places = root_places();
    Menu prepared{menu[0], menu[1]};
    for (std::size_t i = 0; i < places.size(); ++i)
        prepared.push_back({places[i], 1003 + static_cast<int>(i), false, false, false, {}});
    menu = std::move(prepared);
}

}  // namespace

std::vector<std::string> root_places()
{
    std::vector<std::string> places{"/"};
    if (const char* home = std::getenv("HOME"); home && *home) places.push_back(std::string(home) + "/");
    // Where Debian installs sound fonts.
    if (std::error_code error; std::filesystem::is_directory("/usr/share/sounds", error))
        places.emplace_back("/usr/share/sounds/");
    const char* user = std::getenv("USER");
    std::vector<std::string> volumes{"/mnt", "/media"};
    if (user) {
        volumes.push_back(std::string("/media/") + user);
        volumes.push_back(std::string("/run/media/") + user);
    }
    for (const std::string& parent : volumes) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
            if (it->is_directory(error) && places.size() < 24) places.push_back(it->path().string() + "/");
    }
    return places;
}

Menu prepared_menu(const EditorState& state, MenuId id, int part)
{
    Menu menu = menu_table(id);
    if (!valid_part(part)) part = state.CurrentPart;
    switch (id) {
    case MenuId::File:
        prepare_file_menu(state, menu);
        break;
    case MenuId::Settings:
        prepare_settings_menu(state, menu);
        break;
    case MenuId::Instrument:
        prepare_instrument_menu(state, menu, part);
        break;
    case MenuId::Channel:
        for (int c = 0; c < 16; ++c) check(menu, 161 + c, state.Engine.PartChannel[part] == c);
        break;
    case MenuId::Outputs:
        prepare_outputs_menu(state, menu, part);
        break;
    case MenuId::Filter:
        for (int f = 0; f < kUsedFilterCount; ++f) check(menu, 550 + f, state.Settings.BrowserExtFilter[f] != 0);
        break;
    case MenuId::Directory:
        prepare_directory_menu(menu);
        break;
    }
    return menu;
}

}  // namespace tk::editor
