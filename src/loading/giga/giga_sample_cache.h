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

// [user-interface thread] For a compressed sample (`origin` says whether it
// is one): makes sure its decoded frames lie in a cache file in "giga_cache"
// beside its library file, decoding them once, and points `sample` at that
// file. A sample that cannot be decoded or cached gets no frames, so that it
// stays silent; false with `why` set.
bool decode_gig_sample(SampleInfo& sample, const SampleOrigin& origin, std::string& why);

// decode_gig_sample for every sample built from a Giga library (`origins` as
// build_instrument returned them); each failure is noted in `report`.
void decode_gig_samples(Instrument& instrument, const std::vector<SampleOrigin>& origins, ImportReport& report,
                        platform::UserPrompts& prompts);

}  // namespace tk
