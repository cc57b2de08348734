#include "loading/building/sample_data.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/records.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

// Frames of the preload are counted in whole groups of this many.
constexpr std::int64_t kPreloadStep = 8;
// A preload must leave more than this many frames to the streamer, or the
// whole sample is kept resident.
constexpr std::int64_t kPreloadMargin = 32;

bool loadable_frame_count(const SampleInfo& s) { return s.FrameCount > 0 && s.FrameCount <= kMaxSampleFrames; }

// Bytes of one frame of one stream (each stream of a two-stream sample holds `Channels`).
std::int64_t stream_frame_bytes(const SampleInfo& s)
{
    return static_cast<std::int64_t>(s.bytes_per_sample()) * s.Channels;
}

void drop_frames(SampleInfo& s)
{
    s.Block = SampleBlock{};
    s.Block2 = SampleBlock{};
    s.Data = nullptr;
    s.Data2 = nullptr;
}

std::int64_t resident_frames(const SampleInfo& s, std::int64_t frames, int preloadMs)
{
    // Eight-bit data are small enough to keep whole.
    if (sample_encoding(s.Bits) == SampleEncoding::Unsigned8 || preloadMs == 0) return frames;
    const double preload = static_cast<double>(preloadMs) * static_cast<double>(s.SampleRate) / 1000.0;
    if (!(preload >= kPreloadStep)) return frames;  // also a NaN rate
    const std::int64_t p =
        static_cast<std::int64_t>(std::min(preload, static_cast<double>(frames))) & ~(kPreloadStep - 1);
    return p + kPreloadMargin < frames ? p : frames;
}

// AIFF stores 8-bit frames signed; the kernels read them offset by 128.
void to_little_endian(std::uint8_t* bytes, std::size_t count, int bytesPerSample)
{
    if (bytesPerSample == 1) {
        for (std::size_t i = 0; i < count; ++i) bytes[i] ^= 0x80;
        return;
    }
    const auto width = static_cast<std::size_t>(bytesPerSample);
    for (std::size_t at = 0; at + width <= count; at += width) std::reverse(bytes + at, bytes + at + width);
}

}  // namespace

void read_sample_frames(SampleInfo& sample, const std::string& instrumentPath, int preloadMs,
                        platform::UserPrompts* prompts)
{
    drop_frames(sample);
    sample.ResidentFrames = 0;
    std::memset(sample.LoopHead, 0, sizeof sample.LoopHead);
    std::memset(sample.LoopHead2, 0, sizeof sample.LoopHead2);
    const std::int64_t frameBytes = stream_frame_bytes(sample);
    if (!loadable_frame_count(sample) || frameBytes <= 0) return;

    auto file = platform::FileSource::open(sample.Path.empty() ? instrumentPath : sample.Path);
    if (!file) return;
    const std::int64_t fileSize = file->size();
    const int streams = sample.TwoStreams ? 2 : 1;
    const std::int64_t offsets[2] = {sample.FileOffset, sample.FileOffset2};

    // A header may claim more frames than the file holds: keep those that are there.
    std::int64_t frames = sample.FrameCount;
    for (int s = 0; s < streams; ++s) {
        if (offsets[s] < 0 || offsets[s] >= fileSize) return;
        frames = std::min(frames, (fileSize - offsets[s]) / frameBytes);
    }
    if (frames <= 0) return;
    sample.FrameCount = static_cast<int>(frames);

    const std::int64_t resident = resident_frames(sample, frames, preloadMs);
    sample.ResidentFrames = static_cast<int>(resident);
    const auto residentBytes = static_cast<std::size_t>(resident * frameBytes);
    const auto sampleBytes = static_cast<std::size_t>(frames * frameBytes);
    const std::size_t readBytes = residentBytes + kLoopHeadBytes;
    const std::size_t blockBytes =
        sample_encoding(sample.Bits) == SampleEncoding::Unsigned8 ? 2 * residentBytes : residentBytes;

    for (int s = 0; s < streams; ++s) {
        SampleBlock block = SampleBlock::make(blockBytes);
        std::uint8_t* data = block.frames();
        // Whatever the read did not bring, or brought from past the sample's
        // end, is silence; so is the spare room of an 8-bit block.
        const std::size_t filled = std::min(file->read_at(offsets[s], data, readBytes), sampleBytes);
        std::memset(data + filled, 0, std::max(readBytes, blockBytes) - filled);
        if (s == 0) {
            sample.Block = std::move(block);
            sample.Data = data;
        } else {
            sample.Block2 = std::move(block);
            sample.Data2 = data;
        }
        if (prompts) prompts->pump_messages(0);
    }

    if (sample.HasLoop && sample.LoopStart >= 0 && sample.LoopStart <= frames) {
        std::uint8_t* heads[2] = {sample.LoopHead, sample.LoopHead2};
        for (int s = 0; s < streams; ++s)
            file->read_at(offsets[s] + sample.LoopStart * frameBytes, heads[s], kLoopHeadBytes);
    }
}

