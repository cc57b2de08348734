#pragma once

#include <cstdint>
#include <vector>

#include "loading/building/staging.h"
#include "loading/exb/exb_bank.h"
#include "loading/import_report.h"

// The presets of a bank as staging presets, layers and regions.
namespace tk::exb {

// Regions made for one bank at most, by its file size: links and stereo
// pairs multiply zones, but not without end.
std::int64_t region_budget(std::int64_t fileSize);

// Adds one staging preset per bank preset, their layers and regions.
// `sampleIds` holds the sample id of each staging sample. `scanBudget` is
// shared with the reading of the bank.
void add_presets(const Bank& bank, const BankContents& contents, const std::vector<std::uint16_t>& sampleIds,
                 StagingSet& set, std::int64_t& scanBudget, ImportReport& report);

}  // namespace tk::exb
