/*
 * Decodes the compressed samples of a built instrument into cache files and points each sample at
 * its file. decode_gig_samples pairs samples with origins by index and calls decode_gig_sample for
 * each. Uncompressed samples pass through unchanged. A compressed sample either reuses an existing
 * cache file or is read, decoded and written to a new one. Any failure leaves the sample with no
 * frames and a reason in `why`.
 */
#include "loading/giga/giga_sample_cache.h"

// Compressed Giga samples are decoded once into a cache file beside the
// library and played from there.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/sample_data.h"
#include "loading/decoding/decoded_sample_cache.h"
#include "loading/giga/giga_decoder.h"
#include "loading/giga/giga_importer.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Removes leading and trailing bytes up to and including the space, which covers control
// characters as well.
std::string trimmed(std::string s)
{
    const auto keep = [](unsigned char c) { return c > ' '; };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), keep));
    s.erase(std::find_if(s.rbegin(), s.rend(), keep).base(), s.end());
    return s;
}

// The name joins the trimmed library stem with the data offset and length as 8 hex digits each;
// stem "Piano", offset 0x1000 and length 0x20 give "Piano_00001000_00000020.wave". Samples with
// the same offset and length share one file.
fs::path cache_file(const fs::path& library, const SampleOrigin& origin)
{
    char suffix[40];
    std::snprintf(suffix, sizeof suffix, "_%08X_%08X.wave", static_cast<unsigned>(origin.DataOffset),
                  static_cast<unsigned>(origin.DataLength));
    return library.parent_path() / "giga_cache" / (trimmed(library.stem().string()) + suffix);
}

// The frames start after kCacheGuardBytes. FrameCount is bytes / bytes per value / channels,
// capped at kMaxSampleFrames; 600 bytes of 24-bit stereo give 600 / 3 / 2 = 100.
void use_cache(SampleInfo& sample, const fs::path& cache, std::int64_t frameBytes)
{
    sample.Path = cache.string();
    sample.External = 1;
    sample.FileOffset = static_cast<int>(kCacheGuardBytes);
    sample.TwoStreams = 0;
    sample.FileOffset2 = 0;
    sample.FrameCount = static_cast<int>(
        std::min<std::int64_t>(frameBytes / sample.bytes_per_sample() / sample.Channels, kMaxSampleFrames));
}

bool read_compressed(const fs::path& library, const SampleOrigin& origin, std::vector<std::uint8_t>& bytes)
{
    auto file = platform::FileSource::open(library);
    if (!file || origin.DataOffset < 0 || origin.DataLength < 0) return false;
    // Reads at most the bytes the file holds past DataOffset, so a cut-short file yields fewer
    // bytes rather than a read past its end.
    const std::int64_t there = std::max<std::int64_t>(0, file->size() - origin.DataOffset);
    bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(origin.DataLength, there)));
    return file->read_exact(origin.DataOffset, bytes.data(), bytes.size());
}

bool decode_to_cache(SampleInfo& sample, const SampleOrigin& origin, std::string& why)
{
    const fs::path library(sample.Path);
    const fs::path cache = cache_file(library, origin);
    std::error_code ec;
    // A non-negative result is taken as the frame bytes of an existing cache file, so nothing is
    // decoded again.
    if (const std::int64_t cached = cached_stream_bytes(cache, 1); cached >= 0) {
        use_cache(sample, cache, cached);
        return true;
    }
    fs::create_directories(cache.parent_path(), ec);
    if (ec) {
        why = "the folder " + cache.parent_path().string() + " cannot be created (" + ec.message() + ")";
        return false;
    }
    std::vector<std::uint8_t> compressed;
    if (!read_compressed(library, origin, compressed)) {
        why = library.string() + " cannot be read";
        return false;
    }
    // The shift is the origin's CompressionParam, and the block size is its FramesPerBlock.
    const giga::CompressedFormat format{sample.Bits, sample.Channels, origin.FramesPerBlock, origin.CompressionParam};
    const std::vector<std::uint8_t> frames = giga::decode_giga_frames(compressed, format);
    const std::span<const std::uint8_t> streams[] = {frames};
    if (!write_cache_file(cache, streams, why)) return false;
    use_cache(sample, cache, static_cast<std::int64_t>(frames.size()));
    return true;
}

}  // namespace

bool decode_gig_sample(SampleInfo& sample, const SampleOrigin& origin, std::string& why)
{
    if (!origin.Compressed) return true;
    const SampleEncoding encoding = sample_encoding(sample.Bits);
    // decode_to_cache runs only for 16- and 24-bit integer samples with a single stream. The
    // earlier checks leave `why` empty, so they get the generic text, while a reason set by
    // decode_to_cache is kept.
    if ((encoding != SampleEncoding::Int16 && encoding != SampleEncoding::Int24) || sample.TwoStreams ||
        decode_to_cache(sample, origin, why) == false) {
        if (why.empty()) why = "its compressed samples of " + std::to_string(sample.Bits) + " bits cannot be decoded";
        sample.FrameCount = 0;  // its compressed bytes must not play as frames
        return false;
    }
    return true;
}

void decode_gig_samples(Instrument& instrument, const std::vector<SampleOrigin>& origins, ImportReport& report,
                        platform::UserPrompts& prompts)
{
    // Stops at the shorter of the two lists, so samples without an origin are left as they are.
    for (std::size_t i = 0; i < instrument.Samples.size() && i < origins.size(); ++i) {
        SampleInfo& sample = instrument.Samples[i];
        const FilePlace place = FilePlace::at_byte(origins[i].DataOffset, sample.Path);
        std::string why;
        if (decode_gig_sample(sample, origins[i], why)) continue;
        report.note("the compressed sample \"" + sample.Name + "\" stays silent: " + why, place);
        // Lets pending user-interface messages be handled after each failure.
        prompts.pump_messages(0);
    }
}

}  // namespace tk
