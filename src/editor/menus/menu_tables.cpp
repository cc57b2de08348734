#include <cstdio>

#include "editor/menus/menu_model.h"
#include "editor/window/editor_size.h"

namespace tk::editor {

namespace {

MenuItem item(std::string text, int command) { return {std::move(text), command, false, false, false, {}}; }
MenuItem separator() { return {"", 0, false, false, true, {}}; }
MenuItem submenu(std::string text, Menu items) { return {std::move(text), 0, false, false, false, std::move(items)}; }

// Items numbered from `first` with the given texts.
Menu numbered(int first, std::initializer_list<const char*> texts)
{
    Menu menu;
    for (const char* text : texts) menu.push_back(item(text, first++));
    return menu;
}

Menu counted(int first, int count, int shownFrom = 1)
{
    Menu menu;
    for (int i = 0; i < count; ++i) menu.push_back(item(std::to_string(shownFrom + i), first + i));
    return menu;
}

Menu file_menu()
{
    return {
        item("&Open...", 182),
        item("&Save As...", 181),
        item("&Archive As...", 184),
        separator(),
        submenu("Quality", {item("Normal", 245), item("Medium", 247), item("High", 246)}),
        submenu("Master Level", numbered(370, {"+24 dB", "+18 dB", "+12 dB", "+9 dB", "+6 dB", "+3 dB", "0 dB", "-3 dB",
                                               "-6 dB (default)", "-9 dB", "-12 dB", "-18 dB", "-24 dB"})),
        submenu("Velocity Sensitivity",
                numbered(1140, {"-5", "-4", "-3", "-2", "-1", "Normal", "+1", "+2", "+3", "+4", "+5"})),
        separator(),
        item("&Polyphony Limiter...", 354),
        item("&MIDI Automation...", 1202),
        item("&MIDI Filter...", 1203),
        item("Autoload General MIDI banks", 350),
        item("Receive Program Changes", 352),
        separator(),
        item("&Reset", 183),
    };
}

Menu window_sizes()
{
    Menu menu;
    for (int i = 0; i < 11; ++i) menu.push_back(item(std::string(kSizeChoices[i].Caption), 1101 + i));
    return menu;
}

Menu streaming_menu()
{
    Menu menu = numbered(311, {"Off", "0 ms", "250 ms", "500 ms", "750 ms", "1 sec", "2 sec", "3 sec", "4 sec", "5 sec",
                               "10 sec", "15 sec", "20 sec", "30 sec"});
    menu.push_back(separator());
    menu.push_back(item("Reload samples", 521));
    menu.push_back(separator());
    menu.push_back(submenu("Buffer Size",
                           numbered(1081, {"8 KB", "16 KB", "24 KB", "32 KB (default)", "48 KB", "64 KB", "128 KB"})));
    return menu;
}

Menu settings_menu()
{
    return {
        submenu("Stereo Outputs", counted(250, 20)),
        submenu("Disk Streaming", streaming_menu()),
        submenu("Multiprocessing",
                numbered(1040, {"Off", "Dual Core (2xCPU)", "Quad Core (4xCPU)", "Multi Core (8xCPU)"})),
        separator(),
        submenu("&Colorize", {item("Custom...", 351), separator()}),
        submenu("Fonts", numbered(1054, {"Dir...", "File...", "Instr...", "Reset"})),
        submenu("View",
                {item("Show outputs as mono pair L+R", 1050), item("Show hidden directories", 1130),
                 item("Show system directories", 1131), separator(), item("Large Browser", 1052),
                 item("Status Bar", 1051), item("Browser's background", 1053), item("Keyboard", 1058),
                 item("Keyboard Zones", 1094), item("Transparent Knobs", 1095), item("Mute Color: Red/Yellow", 1161),
                 separator(), submenu("Middle C", numbered(1190, {"C3", "C4", "C5"}))}),
        submenu("Window Resize", window_sizes()),
        separator(),
        submenu("Keys",
                {submenu("Key Commands", {item("Off", 1170)}),
                 submenu("Enter", {item("Off", 1178), item("On - used for loading sounds or opening folders", 1179)}),
                 submenu("Tab", {item("Off", 1180), item("On - used for switching between panels", 1181)}),
                 submenu("Capture", numbered(1175, {"Autodetect", "Windows Mode", "VST Mode"}))}),
        submenu("Mouse",
                {submenu("Mouse Wheel",
                         [] {
                             Menu wheel{item("Off", 1174), separator()};
                             for (MenuItem& speed :
                                  numbered(1061, {"1x (Default)", "2x", "3x", "4x", "5 lines", "10 lines", "15 lines",
                                                  "20 lines", "One screen at time", "Half screen at time"}))
                                 wheel.push_back(speed);
                             return wheel;
                         }())}),
        submenu("Import", {item("Clear before Patch Load", 1200), item("Clear before Sample Load", 1201)}),
        separator(),
        item("&MIDI Monitor...", 1182),
        separator(),
        item("&Reset", 185),
    };
}

Menu instrument_menu()
{
    Menu links;
    for (int i = 0; i < 16; ++i) links.push_back(item("&Link " + std::to_string(i + 1), 221 + i));
    return {
        item("&Load Instrument...", 237),
        item("&Export Instrument...", 239),
        item("&Remove instrument", 238),
        separator(),
        submenu("&Link", std::move(links)),
        separator(),
        item("&Reset", 186),
    };
}

Menu outputs_menu()
{
    Menu menu;
    for (int i = 0; i < 20; ++i) menu.push_back(item(i == 0 ? "Main" : "Out " + std::to_string(i + 1), 200 + i));
    return menu;
}

Menu filter_menu()
{
    return numbered(550,
                    {"Tonekeeper (*.bank)", "Soundfont (*.sf2)", "Giga (*.gig)", "Sfz (*.sfz)", "Emulatorx (*.exb)",
                     "Halion (*.fxp)", "Kontakt (*.nki)", "Wave (*.wav)", "Aiff (*.aif, *.aiff)", "Folders",
                     "Sample Folders 'Samples', 'Waves', 'SamplePool'", "Tonekeeper Collection (*.col)"});
}

Menu directory_menu()
{
    Menu menu{item("Root Directory...", 1000), separator()};
    for (char drive = 'C'; drive <= 'Z'; ++drive) menu.push_back(item(std::string(1, drive) + ":", 1003 + drive - 'C'));
    return menu;
}

}  // namespace

Menu menu_table(MenuId id)
{
    switch (id) {
    case MenuId::File:
        return file_menu();
    case MenuId::Settings:
        return settings_menu();
    case MenuId::Instrument:
        return instrument_menu();
    case MenuId::Channel:
        return counted(161, 16);
    case MenuId::Outputs:
        return outputs_menu();
    case MenuId::Filter:
        return filter_menu();
    case MenuId::Directory:
        return directory_menu();
    }
    return {};
}

MenuItem* find_item(Menu& menu, int command)
{
    for (MenuItem& entry : menu) {
        if (entry.Command == command && !entry.Separator && entry.Submenu.empty()) return &entry;
        if (MenuItem* inner = find_item(entry.Submenu, command)) return inner;
    }
    return nullptr;
}

const MenuItem* find_item(const Menu& menu, int command) { return find_item(const_cast<Menu&>(menu), command); }

MenuItem* find_submenu(Menu& menu, const std::string& text)
{
    for (MenuItem& entry : menu) {
        if (entry.Submenu.empty()) continue;
        if (shown_text(entry.Text) == text) return &entry;
        if (MenuItem* inner = find_submenu(entry.Submenu, text)) return inner;
    }
    return nullptr;
}

std::string shown_text(const std::string& text)
{
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace tk::editor
