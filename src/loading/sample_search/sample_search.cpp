/*
 * Finds the files of an instrument's samples. resolve() first tries each entry's candidate paths,
 * then (for Kontakt) the remembered folders. After that it searches the remembered folder trees
 * breadth-first and finally asks the user for a folder and searches again. Each accepted file must
 * lie under a library root or a remembered folder, checked both before and after the path is
 * resolved. One folder-count and time budget, and one set of listed folders, cover every search
 * made through a SampleSearch. Each folder where a match turns up is remembered for the
 * instrument, and anything still missing is noted in the report.
 */
#include "loading/sample_search/sample_search.h"

#include <sys/stat.h>

#include <algorithm>
#include <deque>
#include <system_error>
#include <unordered_map>

#include "platform/files/path_lookup.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk::sample_search {

namespace {

namespace fs = std::filesystem;

// When the path cannot be made absolute it is kept as given; either way the result is lexically
// normalized.
fs::path absolute_normal(const fs::path& path)
{
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    return full.lexically_normal();
}

// An empty folder becomes "/".
std::string with_slash(std::string folder)
{
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// Lexically, so that ".." in a stored path cannot climb out unseen.
bool is_within(const fs::path& file, fs::path root)
{
    // A root with a trailing slash has an empty filename and is cut back so lexically_relative()
    // measures from the folder itself; a bare root such as "/" is kept. For example, file
    // "/lib/x/a.wav" is within "/lib/" ("x/a.wav") but not within "/other/" ("../lib/x/a.wav").
    if (root.has_filename() == false && root != root.root_path()) root = root.parent_path();
    const fs::path relative = file.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

bool is_sound_file(std::string_view name)
{
    const std::string ext = platform::lower_extension(name);
    return ext == ".wav" || ext == ".aif" || ext == ".aifc" || ext == ".aiff";
}

// Names equal ignoring case have equal keys (the folding of
// `platform::same_name_ignoring_case` changes ASCII letters and bytes from
// 0x80 on only); equal keys are confirmed with it.
std::string name_key(std::string_view name)
{
    // All bytes from 0x80 on collapse to one value, so two spellings of a name that differ in
    // case, including in non-ASCII letters, land in one bucket.
    std::string key = lower_case(name);
    for (char& c : key)
        if (static_cast<unsigned char>(c) >= 0x80) c = '\x80';
    return key;
}

// Paths with a drive letter, such as "C:\\x.wav", are refused by existing().
bool has_drive_letter(std::string_view text)
{
    const auto c = static_cast<unsigned char>(text.empty() ? 0 : text[0]);
    return text.size() >= 2 && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) && text[1] == ':';
}

bool any_missing(const std::vector<SampleEntry>& entries)
{
    return std::any_of(entries.begin(), entries.end(), [](const SampleEntry& e) { return !e.Found; });
}

}  // namespace

SampleEntry make_entry(std::string stored)
{
    SampleEntry entry;
    // The file name follows the last '\\', '/' or ':', so "Samples:Kick.aif" gives "Kick.aif";
    // with no separator the whole string is the name.
    const std::size_t cut = stored.find_last_of("\\/:");
    entry.FileName = cut == std::string::npos ? stored : stored.substr(cut + 1);
    entry.StoredPath = std::move(stored);
    return entry;
}

// folders_ refers to the list given in the setup when there is one, otherwise to the process-wide
// list of the kind. With no library roots the instrument's grandparent folder is the root, e.g.
// "/lib/Inst/a.nki" gives "/lib".
SampleSearch::SampleSearch(SearchSetup setup, platform::UserPrompts& prompts)
    : setup_(std::move(setup)),
      prompts_(prompts),
      folders_(setup_.Folders ? *setup_.Folders : remembered_folders(setup_.Kind))
{
    const fs::path instrument = absolute_normal(setup_.InstrumentPath);
    instrument_ = instrument.string();
    folder_ = with_slash(instrument.parent_path().string());
    for (const fs::path& root : setup_.LibraryRoots) roots_.push_back(absolute_normal(root));
    if (roots_.empty()) roots_.push_back(instrument.parent_path().parent_path());
}

// The folders of every instrument, copied from the shared list on each call.
std::vector<std::string> SampleSearch::all_folders() const
{
    std::vector<std::string> out;
    for (const RememberedFolder& f : folders_.all()) out.push_back(f.Folder);
    return out;
}

std::vector<std::string> SampleSearch::own_folders() const { return folders_.of_instrument(instrument_); }

// A file under any folder remembered for any instrument counts as allowed, not only under the
// library roots.
bool SampleSearch::inside_allowed(const fs::path& file) const
{
    for (const fs::path& root : roots_)
        if (is_within(file, root)) return true;
    for (const std::string& folder : all_folders())
        if (is_within(file, fs::path(folder))) return true;
    return false;
}

std::optional<fs::path> SampleSearch::existing(std::string_view candidate) const
{
    // The candidate must not be empty, must contain no NUL and must carry no drive letter;
    // `text.front()` below relies on it being non-empty.
    if (candidate.empty() || candidate.find('\0') != std::string_view::npos || has_drive_letter(candidate))
        return std::nullopt;
    std::string text(candidate);
    std::replace(text.begin(), text.end(), '\\', '/');
    // Relative candidates are taken from the instrument's folder.
    if (text.front() != '/') text = folder_ + text;
    const fs::path written = fs::path(text).lexically_normal();
    // The resolved path can differ from the written one, so it is checked again after resolution
    // and must be a regular file.
    if (!inside_allowed(written)) return std::nullopt;
    const fs::path found = platform::resolve_path(written.string(), {}).lexically_normal();
    std::error_code ec;
    if (!fs::is_regular_file(found, ec) || !inside_allowed(found)) return std::nullopt;
    return found;
}

std::optional<fs::path> SampleSearch::first_existing(const std::vector<std::string>& candidates) const
{
    for (const std::string& candidate : candidates)
        if (auto found = existing(candidate)) return found;
    return std::nullopt;
}

// Folders are tried in order, and within each folder the file name is tried before the stored
// path.
std::optional<fs::path> SampleSearch::in_remembered(const std::vector<std::string>& folders,
                                                    const SampleEntry& entry) const
{
    // Of "folder + stored path" and "folder + file name" the latter wins.
    for (const std::string& folder : folders)
        if (auto found = first_existing({folder + entry.FileName, folder + entry.StoredPath})) return found;
    return std::nullopt;
}

void SampleSearch::remember_folder(const fs::path& folder) { folders_.remember(instrument_, folder.string()); }

// Once a bound is hit, boundReached_ stays set and every later search stops at once. The clock
// starts at the first search, not at construction.
bool SampleSearch::within_bounds()
{
    if (!boundReached_.empty()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!searchStarted_) {
        searchStarted_ = true;
        started_ = now;
    }
    if (foldersListed_ >= setup_.Limits.MaxFolders)
        boundReached_ = "after listing " + std::to_string(foldersListed_) + " folders";
    else if (now - started_ >= setup_.Limits.MaxTime)
        boundReached_ = "after " + std::to_string(setup_.Limits.MaxTime.count() / 1000) + " seconds";
    return boundReached_.empty();
}

void SampleSearch::search_folder_tree(const fs::path& folder, std::vector<SampleEntry>& entries)
{
    // Missing entries are grouped by name_key so each listed file costs one map lookup.
    std::unordered_map<std::string, std::vector<std::size_t>> missing;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!entries[i].Found) missing[name_key(entries[i].FileName)].push_back(i);
    std::deque<std::pair<fs::path, int>> queue{{folder, 0}};
    // The search ends when the queue is empty, every entry is found or a bound is reached.
    while (!queue.empty() && !missing.empty() && within_bounds()) {
        const auto [dir, depth] = std::move(queue.front());
        queue.pop_front();
        struct stat info {};
        // stat() follows links, so only a start folder can be a link; subfolders are queued only
        // when not links. The device and inode pair keeps any folder from being listed twice by
        // this SampleSearch, even across trees and calls.
        if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
        if (!listed_.emplace(info.st_dev, info.st_ino).second) continue;
        // Every 64th folder listed lets the window handle its messages.
        if (++foldersListed_ % 64 == 0) prompts_.pump_messages(0);
        std::error_code ec;
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::directory_iterator(); it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // Names starting with '.' are skipped, both files and folders.
            if (name.empty() || name[0] == '.') continue;
            std::error_code statEc;
            const fs::file_status own = it->symlink_status(statEc);
            if (fs::is_directory(own)) {
                // Subfolders are queued only within the depth limit and while the queue is shorter
                // than MaxFolders.
                if (depth < setup_.Limits.MaxDepth && static_cast<long>(queue.size()) < setup_.Limits.MaxFolders)
                    queue.emplace_back(it->path(), depth + 1);
                continue;
            }
            if (!is_sound_file(name)) continue;
            const auto match = missing.find(name_key(name));
            // Only a name that is wanted costs a status call.
            if (match == missing.end() || !fs::is_regular_file(it->status(statEc))) continue;
            std::vector<std::size_t>& waiting = match->second;
            // Entries whose name matches exactly, ignoring case, are moved to the end with their
            // order kept; every one of them, duplicates included, gets this file.
            const auto taken = std::stable_partition(waiting.begin(), waiting.end(), [&](std::size_t i) {
                return !platform::same_name_ignoring_case(entries[i].FileName, name);
            });
            if (taken == waiting.end()) continue;
            for (auto i = taken; i != waiting.end(); ++i) {
                entries[*i].Path = it->path();
                entries[*i].Found = true;
            }
            waiting.erase(taken, waiting.end());
            if (waiting.empty()) missing.erase(match);
            // The folder is remembered for the instrument only when some entry matched in it.
            remember_folder(dir);
        }
    }
}

