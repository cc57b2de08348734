#pragma once

#include <cstdint>

#include "loading/audio/audio_file_reader.h"
#include "loading/building/staging.h"

namespace tk {

// Where a WAV or AIFF file's frames lie and how they are encoded, as a staging sample
// names them; the loop is the caller's to take or leave.
inline void describe_from_audio_header(StagingSample& sample, const AudioFileInfo& info)
{
    sample.DataOffset = info.data_offset;
    sample.DataLength = info.data_bytes;
    sample.ByteOrder = info.big_endian;
    sample.Format = info.format;
    sample.Rate = info.rate;
    sample.Bits = info.bits;
    sample.Channels = info.channels;
    sample.Stereo = info.channels == 2 ? 1 : 0;
    sample.BytesPerFrame = static_cast<std::int16_t>(info.channels * (info.bits / 8));
}

}  // namespace tk
