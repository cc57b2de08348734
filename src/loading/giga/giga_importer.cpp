#include "loading/giga/giga_importer.h"

#include <algorithm>

#include "loading/giga/giga_library.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"
#include "loading/giga/giga_wave_pool.h"
#include "loading/giga/giga_regions.h"

namespace tk {

namespace {

constexpr const char* kCaption = "Tonekeeper";

bool read_library(const platform::ByteSource& file, giga::ChunkTree& tree, giga::LibraryFacts& facts,
                  std::string& why)
{
    if (!giga::read_chunk_tree(file, tree, why)) return false;
    if (!tree.Root.is_list("DLS ")) {
        why = "it is not a DLS file";
        return false;
    }
    if (const giga::Chunk* vers = tree.Root.find("vers")) facts.VersionMajor = giga::BodyReader{vers->Body}.u16(2);
    return true;
}

bool refuse(const std::string& path, const std::string& why, StagingSet& set, platform::UserPrompts& prompts)
{
    set = StagingSet{};
    set.FormatType = FormatType::Giga;
    prompts.message(kCaption, path + ": cannot load this Giga library: " + why + ".", platform::MessageKind::Error);
    return false;
}

void report_missing(const std::vector<std::string>& missing, platform::UserPrompts& prompts)
{
    std::string text;
    for (const std::string& path : missing) text += "ERROR: Can't open file [" + path + "] !\n";
    if (!text.empty()) prompts.message(kCaption, text, platform::MessageKind::Error);
}

void report_damage(const std::string& path, const std::vector<std::string>& notes, platform::UserPrompts& prompts)
{
    if (notes.empty()) return;
    std::string text = path + ": damaged Giga library, the intact part was loaded: " + notes.front();
    if (notes.size() > 1) text += " (and " + std::to_string(notes.size() - 1) + " more problems)";
    prompts.message(kCaption, text + ".", platform::MessageKind::Warning);
}

}  // namespace

bool import_gig(const platform::ByteSource& file, const std::string& path, StagingSet& set,
                platform::UserPrompts& prompts)
{
    set = StagingSet{};
    set.FormatType = FormatType::Giga;
    giga::ChunkTree tree;
    giga::LibraryFacts facts;
    facts.Path = path;
    std::string why;
    if (!read_library(file, tree, facts, why)) return refuse(path, why, set, prompts);

    std::vector<std::string> missing;
    std::vector<std::string> notes = tree.Notes;
    const std::vector<int> poolToSample = giga::fill_samples(tree.Root, facts, set, missing, notes);
    report_missing(missing, prompts);
    giga::fill_instruments(tree.Root, facts, poolToSample, set, notes);
    if (set.preset_count() == 0) return refuse(path, "it holds no instruments", set, prompts);
    report_damage(path, notes, prompts);
    return true;
}

PresetList list_gig_presets(const platform::ByteSource& file, bool displayOrder)
{
    PresetList list;
    giga::ChunkTree tree;
    giga::LibraryFacts facts;
    std::string why;
    if (!read_library(file, tree, facts, why)) return list;
    StagingSet set;
    std::vector<std::string> notes;
    giga::fill_instruments(tree.Root, facts, {}, set, notes);
    for (int p = 1; p <= set.preset_count(); ++p) {
        const StagingPreset& preset = set.Presets[static_cast<std::size_t>(p)];
        list.push_back({preset.Name, p - 1, preset.Program, preset.Drum ? 128 : preset.Bank});
    }
    if (displayOrder)
        std::stable_sort(list.begin(), list.end(), [](const PresetListEntry& a, const PresetListEntry& b) {
            return a.Bank != b.Bank ? a.Bank < b.Bank : a.Program < b.Program;
        });
    return list;
}

}  // namespace tk
