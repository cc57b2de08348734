#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "loading/building/staging.h"
#include "loading/halion/halion_records.h"

// The sample files a Halion program names: one entry per distinct stored
// path, the paths tried for it when the library has moved, and the staging
// sample made from what was found.
namespace tk::halion {

struct DistinctSamples {
    std::vector<std::string> StoredPaths;  // backslashes as folder separators
    std::vector<std::string> Names;        // the sample name of the entry's first record
    std::vector<int> OfRecord;             // the entry of each sample record
};

// Records with byte-for-byte equal paths share one entry.
DistinctSamples distinct_samples(const HalionTree& tree);

// The last name of a stored path: what follows its last backslash or colon.
std::string stored_file_name(std::string_view stored);

// The paths tried for a sample stored as `stored`, best first: the stored
// path, then paths in `folder` (the program's folder, ending with '/') that
// follow the library's move from where the program was saved (`savedPath`,
// empty when unknown) and the sample's last folder.
std::vector<std::string> candidate_paths(const std::string& stored, const std::string& folder,
                                         const std::string& savedPath);

// The folders from which the program's samples may be opened: the folder
// above the program's own and, where the saved path shows the program lying
// deeper in its library than a sample, the library's root found by the same
// rule as the candidates. Never a folder named by a stored absolute path.
std::vector<std::filesystem::path> library_roots(const std::string& folder, const std::string& savedPath,
                                                 const std::vector<std::string>& storedPaths);

// The staging sample of an entry found at `path` (its header still to be
// read), and of one that was not found.
StagingSample found_sample(const std::string& name, const std::filesystem::path& path);
StagingSample missing_sample(const std::string& stored);

}  // namespace tk::halion
