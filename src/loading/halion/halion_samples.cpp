/*
 * Lists the distinct sample paths a Halion program stores, builds the paths tried for each one and
 * the library folders they may be opened from, and makes staging samples for found and missing
 * entries. Stored paths use backslashes and may carry a drive letter or a colon-separated volume.
 * Both candidates and roots use one length rule, relocation: the difference between the folder
 * lengths of the stored sample path and the saved program path tells how much to add to, or cut
 * from, the program's current folder.
 */
#include "loading/halion/halion_samples.h"

#include <algorithm>
#include <unordered_map>

#include "platform/text/text.h"

namespace tk::halion {

namespace {

constexpr std::size_t kNameChars = 256;
constexpr std::size_t kMissingNameChars = 250;

// The folder part of a stored path, up to its last backslash or colon, ending with a backslash.
std::string stored_folder(const std::string& path)
{
    // "C:\\Lib\\Piano\\a.wav" gives "C:\\Lib\\Piano\\"; a bare "a.wav" gives "\\"; "Disk:a.wav"
    // gives "Disk:\\".
    const std::size_t cut = path.find_last_of("\\:");
    std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    if (folder.empty() || folder.back() != '\\') folder += '\\';
    return folder;
}

// What rule 3 takes off or adds to the program's folder: positive, characters
// of the sample's folder to add; negative, characters of the program's folder to drop.
long long relocation(const std::string& stored, const std::string& savedPath)
{
    // Saved in "C:\\Lib\\" (7 characters) with the sample in "C:\\Lib\\Piano\\" (13) gives +6. The
    // reverse case gives -6.
    return static_cast<long long>(stored_folder(stored).size()) -
           static_cast<long long>(stored_folder(savedPath).size());
}

std::string without_sound_extension(const std::string& name)
{
    for (const char* ext : {".wav", ".aif", ".aiff"}) {
        const std::size_t n = std::char_traits<char>::length(ext);
        // The comparison is case-insensitive: "Kick.WAV" becomes "Kick".
        if (name.size() >= n && lower_case(name.substr(name.size() - n)) == ext) return name.substr(0, name.size() - n);
    }
    return name;
}

}  // namespace

DistinctSamples distinct_samples(const HalionTree& tree)
{
    DistinctSamples out;
    std::unordered_map<std::string, int> byPath;
    for (const SampleRecord& r : tree.Samples) {
        // try_emplace keeps the first index for a path, so an entry's name comes from its first
        // record.
        const auto [it, added] = byPath.try_emplace(r.Path, static_cast<int>(out.StoredPaths.size()));
        if (added) {
            out.StoredPaths.push_back(r.Path);
            out.Names.push_back(r.Name);
        }
        out.OfRecord.push_back(it->second);
    }
    return out;
}

std::string stored_file_name(std::string_view stored)
{
    const std::size_t cut = stored.find_last_of("\\:");
    return std::string(cut == std::string_view::npos ? stored : stored.substr(cut + 1));
}

std::vector<std::string> candidate_paths(const std::string& stored, const std::string& folder,
                                         const std::string& savedPath)
{
    const std::string name = stored_file_name(stored);
    // Always five entries in this order. Duplicates are possible, but first_existing stops at the
    // first file that exists.
    std::vector<std::string> out{stored, folder + name};
    const long long shift = savedPath.empty() ? 0 : relocation(stored, savedPath);
    if (shift > 0) {
        const std::string sampleFolder = stored_folder(stored);
        // With shift +6 from "C:\\Lib\\Piano\\", the last six characters "Piano\\" are added under
        // the program's folder.
        out.push_back(folder + sampleFolder.substr(sampleFolder.size() - static_cast<std::size_t>(shift)) + name);
    } else if (shift < 0) {
        // Cutting six characters from "/home/u/Lib/Progs/" leaves "/home/u/Lib/"; std::min keeps a
        // larger shift from underflowing.
        const std::size_t keep = folder.size() - std::min(folder.size(), static_cast<std::size_t>(-shift));
        out.push_back(folder.substr(0, keep) + name);
    } else {
        out.push_back(folder + name);
    }
    // The sample's own folder and name, beside the program or one folder up.
    std::size_t backslashes = stored.empty() ? 0 : static_cast<std::size_t>(
                                                       std::count(stored.begin() + 1, stored.end(), '\\'));
    if (backslashes >= 2) {
        const std::size_t last = stored.rfind('\\');
        // "C:\\Lib\\Piano\\a.wav" gives the tail "Piano\\a.wav".
        const std::string tail = stored.substr(stored.rfind('\\', last - 1) + 1);
        out.push_back(folder + tail);
        out.push_back(folder + "..\\" + tail);
    } else {
        out.push_back(folder + name);
        out.push_back(folder + name);
    }
    return out;
}

std::vector<std::filesystem::path> library_roots(const std::string& folder, const std::string& savedPath,
                                                 const std::vector<std::string>& storedPaths)
{
    const std::filesystem::path own = std::filesystem::path(folder).lexically_normal();
    // lexically_normal keeps the trailing separator, so two parent_path steps lead from
    // "/a/b/prog/" to "/a/b", the folder above the program's.
    std::vector<std::filesystem::path> roots{own.parent_path().parent_path()};
    if (savedPath.empty()) return roots;
    for (const std::string& stored : storedPaths) {
        const long long shift = relocation(stored, savedPath);
        // Only a negative shift smaller than the folder's length adds a root, that is, a program
        // lying deeper than its sample.
        if (shift >= 0 || static_cast<std::size_t>(-shift) >= folder.size()) continue;
        const std::string cut = folder.substr(0, folder.size() - static_cast<std::size_t>(-shift));
        // "/home/u/Lib/Progs/" cut by 6 gives "/home/u/Lib/", whose parent_path is "/home/u/Lib".
        const std::filesystem::path root = std::filesystem::path(cut).parent_path();
        // The file system's root would let a program open any file at all.
        if (root.empty() || root == root.root_path()) continue;
        if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
    }
    return roots;
}

StagingSample found_sample(const std::string& name, const std::filesystem::path& path)
{
    StagingSample s;
    // The name is cut to 256 characters after the extension is removed.
    s.Name = s.DisplayName = without_sound_extension(name).substr(0, kNameChars);
    s.Path = path.string();
    s.OwnFile = 1;
    return s;
}

StagingSample missing_sample(const std::string& stored)
{
    StagingSample s;
    s.Path = stored.substr(0, limits::kMaxPathChars);
    // The stored path is cut first, and then the whole message is cut to 250 characters.
    s.Name = s.DisplayName = ("NOT FOUND [" + s.Path + "]").substr(0, kMissingNameChars);
    s.OwnFile = 1;
    return s;
}

}  // namespace tk::halion
