#pragma once

#include <string>

namespace tk::editor {

struct EditorState;

// What to load into a part: a whole file, or one preset of a multi-preset file.
struct LoadSource {
    std::string Path;
    int PresetIndex = -1;  // -1: the whole file (every preset of a bank)
};

// [user-interface thread] Loads `source` into `part` as the browser does: a free pool
// record, the file in bank mode (or the one preset), the part pointed at it with its
// links, overrides cleared as the settings ask, unused instruments released, the browser
// view remembered for the part, and the General MIDI autoload. False when nothing was
// loaded (another load running, no free record, the file refused).
bool load_into_part(EditorState& state, int part, const LoadSource& source);

// The browser's cursor item as a load source; empty path when it does not load.
LoadSource cursor_source(const EditorState& state);

// [user-interface thread] A sample file dropped on `key` (1..127) of the keyboard: added
// to the current part's instrument on that key alone.
bool drop_sample_on_key(EditorState& state, int key, const std::string& path);

}  // namespace tk::editor
