/*
 * Writes WAV files in a single pass. open checks the announced length against the 32-bit RIFF
 * sizes, then builds and writes the whole header for that frame count; write interleaves planar
 * float blocks into the chosen sample format and appends them, never past the announced count;
 * finish reports the first failed write or a short count before closing the file. The header takes
 * the plain PCM form, the float form with a fact chunk, or the extensible form, and every number
 * in it is little-endian.
 */
#include "app/wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tk {

namespace {

constexpr int kFormatPcm = 1;
constexpr int kFormatFloat = 3;
constexpr int kFormatExtensible = 0xFFFE;
// The largest value the 32-bit RIFF size field can hold.
constexpr std::int64_t kMaxRiffSize = 0xFFFFFFFFLL;
// The header and its size fields, with room to spare.
constexpr std::int64_t kHeaderRoom = 100;

// Little-endian: lowest byte first, `bytes` bytes of it.
void put(std::vector<char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void put_id(std::vector<char>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// The sub-format GUID of the extensible header: the format tag followed by the fixed tail.
void put_sub_format(std::vector<char>& out, int tag)
{
    static constexpr unsigned char kTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    put(out, static_cast<std::uint32_t>(tag), 2);
    out.insert(out.end(), kTail, kTail + sizeof kTail);
}

// More than two channels or more than 16 integer bits need the extensible header.
std::vector<char> header(int channels, int rate, WavSampleFormat format, std::uint32_t dataBytes)
{
    // Examples: stereo s16 gives a 16-byte fmt chunk and no fact chunk; stereo f32 an 18-byte fmt
    // and a 12-byte fact chunk; s24, or more than two channels, the 40-byte extensible fmt.
    int bytes = bytes_per_sample(format);
    int tag = format == WavSampleFormat::Float32 ? kFormatFloat : kFormatPcm;
    bool extensible = channels > 2 || format == WavSampleFormat::Int24;
    std::uint32_t fmtSize = extensible ? 40 : (tag == kFormatFloat ? 18 : 16);
    std::uint32_t factSize = tag == kFormatFloat ? 12 : 0;
    std::vector<char> out;
    put_id(out, "RIFF");
    // The RIFF size counts all that follows this field: the WAVE id, the fmt chunk with its 8-byte
    // header, the fact chunk, the 8-byte data header and the samples.
    put(out, 4 + 8 + fmtSize + factSize + 8 + dataBytes, 4);
    put_id(out, "WAVE");
    put_id(out, "fmt ");
    put(out, fmtSize, 4);
    put(out, static_cast<std::uint32_t>(extensible ? kFormatExtensible : tag), 2);
    put(out, static_cast<std::uint32_t>(channels), 2);
    put(out, static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame (the block alignment).
    put(out, static_cast<std::uint32_t>(rate * channels * bytes), 4);
    put(out, static_cast<std::uint32_t>(channels * bytes), 2);
    put(out, static_cast<std::uint32_t>(8 * bytes), 2);
    // The extension size: 22 bytes follow in the extensible form, none in the plain float form.
    if (fmtSize > 16) put(out, extensible ? 22 : 0, 2);
    if (extensible) {
        // Every bit of the container is a valid bit.
        put(out, static_cast<std::uint32_t>(8 * bytes), 2);
        put(out, channels == 2 ? 3 : 0, 4);  // front left and right; no layout beyond a pair
        put_sub_format(out, tag);
    }
    if (factSize) {
        put_id(out, "fact");
        put(out, 4, 4);
        // The frame count, as the data size over the bytes per frame.
        put(out, dataBytes / static_cast<std::uint32_t>(channels * bytes), 4);
    }
    put_id(out, "data");
    put(out, dataBytes, 4);
    return out;
}

void put_sample(char* out, float value, WavSampleFormat format)
{
    if (format == WavSampleFormat::Float32) {
        std::memcpy(out, &value, 4);
        return;
    }
    // Integer formats clip to -1..1 before scaling so the result fits; in s16, 1.5 writes 32767
    // and -1.0 writes -32767.
    float clipped = std::clamp(value, -1.0f, 1.0f);
    int bytes = bytes_per_sample(format);
    float scale = format == WavSampleFormat::Int24 ? 8388607.0f : 32767.0f;
    // Through int32 so negative values keep their two's-complement bits; the low `bytes` bytes go
    // out little-endian.
    auto integer = static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lrint(clipped * scale)));
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((integer >> (8 * i)) & 0xFF);
}

}  // namespace

int bytes_per_sample(WavSampleFormat format)
{
    switch (format) {
    case WavSampleFormat::Float32:
        return 4;
    case WavSampleFormat::Int24:
        return 3;
    case WavSampleFormat::Int16:
        return 2;
    }
    return 4;
}

std::int64_t max_wav_frames(int channels, WavSampleFormat format)
{
    // For stereo s16: (4294967295 - 100) / 4 = 1073741798 frames. max(channels, 1) keeps a zero
    // channel count from dividing by zero.
    return (kMaxRiffSize - kHeaderRoom) / (std::max(channels, 1) * bytes_per_sample(format));
}

bool WavWriter::open(const std::string& path, int channels, int sampleRate, WavSampleFormat format, std::int64_t frames,
                     std::string& error)
{
    // Compared before multiplying, so that no frame count can overflow the size.
    if (channels < 1 || frames < 0 || frames > max_wav_frames(channels, format)) {
        error = "the audio is too long for a WAV file (4 GB at most)";
        return false;
    }
    // The check above keeps this within 32 bits.
    const std::int64_t dataBytes = frames * channels * bytes_per_sample(format);
    // Clears a failure left from an earlier file written by the same writer.
    problem_.clear();
    if (!file_.create(path, error)) return false;
    channels_ = channels;
    format_ = format;
    announced_ = frames;
    written_ = 0;
    std::vector<char> head = header(channels, sampleRate, format, static_cast<std::uint32_t>(dataBytes));
    return file_.write(head.data(), head.size(), error);
}

void WavWriter::write(const float* const* channels, int frames)
{
    // Clamps to the frames still announced, so extra frames never grow the data beyond what the
    // header says.
    frames = static_cast<int>(std::min<std::int64_t>(frames, announced_ - written_));
    if (frames <= 0) return;
    int bytes = bytes_per_sample(format_);
    interleaved_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_ * bytes));
    char* out = interleaved_.data();
    // Frame by frame, each frame holding one sample per channel in channel order.
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels_; ++c, out += bytes) put_sample(out, channels[c][f], format_);
    // After the first failed write, later blocks skip the file but still count, so finish reports
    // that first failure rather than a short count.
    if (problem_.empty() && !file_.write(interleaved_.data(), interleaved_.size(), problem_)) return;
    written_ += frames;
}

bool WavWriter::finish(std::string& error)
{
    if (!problem_.empty()) {
        error = problem_;
        return false;
    }
    // Fewer frames than announced would leave the header's sizes wrong.
    if (written_ != announced_) {
        // Left unfinished, the file keeps its temporary name, which goes with the writer.
        error = file_.path() + " is incomplete";
        return false;
    }
    return file_.close(error);
}

}  // namespace tk
