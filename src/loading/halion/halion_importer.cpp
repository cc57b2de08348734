/*
 * Imports a Halion ".fxp" program or ".fxb" bank into a StagingSet. The header mark and the size
 * are checked, the whole file is parsed into a HalionTree, and the distinct sample paths are
 * resolved through the shared sample search. Then the programs are staged against those samples.
 * Samples are staged before programs, one per distinct stored path in that order. Each refusal
 * resets the set to an empty Halion set, so a refused import leaves no partial content.
 */
#include "loading/halion/halion_importer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "loading/halion/halion_records.h"
#include "loading/halion/halion_regions.h"
#include "loading/halion/halion_samples.h"
#include "loading/sample_search/sample_header.h"
#include "loading/sample_search/sample_search.h"
#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// A bank's programs start this far after the first "Hali" in the file.
constexpr std::int64_t kBankTreeOffset = 0x8400;

bool refused(StagingSet& set, ImportReport& report, std::string why)
{
    // The reason is recorded first; the cleared set keeps only its format type.
    report.refuse(std::move(why));
    set = StagingSet{};
    set.FormatType = FormatType::Halion;
    return false;
}

std::int64_t bank_tree_start(const std::vector<std::uint8_t>& bytes)
{
    static constexpr char kMark[] = "Hali";
    const auto found = std::search(bytes.begin(), bytes.end(), kMark, kMark + 4);
    // Without "Hali" the offset counts from byte 0. A mark at byte 100 gives 100 + 0x8400 =
    // 0x8464.
    return (found == bytes.end() ? 0 : found - bytes.begin()) + kBankTreeOffset;
}

// The whole file is read, and let go once its records are taken.
bool read_file_tree(const platform::ByteSource& file, bool bank, halion::HalionTree& tree, ImportReport& report)
{
    // The buffer is sized from the source's reported size, and a short read makes the import
    // refuse the file as unreadable.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    if (!file.read_exact(0, bytes.data(), bytes.size())) return false;
    // A program file's tree starts at byte 0.
    halion::read_tree(bytes, bank ? bank_tree_start(bytes) : 0, tree, report);
    return true;
}

// Each distinct sample through the library sample search: the candidate
// paths, then the remembered folders and the folder prompt.
void stage_samples(const halion::DistinctSamples& distinct, const std::string& path, const std::string& savedPath,
                   StagingSet& set, ImportReport& report, platform::UserPrompts& prompts)
{
    std::string folder = fs::absolute(fs::path(path)).lexically_normal().parent_path().string();
    // The instrument folder always ends with '/' when it is passed to library_roots.
    if (folder.empty() || folder.back() != '/') folder += '/';
    sample_search::SearchSetup setup;
    setup.Kind = sample_search::LibraryKind::Halion;
    setup.InstrumentPath = path;
    setup.LibraryRoots = halion::library_roots(folder, savedPath, distinct.StoredPaths);
    sample_search::SampleSearch search(std::move(setup), prompts);
    std::vector<sample_search::SampleEntry> entries;
    for (const std::string& stored : distinct.StoredPaths) entries.push_back(sample_search::make_entry(stored));
    search.resolve(
        entries,
        [&](const sample_search::SampleEntry& e) {
            // The candidates for each entry come from its stored path, the instrument's folder and
            // the path saved in the file.
            return halion::candidate_paths(e.StoredPath, search.instrument_folder(), savedPath);
        },
        report);
    // Entries and distinct.Names share indices. Pushing one staging sample per entry, found or
    // not, keeps the staging sample positions equal to the distinct sample indices.
    for (std::size_t e = 0; e < entries.size(); ++e) {
        if (!entries[e].Found) {
            set.Samples.push_back(halion::missing_sample(entries[e].StoredPath));
            continue;
        }
        StagingSample sample = halion::found_sample(distinct.Names[e], entries[e].Path);
        sample_search::read_sample_header(entries[e].Path, sample);
        set.Samples.push_back(std::move(sample));
    }
}

}  // namespace

bool import_halion(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                   platform::UserPrompts& prompts)
{
    set = StagingSet{};
    set.FormatType = FormatType::Halion;
    char head[12] = {};
    // Both kinds carry their mark at bytes 8 to 11. A file shorter than 12 bytes fails the read
    // and is refused with the same reason.
    if (!file.read_exact(0, head, sizeof head) ||
        (std::memcmp(head + 8, "FPCh", 4) != 0 && std::memcmp(head + 8, "FBCh", 4) != 0))
        return refused(set, report, "it is no Halion program or bank (no \"FPCh\" or \"FBCh\" at byte 8)");
    // The size bound is checked before the whole file is read into memory.
    if (file.size() > halion::limits::kMaxFileBytes)
        return refused(set, report,
                       "it is larger than " + std::to_string(halion::limits::kMaxFileBytes >> 20) +
                           " MB, more than a Halion program or bank holds");
    // Bank or program is decided by the extension alone, not by which mark was found.
    const bool bank = platform::lower_extension(path) == ".fxb";
    halion::HalionTree tree;
    if (!read_file_tree(file, bank, tree, report)) return refused(set, report, "it cannot be read");
    if (tree.Programs.empty()) return refused(set, report, "it holds no Halion program");

    const halion::DistinctSamples distinct = halion::distinct_samples(tree);
    stage_samples(distinct, path, tree.SavedPath, set, report, prompts);
    halion::stage_programs(tree, distinct.OfRecord, bank, set);
    return true;
}

}  // namespace tk
