#pragma once

#include <string>
#include <vector>

#include "editor/menus/command_ids.h"

namespace tk::editor {

// The editor's sub-menus, for the code that changes one after the table built it.
enum class SubmenuId {
    None,
    Quality,
    MasterLevel,
    VelocitySensitivity,
    StereoOutputs,
    DiskStreaming,
    BufferSize,
    Multiprocessing,
    Colorize,
    Fonts,
    View,
    MiddleC,
    WindowResize,
    Keys,
    KeyCommands,
    Enter,
    Tab,
    Capture,
    Mouse,
    MouseWheel,
    Import,
    Link,
};

// One entry of a pop-up menu; "&" marks the mnemonic letter, as in the tables.
struct MenuItem {
    std::string Text;
    int Command = 0;  // 0 for separators and sub-menus
    bool Checked = false;
    bool Disabled = false;
    bool Separator = false;
    std::vector<MenuItem> Submenu;
    SubmenuId Id = SubmenuId::None;
};

using Menu = std::vector<MenuItem>;

// The program's seven pop-up menus.
enum class MenuId { File, Settings, Instrument, Channel, Outputs, Filter, Directory };

// A menu as its table lists it, before it is prepared for the current state.
Menu menu_table(MenuId id);

// The item with `command`, searched through the sub-menus; null when there is none.
MenuItem* find_item(Menu& menu, CommandId command);
const MenuItem* find_item(const Menu& menu, CommandId command);
// The sub-menu entry `id`, searched through the sub-menus.
MenuItem* find_submenu(Menu& menu, SubmenuId id);

// The text as shown: "&&" is one "&", a single "&" only marks the mnemonic.
std::string shown_text(const std::string& text);

}  // namespace tk::editor
