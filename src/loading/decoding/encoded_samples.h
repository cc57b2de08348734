#pragma once

#include <string>
#include <vector>

#include "loading/import_report.h"

namespace tk::platform {
class UserPrompts;
}  // namespace tk::platform

namespace tk {

struct Instrument;
struct SampleInfo;
struct SampleOrigin;

// The name of the folder of decoded samples in the user's cache (or beside their file).
inline constexpr const char* kDecodedCacheFolder = "decoded_cache";

// [user-interface thread] For a sample built from a compressed stream
// (`origin` says whether it is one; its file is `sample.Path`): decodes it
// once into a cache file and points `sample` at it, with its frame count and
// loop cut to what was decoded; later loads find the file and skip decoding.
// A sample that cannot be decoded gets no frames: false with `why`. `note`
// is set when the sample loads but something was cut off.
bool decode_encoded_sample(SampleInfo& sample, const SampleOrigin& origin, std::string& why, std::string& note);

// decode_encoded_sample for every sample of `instrument` (`origins` as
// build_instrument returned them), each stream shared by several samples
// decoded once and the streams spread over a few threads. Each failure is
// one note in `report`.
void decode_encoded_samples(Instrument& instrument, const std::vector<SampleOrigin>& origins, ImportReport& report,
                            platform::UserPrompts& prompts);

}  // namespace tk
