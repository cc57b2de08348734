#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loading/import_report.h"
#include "platform/files/byte_source.h"

// Header reading of WAV (RIFF/WAVE) and AIFF/AIFC files: where the frames lie
// and how they are to be played. Frames are never decoded here; the sample
// data loader reads them from `data_offset` later.
namespace tk {

// Values of `AudioFileInfo::format`.
enum AudioFormatCode : std::int16_t {
    kFormatPcm = 1,
    kFormatFloat = 3,
    kFormatExtensible = static_cast<std::int16_t>(0xFFFE),
};

struct AudioFileInfo {
    std::int16_t bits = 16;  // per sample, rounded up to a multiple of 8
    std::int16_t loop_on = 0;
    std::int16_t channels = 1;
    std::int16_t format = 0;  // AudioFormatCode, or the WAV format tag as found
    std::int32_t loop_start = 0;
    std::int32_t loop_end = 0;  // exclusive
    std::int32_t data_bytes = 0;
    std::int32_t data_offset = 0;
    float rate = 44100.0f;
    std::uint8_t big_endian = 0;
    std::string name;  // file name without its folder, extension kept
};

// Sample rates outside this range are refused.
constexpr double kMinSampleRate = 1.0;
constexpr double kMaxSampleRate = 1000000.0;

// Reads the header of a WAV or AIFF file from `source` (a file that does not
// start as an AIFF is walked as RIFF chunks) into `info`; `name` is left as it
// is. Returns the frame count, or 0 when the file cannot be played, with the
// reason in `report` (replaced); otherwise `report` notes the damage that was
// worked around.
int read_header(const platform::ByteSource& source, AudioFileInfo& info, ImportReport* report = nullptr);

}  // namespace tk
