/*
 * Reads only the header of a candidate sample file to fill a staging sample's format fields. The
 * sample gets its defaults first, so every failure below leaves them in place. The first 12 bytes
 * must carry a RIFF/WAVE or FORM/AIFF/AIFC signature. Only then does the file go to read_header(),
 * whose result describe_from_audio_header() copies into the sample.
 */
#include "loading/sample_search/sample_header.h"

#include <cstring>

#include "loading/audio/audio_file_reader.h"
#include "loading/building/staging_from_audio.h"
#include "platform/files/byte_source.h"

namespace tk::sample_search {

namespace {

void set_defaults(StagingSample& sample, const std::filesystem::path& path)
{
    sample.Channels = 1;
    sample.Stereo = 0;
    sample.Rate = 44100.0f;
    sample.Bits = 16;
    sample.BytesPerFrame = 2;
    sample.Format = kSampleFormatPcm;
    sample.ByteOrder = 0;
    sample.DataOffset = 0;
    sample.DataLength = 0;
    // Path and OwnFile are set even on failure, so the sample always points at this file.
    sample.Path = path.string();
    sample.OwnFile = 1;
}

// `problem` may be null, in which case the reason is dropped.
bool fail(std::string* problem, std::string why)
{
    if (problem) *problem = std::move(why);
    return false;
}

}  // namespace

bool read_sample_header(const std::filesystem::path& path, StagingSample& sample, std::string* problem)
{
    set_defaults(sample, path);
    std::string why;
    const auto source = platform::FileSource::open(path, &why);
    if (!source) return fail(problem, why);
    char magic[12] = {};
    // read_exact() fails for files shorter than the 12 signature bytes.
    if (!source->read_exact(0, magic, sizeof magic)) return fail(problem, "it is too short for a WAV or AIFF file");
    const bool wave = std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp(magic, "FORM", 4) == 0 &&
                      (std::memcmp(magic + 8, "AIFF", 4) == 0 || std::memcmp(magic + 8, "AIFC", 4) == 0);
    if (!wave && !aiff) return fail(problem, "it is neither a WAV nor an AIFF file");

    AudioFileInfo info;
    ImportReport report;
    // A count of zero or less is a failure, and the report's refusal text is preferred over the
    // generic reason when read_header() refused the file.
    if (read_header(*source, info, &report) <= 0)
        return fail(problem, report.refused() ? report.refusal().Text : "it holds no frames");
    describe_from_audio_header(sample, info);
    return true;
}

}  // namespace tk::sample_search