void prepare_sample_frames(SampleInfo& sample)
{
    const std::int64_t frameBytes = stream_frame_bytes(sample);
    if (!loadable_frame_count(sample) || !sample.Data || frameBytes <= 0) return;
    const std::int64_t resident = std::clamp<std::int64_t>(sample.ResidentFrames, 0, sample.FrameCount);
    const int streams = sample.TwoStreams ? 2 : 1;
    SampleBlock* blocks[2] = {&sample.Block, &sample.Block2};
    std::uint8_t* heads[2] = {sample.LoopHead, sample.LoopHead2};

    for (int s = 0; s < streams; ++s) {
        SampleBlock& block = *blocks[s];
        if (!block.Bytes || block.Size < static_cast<std::size_t>(kGuardBytesBefore)) continue;
        std::uint8_t* data = block.frames();
        const std::size_t room = block.Size - static_cast<std::size_t>(kGuardBytesBefore);
        const std::size_t span = std::min(static_cast<std::size_t>(resident * frameBytes) + kLoopHeadBytes, room);

        if (sample.BigEndian) {
            to_little_endian(data, span, sample.bytes_per_sample());
            to_little_endian(heads[s], kLoopHeadBytes, sample.bytes_per_sample());
        }

        // Reading on past the loop end then continues with the loop start.
        if (sample.HasLoop && sample.LoopEnd >= 0 && sample.LoopEnd <= resident) {
            const auto at = static_cast<std::size_t>(sample.LoopEnd * frameBytes);
            if (at + kLoopHeadBytes <= room) std::memcpy(data + at, heads[s], kLoopHeadBytes);
        }

        // A voice starts from silence unless the loop needs the first frames.
        const bool loopKeepsStart = sample.HasLoop && (sample.LoopStart == 0 || sample.LoopStart == 1);
        if (!loopKeepsStart)
            std::memset(data, sample_encoding(sample.Bits) == SampleEncoding::Unsigned8 ? 0x80 : 0,
                        static_cast<std::size_t>(frameBytes));
    }
}

void free_sample_frames(Instrument& instrument)
{
    for (auto& sample : instrument.Samples) drop_frames(sample);
}

SampleInfo sample_description(const SampleInfo& from)
{
    SampleInfo to;
    to.Channels = from.Channels;
    to.TwoStreams = from.TwoStreams;
    to.Bits = from.Bits;
    to.BigEndian = from.BigEndian;
    to.SampleRate = from.SampleRate;
    to.Tune = from.Tune;
    to.FileOffset = from.FileOffset;
    to.FileOffset2 = from.FileOffset2;
    to.FrameCount = from.FrameCount;
    to.HasLoop = from.HasLoop;
    to.LoopStart = from.LoopStart;
    to.LoopEnd = from.LoopEnd;
    to.Path = from.Path;
    to.External = from.External;
    to.Name = from.Name;
    return to;
}

}  // namespace tk
