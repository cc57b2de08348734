#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk::platform {
class UserPrompts;
}

namespace tk {

// Where in a file a message points: a byte offset in a binary file, a line
// and column in a text file, or neither. `File` is set when the place lies in
// another file than the one imported (an included text, an extension file).
struct FilePlace {
    std::string File;
    std::int64_t Offset = -1;  // -1: none
    int Line = 0;              // 1-based; 0: none
    int Column = 0;

    static FilePlace at_byte(std::int64_t offset, std::string file = {});
    static FilePlace at_line(int line, int column, std::string file = {});
};

struct ImportMessage {
    std::string Text;
    FilePlace Place;
};

// What an importer has to tell about one file: why nothing could be loaded
// from it, or the damage it worked around while loading the rest. Every
// importer fills one; the loader shows it, or hands it to its caller.
class ImportReport {
public:
    // Notes kept word for word; the rest are only counted.
    static constexpr std::size_t kKeptNotes = 12;

    // The first refusal stands; later ones are usually its consequences.
    void refuse(std::string text, FilePlace place = {});
    void note(std::string text, FilePlace place = {});

    bool refused() const { return refused_; }
    const ImportMessage& refusal() const { return refusal_; }
    const std::vector<ImportMessage>& notes() const { return notes_; }
    long long note_count() const { return noteCount_; }
    bool empty() const { return !refused_ && noteCount_ == 0; }

    // One line per message, naming `file` unless the place names another:
    // "FILE:LINE:COLUMN: text", "FILE: byte N: text" or "FILE: text". A
    // refusal is the only line; otherwise the notes kept follow one another,
    // then "(and N more problems)".
    std::vector<std::string> lines(const std::string& file) const;

private:
    bool refused_ = false;
    ImportMessage refusal_;
    std::vector<ImportMessage> notes_;
    long long noteCount_ = 0;
};

// [user-interface thread] Shows `report` about `file` as one message: an
// error when the file was refused, else a warning; nothing when it is empty.
// A single line is the whole message; several follow a heading.
void show_report(const ImportReport& report, const std::string& file, platform::UserPrompts& prompts);

// The refusal for a file the system would not open, with the system's reason.
std::string cannot_be_opened(const std::string& why);

// `text` fit for a one-line message: control characters become '?', and text
// beyond `limit` characters is cut, with "..." after it.
std::string printable(std::string_view text, std::size_t limit);

}  // namespace tk
