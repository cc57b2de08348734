#include "loading/sf2/sf2_importer.h"

#include "loading/sf2/sf2_chunks.h"
#include "loading/sf2/sf2_zones.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

constexpr const char* kCaption = "Tonekeeper";

bool refuse(const std::string& path, const std::string& why, FormatType formatType, StagingSet& set,
            platform::UserPrompts& prompts)
{
    set = StagingSet{};
    set.FormatType = formatType;
    prompts.message(kCaption, path + ": cannot load this SoundFont: " + why + ".", platform::MessageKind::Error);
    return false;
}

}  // namespace

bool import_sf2(const platform::ByteSource& file, const std::string& path, FormatType formatType, StagingSet& set,
                platform::UserPrompts& prompts, Sf2FileInfo* info)
{
    set = StagingSet{};
    set.FormatType = formatType;
    if (info) *info = {};

    sf2::Findings findings;
    sf2::FileLayout layout;
    sf2::Hydra hydra;
    if (!sf2::scan_layout(file, layout, findings, true) ||
        !sf2::read_hydra(file, layout, sf2::kAllRecordChunks, hydra, findings))
        return refuse(path, findings.Fatal, formatType, set, prompts);
    if (!layout.Records[sf2::kPhdr].found()) return refuse(path, "it has no preset headers", formatType, set, prompts);
    if (info) *info = layout.Info;

    const long long playable = sf2::fill_staging(hydra, layout, set, findings);
    if (set.preset_count() == 0) return refuse(path, "it holds no presets", formatType, set, prompts);
    if (playable == 0) {
        std::string why = "none of its presets plays a sample";
        if (!findings.Notes.empty()) why += " (" + findings.Notes.front() + ")";
        return refuse(path, why, formatType, set, prompts);
    }

    if (findings.NoteCount > 0) {
        std::string text = path + ": damaged SoundFont, the intact part was loaded: " + findings.Notes.front();
        if (findings.NoteCount > 1) text += " (and " + std::to_string(findings.NoteCount - 1) + " more problems)";
        prompts.message(kCaption, text + ".", platform::MessageKind::Warning);
    }
    return true;
}

}  // namespace tk
