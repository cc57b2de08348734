/*
 * Reads a Giga library into a staging set, or lists its instruments without building anything
 * else. import_gig resets the set, reads the chunk tree, and then fills the samples from the wave
 * pool. Only after that does it fill the instruments, because regions turn pool indexes into
 * staging samples through the map that fill_samples returns. Extension files that cannot be opened
 * are gathered and shown in a single prompt. list_gig_presets reads only the instrument headers.
 */
#include "loading/giga/giga_importer.h"

#include <algorithm>

#include "loading/giga/giga_library.h"
#include "loading/giga/giga_regions.h"
#include "loading/giga/giga_wave_pool.h"
#include "loading/info_texts.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

// Refuses unless the tree reads and its root is a "DLS " list. Without "vers", VersionMajor stays
// 0, so before_v3 treats the library as old.
bool read_library(const platform::ByteSource& file, giga::ChunkTree& tree, giga::LibraryFacts& facts,
                  ImportReport& report)
{
    if (!giga::read_chunk_tree(file, tree, report)) return false;
    if (!tree.Root.is_list("DLS ")) {
        report.refuse("it is not a DLS file");
        return false;
    }
    if (const giga::Chunk* vers = tree.Root.find("vers")) facts.VersionMajor = giga::BodyReader{vers->Body}.u16(2);
    return true;
}

// Each child whose id info_text maps overwrites that field; other ids are skipped, and a library
// without "INFO" leaves `info` as it was.
void read_file_information(const giga::Chunk& root, FileInformation& info)
{
    const giga::Chunk* list = root.find_list("INFO");
    if (!list) return;
    for (const giga::Chunk& c : list->Children)
        if (std::string* text = info_text(info, c.Id))
            *text = info_text_value({reinterpret_cast<const char*>(c.Body.data()), c.Body.size()});
}

// Nothing is kept from a library that was refused.
bool refused(StagingSet& set)
{
    // FormatType is set again after the reset, so even a refused set says which format was tried.
    set = StagingSet{};
    set.FormatType = FormatType::Giga;
    return false;
}

void report_missing(const std::vector<std::string>& missing, platform::UserPrompts& prompts)
{
    // With no missing paths the text stays empty and no prompt is shown.
    std::string text;
    for (const std::string& path : missing) text += "ERROR: Can't open file [" + path + "] !\n";
    if (!text.empty()) prompts.message("Tonekeeper", text, platform::MessageKind::Error);
}

}  // namespace

bool import_gig(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                platform::UserPrompts& prompts)
{
    set = StagingSet{};
    set.FormatType = FormatType::Giga;
    giga::ChunkTree tree;
    giga::LibraryFacts facts;
    facts.Path = path;
    if (!read_library(file, tree, facts, report)) return refused(set);
    read_file_information(tree.Root, set.Info);

    std::vector<std::string> missing;
    const std::vector<int> poolToSample = giga::fill_samples(tree.Root, facts, set, missing, report);
    report_missing(missing, prompts);
    giga::fill_instruments(tree.Root, facts, poolToSample, set, report);
    // The library is refused only when no preset was added; presets without regions still count.
    if (set.preset_count() > 0) return true;
    report.refuse("it holds no instruments");
    return refused(set);
}

PresetList list_gig_presets(const platform::ByteSource& file, bool displayOrder)
{
    PresetList list;
    giga::ChunkTree tree;
    giga::LibraryFacts facts;
    ImportReport ignored;
    if (!read_library(file, tree, facts, ignored)) return list;
    StagingSet set;
    // An empty pool map makes every sample_of return -1, so no regions, layers or samples are
    // built, only preset names, banks and programs.
    giga::fill_instruments(tree.Root, facts, {}, set, ignored);
    // Presets are indexed from 1, so `p - 1` is the file position from 0; drum presets are
    // reported in bank 128.
    for (int p = 1; p <= set.preset_count(); ++p) {
        const StagingPreset& preset = set.Presets[static_cast<std::size_t>(p)];
        list.push_back({preset.Name, p - 1, preset.Program, preset.Drum ? 128 : preset.Bank});
    }
    if (displayOrder)
        std::stable_sort(list.begin(), list.end(), [](const PresetListEntry& a, const PresetListEntry& b) {
            // Stable sorting keeps file order among entries with the same bank and program.
            return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
        });
    return list;
}

}  // namespace tk
