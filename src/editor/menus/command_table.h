#pragma once

#include <string>
#include <vector>

#include "editor/menus/command_ids.h"

namespace tk {
struct EngineState;
}

namespace tk::editor {

class EditorWindow;
struct EditorState;

// What a command runs on.
struct Command {
    EditorWindow& Editor;
    EditorState& State;
    EngineState& Engine;
    int Part;   // the part a part-list menu was opened on, else the current part
    int Index;  // the command's position in its row
};

// What the menu rules of a row look at.
struct MenuContext {
    const EditorState& State;
    int Part;
    std::vector<std::string> Places;  // root_places(), for the directory menu only
};

// One command, or a run of numbered commands that share their rules and handler.
struct CommandRow {
    CommandId Id;
    std::vector<std::string> Texts;  // one a command, "&" marking the mnemonic
    void (*Run)(Command&) = nullptr;
    // A setting that is one flag: the command toggles it, its item is checked while set.
    int* (*Flag)(EditorState&) = nullptr;
    bool (*Checked)(const MenuContext&, int index) = nullptr;
    bool (*Disabled)(const MenuContext&, int index) = nullptr;
    std::string (*Text)(const MenuContext&, int index) = nullptr;  // when the state decides it
    int (*Shown)(const MenuContext&) = nullptr;                    // when menus show fewer than all
    bool ChangesMulti = false;                                     // refused while the multi is busy
};

const std::vector<CommandRow>& command_table();

// The row that holds `id`, and the command's index in it; Row is null for no command.
struct FoundCommand {
    const CommandRow* Row = nullptr;
    int Index = 0;
};
FoundCommand find_command(CommandId id);

}  // namespace tk::editor
