/*
 * Drives the loading of one instrument file. It refuses a nested load, opens the file and detects
 * its format. It then hands the file to that format's importer, or reads engine records directly
 * for native banks, builds the requested presets from the staged records, decodes compressed
 * samples and reads the sample frames. All of this work goes into a local Instrument that replaces
 * the target only at the end. Every finding collects in one ImportReport, either the caller's or a
 * local one shown through the prompts. list_presets dispatches the preset listing by format in the
 * same way.
 */
#include "loading/instrument_loader.h"

#include <atomic>
#include <utility>
#include <vector>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/sample_data.h"
#include "loading/building/staging.h"
#include "loading/decoding/encoded_samples.h"
#include "loading/exb/exb_importer.h"
#include "loading/format_detection.h"
#include "loading/giga/giga_importer.h"
#include "loading/giga/giga_sample_cache.h"
#include "loading/halion/halion_importer.h"
#include "loading/kontakt/kontakt_importer.h"
#include "loading/native/native_bank_reader.h"
#include "loading/sf2/sf2_importer.h"
#include "loading/sfz/sfz_importer.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

// A program-wide flag that is true while a load runs; only BusyMark sets and clears it.
std::atomic<bool> g_loading{false};

// Keeps a second load from starting while the window is pumped during one.
class BusyMark {
public:
    // exchange returns the previous value, so only the mark that found the flag clear owns it and
    // clears it on destruction; a nested mark leaves it set.
    BusyMark() : taken_(!g_loading.exchange(true)) {}
    ~BusyMark()
    {
        if (taken_) g_loading = false;
    }
    BusyMark(const BusyMark&) = delete;
    BusyMark& operator=(const BusyMark&) = delete;
    bool taken() const { return taken_; }

private:
    bool taken_;
};

// These are the formats that have an importer or reader here; any other detected code ends in the
// unreadable-format refusal.
bool importable(FormatType format)
{
    return format == FormatType::SoundFont2 || format == FormatType::SoundFontPacked || format == FormatType::Sfz ||
           format == FormatType::Giga || format == FormatType::NativeBank || format == FormatType::Kontakt ||
           format == FormatType::Halion || format == FormatType::EmulatorX;
}

// Returns the importer's own result. NativeBank never reaches this switch, because the loader
// reads it beforehand.
bool run_importer(FormatType format, const platform::ByteSource& file, const std::string& path, StagingSet& staging,
                  ImportReport& report, platform::UserPrompts& prompts)
{
    switch (format) {
    case FormatType::SoundFont2:
    case FormatType::SoundFontPacked:
        return import_sf2(file, format, staging, report);
    case FormatType::Sfz:
        return import_sfz(file, path, staging, report);
    case FormatType::Giga:
        return import_gig(file, path, staging, report, prompts);
    case FormatType::Kontakt:
        return import_kontakt(file, path, staging, report, prompts);
    case FormatType::Halion:
        return import_halion(file, path, staging, report, prompts);
    case FormatType::EmulatorX:
        return import_exb(file, path, staging, report);
    default:
        return false;
    }
}

std::string unreadable_format(FormatType format)
{
    if (format == FormatType::Unknown) return "it is not an instrument file Tonekeeper can read";
    return "its format (code " + std::to_string(static_cast<int>(format)) +
           ") is recognised but not read by Tonekeeper";
}

// Progress reports the samples done before each one, for example 0 of 3, then 1 of 3, then 2 of 3.
void read_all_samples(Instrument& instrument, const LoadRequest& request, platform::UserPrompts& prompts,
                      LoadProgress* progress)
{
    const auto total = static_cast<long long>(instrument.Samples.size());
    for (std::size_t i = 0; i < instrument.Samples.size(); ++i) {
        if (progress) progress->report(progress->SampleReading, static_cast<long long>(i), total);
        SampleInfo& sample = instrument.Samples[i];
        read_sample_frames(sample, instrument.FilePath, request.PreloadMs, &prompts);
        prepare_sample_frames(sample);
    }
}

}  // namespace

