#pragma once

#include <cstdint>
#include <string_view>

namespace tk {

// The MIDI note named in a file name such as "Piano_F#2_soft.wav" (C3 is 60),
// or -1. Only uppercase note letters A to H count, H being B natural and B
// B flat, and the note must be set apart by spaces or underscores.
std::int16_t root_key_from_name(std::string_view fileName);

}  // namespace tk
