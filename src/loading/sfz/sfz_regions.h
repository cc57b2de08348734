#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "loading/building/staging.h"
#include "loading/sfz/sfz_importer.h"
#include "loading/sfz/sfz_opcodes.h"
#include "loading/sfz/sfz_text.h"

// From SFZ sections to staging records.
namespace tk::sfz {

// A region with everything it inherits, and the layer its group became.
struct RegionRecord {
    Section Merged;
    int Layer = 0;
};

// Follows the headers and opcodes of an SFZ text: a region inherits what it
// does not give itself from its group, the group's master and the global
// section, in this order. A region outside any group gets a group of its own
// making, shared with the group-less regions that follow it.
class SectionCollector final : public TextEvents {
public:
    explicit SectionCollector(ImportReport& report) : report_(report) {}

    void header(std::string_view name, const Location& where) override;
    void opcode(std::string_view name, std::string_view value, const Location& where) override;
    // Ends the last region; once, after the text was read.
    void finish() { end_region(); }

    const std::vector<RegionRecord>& regions() const { return regions_; }
    int layer_count() const { return layers_; }

private:
    enum class Level { None, Control, Global, Master, Group, Region };

    void end_region();
    bool start_group(const Location& where);
    Section& current();

    ImportReport& report_;
    Section global_, master_, group_, region_;
    Level level_ = Level::None;
    bool inGroup_ = false;
    bool stopped_ = false;  // an opcode without a value ended the section
    int groupLayer_ = -1;
    int layers_ = 0;
    bool layersCut_ = false;
    bool regionsCut_ = false;
    std::string defaultPath_;  // from <control>, for the sample opcodes after it
    std::vector<RegionRecord> regions_;
};

// Appends one preset named after the SFZ file at `path`, a layer per group,
// a region per region and a sample per distinct sample path to `set`, and
// describes the samples from their files.
void stage_regions(const SectionCollector& sections, const std::string& path, const SfzIncludeSource& files,
                   StagingSet& set, ImportReport& report);

}  // namespace tk::sfz
