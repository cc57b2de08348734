#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "loading/sfz/sfz_importer.h"

// The text level of SFZ files: comments, #define and #include, section
// headers and opcodes.
namespace tk::sfz {

struct Location {
    const std::string* File = nullptr;
    int Line = 1;
    int Column = 1;
};

// What went wrong while reading, for one message to the user at the end.
class Messages {
public:
    void add(const Location& where, std::string_view what);
    void add(std::string line);
    bool empty() const { return lines_.empty(); }
    int count() const { return static_cast<int>(lines_.size()) + more_; }
    const std::vector<std::string>& lines() const { return lines_; }
    // The lines kept, and how many more there were.
    std::string text() const;

private:
    std::vector<std::string> lines_;
    int more_ = 0;
};

// Text cut short for a one-line message, with control characters shown as '?'.
std::string shown(std::string_view text, std::size_t limit = 40);

// What the reader finds, in file order, with includes read in place.
class TextEvents {
public:
    virtual ~TextEvents() = default;
    // A section header such as "region", in lower case; empty for a malformed
    // header, whose opcodes belong to no section.
    virtual void header(std::string_view name, const Location& where) = 0;
    // An opcode with its value after #define substitution. The value of
    // "sample" and "default_path" runs on over spaces; it may be empty.
    virtual void opcode(std::string_view name, std::string_view value) = 0;
};

// Reads the SFZ text `file` found at `path` and the files it includes.
// Returns false only when the main file is too large to be read.
bool read_sfz_text(const platform::ByteSource& file, const std::string& path, const SfzIncludeSource& files,
                   TextEvents& events, Messages& messages);

// Opcode names whose value is a path and may contain spaces.
bool takes_path(std::string_view lowerName);

}  // namespace tk::sfz
