#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tk::platform {

enum class MessageKind { Information, Warning, Error, Question };
enum class PromptAnswer { Ok, Cancel, Yes, No };

// One part in the "Missing Files" dialog.
struct MissingFileRow {
    int Part = 0;  // 0-based
    std::string PresetName;
    int PresetNr = 0;
    std::string FilePath;
    bool Unresolved = false;
    bool FileMissing = false;  // the file itself is nowhere, rather than the preset in it
};

// The dialog's way back to the loader: `path` chosen for `part`; the loader
// keeps it only when fewer parts stay unresolved, and returns the rows as they are now.
using RelocateMissingFile = std::function<std::vector<MissingFileRow>(int part, const std::string& path)>;

// How code below the editor reaches the user: the editor implements it with
// windows, the command-line programs headlessly. [user-interface thread]
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    virtual PromptAnswer message(const std::string& caption, const std::string& text, MessageKind kind) = 0;
    // Empty when cancelled.
    virtual std::string choose_folder(const std::string& title, const std::string& start) = 0;
    // `filter` holds "description|pattern" pairs joined by "|".
    virtual std::string choose_file(const std::string& title, const std::string& start, const std::string& filter) = 0;
    // A file name to write to, for a file that may not exist yet; empty when cancelled.
    virtual std::string choose_save_file(const std::string&, const std::string&, const std::string&) { return {}; }
    // "Missing Files": the sixteen parts, some unresolved. Ok once the user
    // confirmed with nothing unresolved; Cancel leaves the parts as they are.
    virtual PromptAnswer missing_files(const std::vector<MissingFileRow>&, const RelocateMissingFile&)
    {
        return PromptAnswer::Cancel;
    }
    // Whether a dialog asked now would be on the user's screen.
    virtual bool shows_dialogs() const { return false; }
    // Progress of a long operation, 0..1000.
    virtual void progress(int permille) = 0;
    // Lets the window stay alive during long work; `ms` is the most it may take.
    virtual void pump_messages(int ms) = 0;
};

// Shows nothing and answers "cancel": for benchmarks and fuzzing, where
// nobody is there to read a message.
class SilentPrompts final : public UserPrompts {
public:
    PromptAnswer message(const std::string&, const std::string&, MessageKind) override { return PromptAnswer::Cancel; }
    std::string choose_folder(const std::string&, const std::string&) override { return {}; }
    std::string choose_file(const std::string&, const std::string&, const std::string&) override { return {}; }
    void progress(int) override {}
    void pump_messages(int) override {}
};

}  // namespace tk::platform
