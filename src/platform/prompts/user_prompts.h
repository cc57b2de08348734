#pragma once

#include <string>

namespace tk::platform {

enum class MessageKind { Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// How code below the editor reaches the user: the editor implements it with
// windows, the command-line programs headlessly. [user-interface thread]
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual PromptAnswer message(const std::string& caption, const std::string& text, MessageKind kind) = 0;
    // Empty when cancelled.
    virtual std::string choose_folder(const std::string& title, const std::string& start) = 0;
    virtual std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) = 0;
    // Progress of a long operation, 0..1000.
    virtual void progress(int permille) = 0;
    // Lets the window stay alive during long work; `ms` is the most it may take.
    virtual void pump_messages(int ms) = 0;
};

// No display: messages go to stderr with their caption, progress is a bar when
// stderr is a terminal, and every choice is answered "cancel".
class HeadlessPrompts final : public UserPrompts {
public:
    PromptAnswer message(const std::string& caption, const std::string& text, MessageKind kind) override;
    std::string choose_folder(const std::string& title, const std::string& start) override;
    std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) override;
    void progress(int permille) override;
    void pump_messages(int ms) override;

private:
    int shownPermille_ = -1;
};

}  // namespace tk::platform
