#pragma once

#include <string>
#include <vector>

#include "platform/prompts/user_prompts.h"

namespace tk::test {

// Records what was asked, for tests.
class RecordingPrompts final : public platform::UserPrompts {
public:
    platform::PromptAnswer message(const std::string& caption, const std::string& text, platform::MessageKind) override
    {
        Messages.push_back(caption + ": " + text);
        return platform::PromptAnswer::Cancel;
    }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int permille) override { LastProgress = permille; }
    void pump_messages(int) override {}

    std::vector<std::string> Messages;
    int LastProgress = -1;
};

}  // namespace tk::test
