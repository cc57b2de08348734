#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loading/building/staging.h"

// Stand-in for the shared library sample search (remembered folders, tree
// search, folder prompt), which replaces it once merged: the candidate paths
// alone, each opened only inside the library.
namespace tk::halion {

// The first candidate that names a regular file (a backslash is a folder
// separator, a relative path is taken from `folder`, letter case is folded
// only where the exact name is missing) inside one of `roots`.
std::optional<std::filesystem::path> first_existing(const std::vector<std::string>& candidates,
                                                    const std::filesystem::path& folder,
                                                    const std::vector<std::filesystem::path>& roots);

// The format fields of `sample` from the WAV or AIFF header at `path`; a file
// that cannot be read as either keeps mono 16-bit 44100 Hz without data.
void read_sample_header(const std::filesystem::path& path, StagingSample& sample);

}  // namespace tk::halion
