#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "loading/import_report.h"
#include "loading/sfz/sfz_importer.h"

// The text level of SFZ files: comments, #define and #include, section
// headers and opcodes.
namespace tk::sfz {

struct Location {
    const std::string* File = nullptr;
    int Line = 1;
    int Column = 1;

    FilePlace place() const { return FilePlace::at_line(Line, Column, File ? *File : std::string()); }
};

// What the reader finds, in file order, with includes read in place.
class TextEvents {
public:
    virtual ~TextEvents() = default;
    // A section header such as "region", in lower case; empty for a malformed
    // header, whose opcodes belong to no section.
    virtual void header(std::string_view name, const Location& where) = 0;
    // An opcode with its value after #define substitution, `where` its name starts. The
    // value of "sample" and "default_path" runs on over spaces; it may be empty.
    virtual void opcode(std::string_view name, std::string_view value, const Location& where) = 0;
};

// Reads the SFZ text `file` found at `path` and the files it includes,
// noting what it skips in `report`. Returns false, refused, only when the
// main file is too large to be read.
bool read_sfz_text(const platform::ByteSource& file, const std::string& path, const SfzIncludeSource& files,
                   TextEvents& events, ImportReport& report);

// Opcode names whose value is a path and may contain spaces.
bool takes_path(std::string_view lowerName);

}  // namespace tk::sfz
