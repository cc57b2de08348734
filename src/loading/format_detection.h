#pragma once

#include <string_view>

namespace tk {

namespace platform {
class ByteSource;
}

// What content and extension say a file is; the dispatcher runs the
// importer that belongs to the code. The numbers are the stored codes.
enum class FormatType : int {
    AudioFile = -2,  // a single WAV or AIFF file, which detection does not report
    Unknown = -1,
    SoundFont2 = 0,
    Giga = 1,
    Sth = 5,
    Dls = 7,
    SoundFontPacked = 8,
    Ms10100 = 9,
    Sts = 10,
    Aprg = 11,
    Halion = 12,
    Kontakt = 13,
    Sfz = 14,
    Wusik = 15,
    EmulatorX = 17,
    NativeBank = 18,
    Dash = 19,
    Renoise = 20,
    Tvn = 21,
};

// Reads at most the first 32 bytes. Content overrides the extension.
FormatType detect_format(const platform::ByteSource& file, std::string_view path);

}  // namespace tk
