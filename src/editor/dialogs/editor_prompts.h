#pragma once

#include "platform/prompts/headless_prompts.h"

namespace tk::editor {

class EditorWindow;

// How the plug-in reaches the user while its editor exists: message boxes, file and
// folder choice in the program's dialogs, progress in the header's bar. While the
// editor's window is closed every prompt takes the headless form.
class EditorPrompts final : public platform::UserPrompts {
public:
    explicit EditorPrompts(EditorWindow& editor) : editor_(editor) {}

    platform::PromptAnswer message(const std::string& caption, const std::string& text,
                                   platform::MessageKind kind) override;
    std::string choose_folder(const std::string& title, const std::string& start) override;
    std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) override;
    std::string choose_save_file(const std::string& title, const std::string& start,
                                 const std::string& filter) override;
    platform::PromptAnswer missing_files(const std::vector<platform::MissingFileRow>& rows,
                                         const platform::RelocateMissingFile& relocate) override;
    bool shows_dialogs() const override { return shown(); }
    void progress(int permille) override;
    void pump_messages(int ms) override;

private:
    bool shown() const;

    EditorWindow& editor_;
    platform::HeadlessPrompts headless_;
};

}  // namespace tk::editor
