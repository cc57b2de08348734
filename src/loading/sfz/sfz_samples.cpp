#include "loading/sfz/sfz_samples.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "loading/audio/aiff_walk.h"
#include "loading/audio/audio_chunk_walk.h"
#include "loading/audio/audio_file_reader.h"
#include "loading/audio/riff_walk.h"
#include "loading/building/staging_from_audio.h"
#include "loading/decoding/encoded_file.h"

namespace tk {

namespace {

// The root key the file gives: the sampler chunk's unity note of a WAV, the
// instrument chunk's base note of an AIFF.
std::int16_t file_root_key(const platform::ByteSource& source, bool aiff, bool aifc)
{
    audio_chunks::ChunkFacts facts;
    if (!aiff) {
        audio_chunks::walk_riff(source, facts);
        return static_cast<std::int16_t>(std::min<std::uint32_t>(facts.UnityNote, 127));
    }
    audio_chunks::walk_aiff(source, aifc, facts);
    return static_cast<std::int16_t>(facts.HaveInstrument ? std::min<int>(facts.BaseNote, 127) : 60);
}

// A FLAC, Ogg Vorbis or Opus file: its frames are decoded when they are read.
// Anything else stays without frames.
void describe_encoded(StagingSample& sample, const platform::ByteSource& source)
{
    EncodedFileInfo info;
    std::string why;
    if (!read_encoded_file(source, info, why) || info.Bytes > std::numeric_limits<std::int32_t>::max()) return;
    sample.DataLength = static_cast<std::int32_t>(info.Bytes);
    sample.Encoded = 1;
    sample.EncodedFrames = static_cast<std::int32_t>(info.Facts.StatedFrames);
    sample.ByteOrder = 0;
    sample.Format = kSampleFormatPcm;
    sample.Rate = static_cast<float>(info.Facts.Rate);
    sample.Bits = static_cast<std::int16_t>(info.Facts.Bits);
    sample.Channels = static_cast<std::int16_t>(info.Facts.Channels);
    sample.Stereo = info.Facts.Channels == 2 ? 1 : 0;
    sample.BytesPerFrame = static_cast<std::int16_t>(info.Facts.Channels * info.Facts.Bits / 8);
    sample.LoopFlag = info.HasLoop ? 1 : 0;
    sample.LoopStart = static_cast<std::int32_t>(info.LoopStart);
    sample.LoopEnd = static_cast<std::int32_t>(info.LoopEnd);
    sample.RootKey = static_cast<std::int16_t>(info.RootKey >= 0 ? info.RootKey : 60);
}

// The header checks of single files apply, so a sample that could not be
// played as a single file stays silent here too, and its loop lies inside it.
// Returns why the file could not be opened; empty when it was.
std::string describe(StagingSample& sample, const SfzIncludeSource& files)
{
    sample.DataOffset = 0;
    sample.DataLength = 0;
    std::string why;
    const std::unique_ptr<platform::ByteSource> source = files.open(sample.Path, why);
    if (!source) return why.empty() ? "it cannot be opened" : why;
    char magic[12] = {};
    if (!source->read_exact(0, magic, sizeof magic)) return {};
    const bool wave = std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(magic, "FORM", 4) == 0 &&
                      (std::memcmp(magic + 8, "AIFF", 4) == 0 || std::memcmp(magic + 8, "AIFC", 4) == 0);
    if (!wave && !aiff) {
        describe_encoded(sample, *source);
        return {};
    }

    AudioFileInfo info;
    if (read_header(*source, info) <= 0) return {};
    describe_from_audio_header(sample, info);
    sample.LoopFlag = info.loop_on;
    sample.LoopStart = info.loop_start;
    sample.LoopEnd = info.loop_end;
    sample.RootKey = file_root_key(*source, aiff, magic[11] == 'C');
    return {};
}

}  // namespace

std::vector<std::string> describe_sfz_samples(StagingSet& set, std::size_t firstSample, const SfzIncludeSource* files)
{
    const SfzIncludeSource fileSystem{};
    std::vector<std::string> unopened;
    for (std::size_t i = firstSample; i < set.Samples.size(); ++i)
        unopened.push_back(describe(set.Samples[i], files ? *files : fileSystem));
    return unopened;
}

}  // namespace tk
