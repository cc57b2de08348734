#pragma once

#include <functional>
#include <string>

namespace tk {

struct EngineState;
struct MultiDocument;
namespace platform {
class UserPrompts;
}

// What the multi commands of the editor's menus work on. `WriteSettings`
// rewrites the settings file after the last multi folder changed.
struct MultiCommandContext {
    MultiDocument& Document;
    EngineState& Engine;
    platform::UserPrompts& Prompts;
    std::function<void()> WriteSettings;
    bool EditorShowing = false;
};

// [user-interface thread] "&Open...": asks for a multi file and loads it.
// Returns true when a file was chosen.
bool open_multi(const MultiCommandContext& context);

// [user-interface thread] Opens the multi file at `path` without asking.
void open_multi_file(const MultiCommandContext& context, const std::string& path);

// [user-interface thread] "&Save As...": asks for a file name and writes the
// multi there. Returns true when the file was written.
bool save_multi_as(const MultiCommandContext& context);

// [user-interface thread] Writes the multi text to `path`; tells the user
// when the file cannot be created.
bool save_multi_file(const MultiCommandContext& context, const std::string& path);

// [user-interface thread] File menu "&Reset": after the user confirms, every
// part is emptied and the globals return to their defaults (the MIDI filter stays).
bool reset_multi(const MultiCommandContext& context);

// [user-interface thread] Instrument menu "&Reset" for `part`: after the user
// confirms, the part loses its instrument and its settings.
bool reset_part(const MultiCommandContext& context, int part);

}  // namespace tk
