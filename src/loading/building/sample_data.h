#pragma once

#include <string>

#include "engine/records.h"

namespace tk::platform {
class UserPrompts;
}

namespace tk {

// Frames above this count are never loaded.
constexpr int kMaxSampleFrames = 300000000;

// [user-interface thread] Allocates the resident buffers of a sample (guard
// bytes, frames, read-ahead) and reads its frames, or only the preload when
// `preloadMs` is not 0. `instrumentPath` is used when the sample has no path
// of its own. A sample that cannot be read is left without data. A frame
// count beyond the end of the file is cut to the frames the file holds.
// `prompts`, when given, keeps the window alive between the reads.
void read_sample_frames(SampleInfo& sample, const std::string& instrumentPath, int preloadMs,
                        platform::UserPrompts* prompts = nullptr);

// Converts big-endian frames, copies the loop head after the loop end and
// silences the first frame, in place.
void prepare_sample_frames(SampleInfo& sample);

void free_sample_frames(Instrument& instrument);

// What the file says of `from` (format, place, frame count, loop, names), without its
// frames or anything derived from them: a sample to read afresh.
SampleInfo sample_description(const SampleInfo& from);

}  // namespace tk
