/*
 * Routes each user prompt either to the program's own dialogs or to the headless prompts, deciding
 * on every call from whether the editor's window exists. Shown dialogs run modally over the
 * editor's window id with an idle callback that calls the editor's idle, so the editor keeps
 * painting while a dialog waits. Progress goes into the editor state and repaints only the
 * counters.
 */
#include "editor/dialogs/editor_prompts.h"

#include "editor/dialogs/editor_dialogs.h"
#include "editor/window/editor_window.h"

namespace tk::editor {

// Checked on each call, so a prompt made after the editor's window closed takes the headless form.
bool EditorPrompts::shown() const { return const_cast<EditorWindow&>(editor_).window() != nullptr; }

platform::PromptAnswer EditorPrompts::message(const std::string& caption, const std::string& text,
                                              platform::MessageKind kind)
{
    if (!shown()) return headless_.message(caption, text, kind);
    return run_message_box(caption, text, kind, [this] { editor_.idle(); }, editor_.window_id());
}

std::string EditorPrompts::choose_folder(const std::string& title, const std::string& start)
{
    if (!shown()) return headless_.choose_folder(title, start);
    return run_file_dialog(FileDialogMode::Folder, title, start, "", [this] { editor_.idle(); }, editor_.window_id());
}

std::string EditorPrompts::choose_file(const std::string& title, const std::string& start, const std::string& filter)
{
    if (!shown()) return headless_.choose_file(title, start, filter);
    return run_file_dialog(
        FileDialogMode::Open, title, start, filter, [this] { editor_.idle(); }, editor_.window_id());
}

std::string EditorPrompts::choose_save_file(const std::string& title, const std::string& start,
                                            const std::string& filter)
{
    if (!shown()) return headless_.choose_save_file(title, start, filter);
    return run_file_dialog(
        FileDialogMode::Save, title, start, filter, [this] { editor_.idle(); }, editor_.window_id());
}

platform::PromptAnswer EditorPrompts::missing_files(const std::vector<platform::MissingFileRow>& rows,
                                                    const platform::RelocateMissingFile& relocate)
{
    if (!shown()) return headless_.missing_files(rows, relocate);
    // Relocation picks go back through choose_file, so they get the same shown-or-headless choice
    // as any other file prompt.
    auto choose = [this](const std::string& title, const std::string& start, const std::string& filter) {
        return choose_file(title, start, filter);
    };
    return run_missing_files_dialog(rows, relocate, choose, [this] { editor_.idle(); }, editor_.window_id());
}

void EditorPrompts::progress(int permille)
{
    if (!shown()) {
        headless_.progress(permille);
        return;
    }
    // Stored in the editor's state and drawn by a counters-only repaint rather than a full redraw.
    editor_.state().Progress = permille;
    editor_.repaint(Redraw::Counters);
}

void EditorPrompts::pump_messages(int)
{
    // The wait time is not used, and while the window is closed nothing is pumped, not even
    // through the headless prompts.
    if (shown()) editor_.idle();
}

}  // namespace tk::editor
