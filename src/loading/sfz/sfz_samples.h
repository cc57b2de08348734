#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/sfz/sfz_importer.h"

namespace tk {

// [user-interface thread] For every sample of `set` from `firstSample` on:
// opens its path and fills its header fields from the WAV or AIFF header
// there. A sample whose file is missing, unreadable or of another kind is
// left without data; its zones stay silent. Returns, for each of those samples
// in order, why its file could not be opened, or nothing when it was.
std::vector<std::string> describe_sfz_samples(StagingSet& set, std::size_t firstSample = 0,
                                              const SfzIncludeSource* files = nullptr);

}  // namespace tk
