#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tk {

// One "*key value" of a multi text.
struct MultiToken {
    std::string Key;    // lower case; empty when 120 characters or longer
    std::string Value;  // at most 2048 characters, may contain spaces
    float Number = 0;   // the value scanned as a float when it starts like a number
    int Rounded = 0;    // Number rounded half away from zero
};

// Finds the next key at or after `position` and moves `position` past its
// value. False at the end of the text.
bool next_multi_token(std::string_view text, std::size_t& position, MultiToken& token);

}  // namespace tk
