#pragma once

#include <filesystem>
#include <string>

#include "loading/building/staging.h"

namespace tk::sample_search {

// [user-interface thread] Fills the format fields of `sample` (data offset
// and length, byte order, encoding, rate, bits, channels, bytes per frame)
// from the WAV or AIFF header of the file at `path`, and marks the frames as
// lying in that file. A file that cannot be opened, is neither WAV nor AIFF or
// could not be played leaves mono 16-bit 44100 Hz without data, and false with
// the reason in `problem`. Loops and root keys of the file are not read: the
// instrument gives them.
bool read_sample_header(const std::filesystem::path& path, StagingSample& sample, std::string* problem = nullptr);

}  // namespace tk::sample_search
