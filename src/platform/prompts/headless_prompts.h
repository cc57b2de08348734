#pragma once

#include <string>
#include <vector>

#include "platform/prompts/user_prompts.h"

namespace tk::platform {

// No display: messages go to stderr, every line after their caption; progress
// is a bar when stderr is a terminal, and every choice is answered "cancel".
class HeadlessPrompts final : public UserPrompts {
public:
    PromptAnswer message(const std::string& caption, const std::string& text, MessageKind kind) override;
    std::string choose_folder(const std::string& title, const std::string& start) override;
    std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) override;
    // Lists the unresolved parts on stderr and answers Cancel.
    PromptAnswer missing_files(const std::vector<MissingFileRow>& rows, const RelocateMissingFile& relocate) override;
    void progress(int permille) override;
    void pump_messages(int ms) override;

private:
    int shownPermille_ = -1;
};

}  // namespace tk::platform
