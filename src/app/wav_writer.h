#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/output_file.h"

namespace tk {

enum class WavSampleFormat { Float32, Int24, Int16 };

// Writes a WAV file whose length is known before the first frame, so the header is
// written once, up front, and the frames stream after it. The file gets its name only
// when finished whole.
class WavWriter {
public:
    // False with a reason when the file cannot be created or would pass the format's
    // 4 GB limit.
    bool open(const std::string& path, int channels, int sampleRate, WavSampleFormat format, std::int64_t frames,
              std::string& error);

    // Appends `frames` frames from planar channel buffers; the integer formats are clipped.
    void write(const float* const* channels, int frames);

    // False with a reason when a write failed or fewer frames came than announced.
    bool finish(std::string& error);

private:
    platform::OutputFile file_;
    std::string problem_;  // of the first write that failed
    int channels_ = 0;
    WavSampleFormat format_ = WavSampleFormat::Float32;
    std::int64_t announced_ = 0;
    std::int64_t written_ = 0;
    std::vector<char> interleaved_;
};

int bytes_per_sample(WavSampleFormat format);

// The most frames of `channels` channels that a WAV file can hold: its sizes
// are 32-bit.
std::int64_t max_wav_frames(int channels, WavSampleFormat format);

}  // namespace tk
