/*
 * Finds the first candidate path that names an existing regular file inside one of the allowed
 * library folders, and fills a staging sample's format fields from the audio header of a chosen
 * file. A candidate is made absolute and normalised before it is checked, and the containment test
 * compares whole path components.
 */
#include "loading/halion/halion_sample_lookup.h"

#include <algorithm>
#include <system_error>

#include "loading/audio/audio_file_reader.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"

namespace tk::halion {

namespace {

namespace fs = std::filesystem;

// Compares component by component, so /lib/x is inside /lib but /library/x is not. A trailing
// separator on the root leaves one empty component, which is also accepted.
bool inside(const fs::path& file, const fs::path& root)
{
    const fs::path r = root.lexically_normal();
    const auto [mismatch, ignored] = std::mismatch(r.begin(), r.end(), file.begin(), file.end());
    return mismatch == r.end() || (mismatch->empty() && std::next(mismatch) == r.end());
}

}  // namespace

std::optional<fs::path> first_existing(const std::vector<std::string>& candidates, const fs::path& folder,
                                       const std::vector<fs::path>& roots)
{
    for (const std::string& candidate : candidates) {
        // A drive letter names no file on this system.
        if (candidate.size() >= 2 && candidate[1] == ':') continue;
        // Normalising removes ".." components, so a candidate such as folder + "..\\" + tail is
        // checked where it really points.
        const fs::path resolved = fs::absolute(platform::resolve_path(candidate, folder)).lexically_normal();
        std::error_code error;
        // The error_code overload makes a missing or unreadable path a plain skip rather than an
        // exception.
        if (!fs::is_regular_file(resolved, error)) continue;
        if (std::any_of(roots.begin(), roots.end(), [&](const fs::path& root) { return inside(resolved, root); }))
            return resolved;
    }
    return std::nullopt;
}

void read_sample_header(const fs::path& path, StagingSample& sample)
{
    const std::unique_ptr<platform::FileSource> file = platform::FileSource::open(path);
    AudioFileInfo info;
    // When opening or reading the header fails, the sample keeps whatever fields it already had.
    if (!file || read_header(*file, info) <= 0) return;
    sample.DataOffset = info.data_offset;
    sample.DataLength = info.data_bytes;
    sample.ByteOrder = info.big_endian;
    sample.Format = info.format;
    sample.Rate = info.rate;
    sample.Bits = info.bits;
    sample.Channels = info.channels;
    sample.Stereo = info.channels == 2 ? 1 : 0;
    // Two channels of 24 bits give 6 bytes per frame.
    sample.BytesPerFrame = static_cast<std::int16_t>(info.channels * (info.bits / 8));
}

}  // namespace tk::halion
