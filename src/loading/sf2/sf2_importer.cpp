/*
 * Turns a SoundFont 2 byte source into a staging set. The chunk scan and the record reading come
 * first, then fill_staging builds presets, layers, regions and samples from those records. A
 * failed scan, or a refusal through the local refuse helper, leaves the set empty apart from its
 * format type.
 */
#include "loading/sf2/sf2_importer.h"

#include "loading/sf2/sf2_chunks.h"
#include "loading/sf2/sf2_zones.h"

namespace tk {

namespace {

// Wipes whatever fill_staging had already built, so a refused import leaves only the format type
// in `set`.
bool refuse(std::string why, FormatType formatType, StagingSet& set, ImportReport& report)
{
    set = StagingSet{};
    set.FormatType = formatType;
    report.refuse(std::move(why));
    return false;
}

}  // namespace

bool import_sf2(const platform::ByteSource& file, FormatType formatType, StagingSet& set, ImportReport& report)
{
    set = StagingSet{};
    set.FormatType = formatType;

    sf2::FileLayout layout;
    sf2::Hydra hydra;
    if (!sf2::scan_layout(file, layout, report, true) ||
        !sf2::read_hydra(file, layout, sf2::kAllRecordChunks, hydra, report))
        return false;
    if (!layout.Records[sf2::kPhdr].found()) return refuse("it has no preset headers", formatType, set, report);
    set.Info = std::move(layout.Info);

    const long long playable = sf2::fill_staging(file, hydra, layout, set, report);
    if (set.preset_count() == 0) return refuse("it holds no presets", formatType, set, report);
    // Names and programs still show; the format allows presets without zones.
    if (playable == 0) report.note("none of its presets plays a sample; they were loaded silent");
    return true;
}

}  // namespace tk