void SampleSearch::search_trees(const std::vector<std::string>& folders, std::vector<SampleEntry>& entries)
{
    for (const std::string& folder : folders) search_folder_tree(fs::path(folder), entries);
}

// The dialog opens at the instrument's folder. A cancel returns false; a chosen folder is
// remembered so that own_folders() includes it.
bool SampleSearch::ask_for_folder()
{
    const char* library = setup_.Kind == LibraryKind::Kontakt ? "Kontakt" : "Halion";
    const std::string title = std::string("Please select folder with ") + library + " samples for\n" +
                              fs::path(instrument_).filename().string();
    const std::string chosen = prompts_.choose_folder(title, folder_);
    if (chosen.empty()) return false;
    remember_folder(absolute_normal(chosen));
    return true;
}

// For each missing entry: its candidates, then the instrument's remembered folders, then
// everyone's. The first entry missed triggers one tree search over all remembered folders, which
// may mark this entry and later ones found.
void SampleSearch::resolve_kontakt(std::vector<SampleEntry>& entries, const CandidatePaths& candidates)
{
    bool searchedAll = false;
    for (SampleEntry& entry : entries) {
        if (entry.Found) continue;
        std::optional<fs::path> found = first_existing(candidates(entry));
        if (!found) found = in_remembered(own_folders(), entry);
        if (!found) found = in_remembered(all_folders(), entry);
        if (!found && !searchedAll) {
            searchedAll = true;
            search_trees(all_folders(), entries);
        }
        if (found) {
            entry.Path = *found;
            entry.Found = true;
        }
    }
    // The final search repeats own_folders(), but folders already listed are skipped, so it lists
    // only new ones such as the folder just chosen; it runs even when the user cancels.
    if (any_missing(entries) && !folders_.empty()) search_trees(own_folders(), entries);
    if (!any_missing(entries)) return;
    ask_for_folder();
    search_trees(own_folders(), entries);
}