FormatType load_instrument_file(Instrument& target, const LoadRequest& request, platform::UserPrompts& prompts,
                                LoadProgress* progress, ImportReport* report)
{
    BusyMark busy;
    // A load that is already running (the window being pumped inside it) gets the unknown code,
    // and neither `target` nor `report` is touched.
    if (!busy.taken()) return FormatType::Unknown;
    ImportReport local;
    ImportReport& out = report ? *report : local;
    // Clears whatever the caller's report held, so that it describes this load alone.
    out = {};
    std::string why;
    auto file = platform::FileSource::open(target.FilePath, &why);
    if (!file) {
        out.refuse(cannot_be_opened(why));
        return FormatType::Unknown;
    }

    Instrument working;
    working.FilePath = target.FilePath;
    working.ArchivePath = target.ArchivePath;
    StagingSet staging;
    const FormatType format = detect_format(*file, working.FilePath);
    staging.FormatType = format;
    int presetsInFile = 0;
    bool imported = false;
    std::vector<SampleOrigin> origins;
    // With AllPresets the reader gets -1, meaning every preset. It returns how many presets the
    // file holds, so `imported` means at least one.
    if (format == FormatType::NativeBank) {
        // Native banks hold engine records already: no staging, no building.
        presetsInFile =
            read_native_bank(*file, working.FilePath, working, request.AllPresets ? -1 : request.PresetIndex, out);
        imported = presetsInFile > 0;
        // A preset index beyond the bank empties what was read, so the instrument handed back
        // holds no presets or samples.
        if (request.PresetIndex >= presetsInFile) {
            working.Presets.clear();
            working.Samples.clear();
        }
    } else if (importable(format)) {
        imported = run_importer(format, *file, working.FilePath, staging, out, prompts);
        presetsInFile = staging.preset_count();
    }
    // A negative index, or one at or past the count, names no preset. The import may still have
    // succeeded, which leads to the "no preset" refusal below.
    const bool presetThere = imported && request.PresetIndex >= 0 && request.PresetIndex < presetsInFile;
    if (presetThere && format != FormatType::NativeBank) {
        origins = build_instrument(working, staging, request.PresetIndex, request.AllPresets, progress);
        working.Info = std::move(staging.Info);
    }
    // True when one preset was taken out of a file that holds several, for example index 2 of a
    // ten-preset bank without AllPresets.
    if (presetThere) working.SinglePresetFromBank = working.Presets.size() == 1 && presetsInFile > 1;
    // Closes the instrument file; the steps below work from the built instrument and the sample
    // origins, not from this handle.
    file.reset();
    // Compressed Giga samples are read from their decoded cache files.
    if (request.LoadData && format == FormatType::Giga) decode_gig_samples(working, origins, out, prompts);
    // So are compressed SoundFont and SFZ samples.
    if (request.LoadData) decode_encoded_samples(working, origins, out, prompts);
    // The importer's findings are shown; what follows is for the caller to report.
    if (!report && importable(format)) show_report(out, working.FilePath, prompts);
    // These refusals come after show_report, so when no report was passed they are never shown,
    // and the caller learns of them only through `report`. An importer's refusal already in the
    // report keeps precedence, because the first refusal stands.
    if (!importable(format))
        out.refuse(unreadable_format(format));
    else if (imported && !presetThere)
        out.refuse("it has no preset " + std::to_string(request.PresetIndex) + " (it has " +
                   std::to_string(presetsInFile) + ")");
    // Runs even after a refusal; the built instrument, which may be empty, still replaces `target`
    // below.
    if (request.LoadData) read_all_samples(working, request, prompts, progress);
    if (progress) progress->report(progress->ZoneList, 0, 1);
    target = std::move(working);
    return format;
}

// SFZ, Kontakt and Halion files have no listing here and give an empty list.
PresetList list_presets(const platform::ByteSource& file, FormatType formatType, bool displayOrder)
{
    if (formatType == FormatType::SoundFont2 || formatType == FormatType::SoundFontPacked)
        return list_sf2_presets(file, displayOrder);
    if (formatType == FormatType::Giga) return list_gig_presets(file, displayOrder);
    if (formatType == FormatType::NativeBank) return list_native_presets(file, displayOrder);
    if (formatType == FormatType::EmulatorX) return list_exb_presets(file, displayOrder);
    return {};
}

}  // namespace tk
