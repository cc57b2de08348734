#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loading/import_report.h"
#include "loading/sample_search/remembered_folders.h"

namespace tk::platform {
class UserPrompts;
}

// Finding the sample files of a Kontakt or Halion instrument after its
// library moved: the paths the importer derives, then the remembered folders,
// then a breadth-first search of their trees, then a folder the user chooses.
namespace tk::sample_search {

// Bounds on the tree searches of one import, together: a remembered root
// folder must not make a load take minutes.
struct TreeSearchLimits {
    int MaxDepth = 24;        // folder levels below a searched folder
    long MaxFolders = 50000;  // folders listed
    std::chrono::milliseconds MaxTime{15000};
};

// One sample file the instrument names.
struct SampleEntry {
    std::string StoredPath;      // as the instrument gives it, separators as written
    std::string FileName;        // the search key: the stored path's last name
    std::filesystem::path Path;  // where it was found
    bool Found = false;
};

// The entry for `stored`: its file name is what follows the last backslash,
// slash or colon.
SampleEntry make_entry(std::string stored);

struct SearchSetup {
    LibraryKind Kind = LibraryKind::Kontakt;
    std::filesystem::path InstrumentPath;
    // Folders (with their subfolders) from which a path the instrument names
    // may be opened, besides the remembered folders. Empty: the folder above
    // the instrument's own, where instruments and their samples usually sit
    // side by side.
    std::vector<std::filesystem::path> LibraryRoots;
    TreeSearchLimits Limits;
    RememberedFolders* Folders = nullptr;  // nullptr: the process-wide list of the kind
};

// The candidate paths of one entry, best first: the first that exists wins.
// Relative paths are taken from the instrument's folder; backslashes are
// folder separators, and a path beginning with a drive letter names no file.
using CandidatePaths = std::function<std::vector<std::string>(const SampleEntry&)>;

// One import's search. [user-interface thread]
class SampleSearch {
public:
    SampleSearch(SearchSetup setup, platform::UserPrompts& prompts);

    // The instrument's folder with a trailing '/', for building candidates.
    const std::string& instrument_folder() const { return folder_; }

    // Runs the kind's order of steps over `entries`: the candidates, the
    // remembered folders, the tree searches and, when samples are still
    // missing, one folder prompt. Each sample still missing afterwards, and a
    // search cut short by its bounds, is noted in `report`.
    void resolve(std::vector<SampleEntry>& entries, const CandidatePaths& candidates, ImportReport& report);

    // The file that `candidate` names, when it exists as a regular file (its
    // name looked up ignoring case only when the exact name is missing) and
    // lies inside a library root or a remembered folder.
    std::optional<std::filesystem::path> existing(std::string_view candidate) const;

    // Adds `folder` to the remembered folders, paired with this instrument.
    void remember_folder(const std::filesystem::path& folder);

    // Breadth-first through `folder` and its subfolders: sound files
    // (".wav", ".aif", ".aifc", ".aiff") whose names match a missing entry,
    // ignoring case, are taken in the order met. Hidden entries and links to
    // folders are passed over; no folder is listed twice in one import, and
    // the import's limits stop the search.
    void search_folder_tree(const std::filesystem::path& folder, std::vector<SampleEntry>& entries);

    // Asks the user for the folder holding the samples (the headless prompts
    // answer "cancel" at once) and remembers it. False when cancelled.
    bool ask_for_folder();

    // Which bound ended a tree search ("" when none did), and how many
    // folders were listed.
    const std::string& bound_reached() const { return boundReached_; }
    long folders_listed() const { return foldersListed_; }

private:
    void resolve_kontakt(std::vector<SampleEntry>& entries, const CandidatePaths& candidates);
    void resolve_halion(std::vector<SampleEntry>& entries, const CandidatePaths& candidates);
    std::optional<std::filesystem::path> first_existing(const std::vector<std::string>& candidates) const;
    std::optional<std::filesystem::path> in_remembered(const std::vector<std::string>& folders,
                                                       const SampleEntry& entry) const;
    void search_trees(const std::vector<std::string>& folders, std::vector<SampleEntry>& entries);
    std::vector<std::string> all_folders() const;
    std::vector<std::string> own_folders() const;
    bool inside_allowed(const std::filesystem::path& file) const;
    bool within_bounds();

    SearchSetup setup_;
    platform::UserPrompts& prompts_;
    RememberedFolders& folders_;
    std::string instrument_;  // the instrument's path as the remembered folders pair it
    std::string folder_;
    std::vector<std::filesystem::path> roots_;
    std::set<std::pair<std::uintmax_t, std::uintmax_t>> listed_;  // (device, inode) of folders listed
    long foldersListed_ = 0;
    std::chrono::steady_clock::time_point started_;
    bool searchStarted_ = false;
    std::string boundReached_;
};

}  // namespace tk::sample_search
