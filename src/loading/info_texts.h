#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_information.h"

// The texts of a RIFF "INFO" list (SoundFont 2, DLS and Giga files) and the
// field of the file-information record each one fills.
namespace tk {

// Longer texts are cut here.
constexpr std::size_t kInfoTextLimit = 512;

struct InfoTextField {
    char Id[5];        // the sub-chunk of "INFO"
    const char* Name;  // the field's name, as `inspect` shows it
    std::string FileInformation::*Text;
};

extern const std::array<InfoTextField, 18> kInfoTextFields;

// The field that the "INFO" sub-chunk `id` fills; nullptr for other chunks.
std::string* info_text(FileInformation& info, const char* id);

// A text as it is stored: up to its first zero byte and at most kInfoTextLimit characters.
std::string info_text_value(std::string_view body);

// The texts of `info` as the body of a RIFF "LIST" chunk: "INFO", then a sub-chunk for each
// text given, zero-ended and padded to an even size. Empty when no text is given.
std::vector<std::uint8_t> info_list_body(const FileInformation& info);

// Fills `info` from such a body; false when it is no "INFO" list. A sub-chunk running past
// the end ends the walk.
bool read_info_list(const std::uint8_t* body, std::size_t size, FileInformation& info);

}  // namespace tk