// Unlike Kontakt, entries get no per-entry lookup in remembered folders; the instrument's trees
// are searched before everyone's.
void SampleSearch::resolve_halion(std::vector<SampleEntry>& entries, const CandidatePaths& candidates)
{
    for (SampleEntry& entry : entries) {
        if (entry.Found) continue;
        if (std::optional<fs::path> found = first_existing(candidates(entry))) {
            entry.Path = *found;
            entry.Found = true;
        }
    }
    if (any_missing(entries) && !folders_.empty()) search_trees(own_folders(), entries);
    if (any_missing(entries) && !folders_.empty()) search_trees(all_folders(), entries);
    if (!any_missing(entries)) return;
    ask_for_folder();
    search_trees(own_folders(), entries);
}

// Resolution never fails outright: a reached bound and each entry still missing become notes, with
// stored paths and names cut to printable lengths.
void SampleSearch::resolve(std::vector<SampleEntry>& entries, const CandidatePaths& candidates, ImportReport& report)
{
    if (setup_.Kind == LibraryKind::Kontakt)
        resolve_kontakt(entries, candidates);
    else
        resolve_halion(entries, candidates);
    if (!boundReached_.empty())
        report.note("the search for samples stopped " + boundReached_ + ", before it had looked everywhere");
    for (const SampleEntry& entry : entries)
        if (!entry.Found)
            report.note("sample not found: " + printable(entry.StoredPath, 200) + " (searched for \"" +
                        printable(entry.FileName, 100) + "\")");
}

}  // namespace tk::sample_search
