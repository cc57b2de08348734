#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompts/user_prompts.h"

namespace tk::test {

// Records what was asked, for tests.
class RecordingPrompts final : public platform::UserPrompts {
public:
    platform::PromptAnswer message(const std::string& caption, const std::string& text, platform::MessageKind) override
    {
        Messages.push_back(caption + ": " + text);
        return Answer;
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return OpenFile; }
    std::string choose_save_file(const std::string&, const std::string&, const std::string&) override
    {
        return SaveFile;
    }
    // Picks the files of `Relocations` in order, then answers Ok when nothing stays unresolved.
    // Without dialogs it cancels unseen, as a closed editor does.
    platform::PromptAnswer missing_files(const std::vector<platform::MissingFileRow>& rows,
                                         const platform::RelocateMissingFile& relocate) override
    {
        if (!ShowsDialogs) return platform::PromptAnswer::Cancel;
        MissingFileCalls.push_back(rows);
        std::vector<platform::MissingFileRow> now = rows;
        for (const auto& [part, path] : Relocations) now = relocate(part, path);
        Relocations.clear();
        bool allFound = std::none_of(now.begin(), now.end(), [](const auto& row) { return row.Unresolved; });
        return allFound ? platform::PromptAnswer::Ok : platform::PromptAnswer::Cancel;
    }
    bool shows_dialogs() const override { return ShowsDialogs; }
    void progress(int permille) override { LastProgress = permille; }
    void pump_messages(int) override {}

    std::vector<std::string> Messages;
    platform::PromptAnswer Answer = platform::PromptAnswer::Cancel;  // to every message
    std::string OpenFile;                                            // the answer of the open dialog
    std::string SaveFile;                                            // the answer of the save dialog
    std::vector<std::pair<int, std::string>> Relocations;            // (part, file) picked in "Missing Files"
    std::vector<std::vector<platform::MissingFileRow>> MissingFileCalls;
    int LastProgress = -1;
    bool ShowsDialogs = true;  // as an open editor's
};

}  // namespace tk::test
