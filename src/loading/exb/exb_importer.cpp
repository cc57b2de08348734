/*
 * Reads a bank file into a staging set, and lists its presets without a full load. import_exb
 * reads the whole file after a size check and parses it once with read_bank. It then fills the set
 * in an order that must hold: add_pool_samples first builds the samples and the id list, then
 * add_presets builds layers and regions that find samples through those ids. One scan budget,
 * sized from the file, is spent by both the parse and the conversion. list_exb_presets reads only
 * the table of contents and the head of each preset chunk.
 */
#include "loading/exb/exb_importer.h"

#include <utility>

#include "loading/exb/exb_bank.h"
#include "loading/exb/exb_layers.h"
#include "loading/exb/exb_sample_pool.h"

namespace tk {

namespace {

// Bytes of a preset chunk that name and number it.
constexpr std::size_t kPresetHeadBytes = 188;

// Entries with a smaller (bank, program) move forward at once, as the bank's own lister orders them.
void sort_for_display(PresetList& presets)
{
    // Bank is compared first, then program, so (1, 5) sorts before (2, 0).
    auto key = [](const PresetListEntry& e) { return std::pair(e.Bank, e.Program); };
    for (std::size_t i = 0; i < presets.size(); ++i)
        for (std::size_t k = i + 1; k < presets.size(); ++k)
            if (key(presets[k]) < key(presets[i])) std::swap(presets[i], presets[k]);
}

}  // namespace

bool import_exb(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report)
{
    // The set is reset before any check, so a refused file leaves none of the earlier contents
    // behind.
    set = StagingSet{};
    set.FormatType = FormatType::EmulatorX;
    const std::int64_t size = file.size();
    // The size is checked before the buffer is allocated; size >> 20 reports whole megabytes,
    // rounded down.
    if (size > exb::kMaxBankBytes) {
        report.refuse("it is larger than any bank (" + std::to_string(size >> 20) + " MB)");
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.read_exact(0, bytes.data(), bytes.size())) {
        report.refuse("it could not be read");
        return false;
    }
    const exb::Bank bank(std::move(bytes));
    std::int64_t budget = exb::scan_budget(size);
    const exb::BankContents contents = exb::read_bank(bank, report, budget);
    if (contents.Presets.empty()) {
        report.refuse("it holds no presets");
        return false;
    }
    // add_pool_samples puts one sample id here for each staging sample, in step with set.Samples,
    // and add_presets reads it to resolve zone sample ids.
    std::vector<std::uint16_t> ids;
    exb::add_pool_samples(contents.Samples, path, set, ids, report);
    exb::add_presets(bank, contents, ids, set, budget, report);
    return true;
}

PresetList list_exb_presets(const platform::ByteSource& file, bool displayOrder)
{
    PresetList presets;
    for (const exb::TocEntry& entry : exb::read_toc(file, nullptr)) {
        if (!entry.Preset) continue;
        // The buffer starts zeroed, so bytes that read_at does not fill stay zero.
        std::vector<std::uint8_t> head(kPresetHeadBytes, 0);
        file.read_at(entry.Target, head.data(), head.size());
        const exb::Bank preset(std::move(head));
        // The 16-bit field holds two numbers: its low seven bits and the bits above them. For
        // example, 389 gives 5 and 3.
        const int number = preset.be16(8);
        presets.push_back({exb::preset_name(preset, 0), static_cast<int>(presets.size()), number & 127, number >> 7});
    }
    if (displayOrder) sort_for_display(presets);
    return presets;
}

}  // namespace tk
