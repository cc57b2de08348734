#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/prompts/user_prompts.h"

namespace tk {
struct FontSetting;
}

namespace tk::editor {

class EditorWindow;

// [user-interface thread] Each dialog runs modally until closed; `idle` keeps the windows
// behind it painted, and it opens over `owner` (a window id; 0 for none). Without a
// display they answer as the headless prompts do.

// A message box: OK, or Yes and No for a question. Escape answers Cancel (No for a question).
platform::PromptAnswer run_message_box(const std::string& caption, const std::string& text, platform::MessageKind kind,
                                       const std::function<void()>& idle, unsigned long owner = 0);

enum class FileDialogMode { Open, Save, Folder };

// Open, save and folder choice: a path typed into the edit line, or picked from the list
// of the folder's entries (folders first; files matching the filter's patterns), with the
// recent folders. `filter` holds "description|patterns" pairs joined by "|", patterns
// separated by ";". Empty when cancelled.
std::string run_file_dialog(FileDialogMode mode, const std::string& title, const std::string& start,
                            const std::string& filter, const std::function<void()>& idle, unsigned long owner = 0);

// How a dialog asks for a file: (title, start, filter) to the chosen path or empty.
using ChooseFile = std::function<std::string(const std::string&, const std::string&, const std::string&)>;

// "Missing Files": the sixteen parts with their files; "..." on an unresolved part picks
// another file through `choose` and hands it to `relocate`. OK once nothing is unresolved.
platform::PromptAnswer run_missing_files_dialog(std::vector<platform::MissingFileRow> rows,
                                                const platform::RelocateMissingFile& relocate, const ChooseFile& choose,
                                                const std::function<void()>& idle, unsigned long owner = 0);

// "Max. Polyphony": the engine's polyphony limit on a track bar, 1..256 voices.
void run_polyphony_dialog(EditorWindow& editor);
// "MIDI Automation...": the two controller smoothing times.
void run_automation_dialog(EditorWindow& editor);
// The installed faces (through fontconfig), a size and bold; true when `font` was changed.
bool run_font_dialog(EditorWindow& editor, FontSetting& font);

}  // namespace tk::editor
