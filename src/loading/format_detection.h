#pragma once

#include <string_view>

namespace tk {

namespace platform {
class ByteSource;
}

// What content and extension say a file is; the dispatcher runs the
// importer that belongs to the code.
enum FormatType : int {
    kFormatTypeUnknown = -1,
    kFormatTypeSoundFont2 = 0,
    kFormatTypeGiga = 1,
    kFormatTypeSth = 5,
    kFormatTypeDls = 7,
    kFormatTypeSoundFontPacked = 8,
    kFormatTypeMs10100 = 9,
    kFormatTypeSts = 10,
    kFormatTypeAprg = 11,
    kFormatTypeHalion = 12,
    kFormatTypeKontakt = 13,
    kFormatTypeSfz = 14,
    kFormatTypeWusik = 15,
    kFormatTypeEmulatorX = 17,
    kFormatTypeNativeBank = 18,
    kFormatTypeDash = 19,
    kFormatTypeRenoise = 20,
    kFormatTypeTvn = 21,
};

// Reads at most the first 32 bytes. Content overrides the extension.
int detect_format(const platform::ByteSource& file, std::string_view path);

}  // namespace tk
