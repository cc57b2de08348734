/*
 * Picks one of three loaders by extension: ".col" collections, audio files that
 * single_file_extension accepts, and everything else through load_instrument_file.
 * nothing_loaded_line then turns the resulting ImportReport into one failure line.
 */
#include "app/instrument_file.h"

#include "engine/records.h"
#include "loading/audio/single_file_instrument.h"
#include "loading/collections/collection.h"
#include "platform/files/path_lookup.h"

namespace tk {

namespace {

bool is_audio_file(const std::string& path) { return single_file_extension(platform::lower_extension(path)); }

}  // namespace

FormatType load_any_instrument_file(Instrument& instrument, const LoadRequest& request, platform::UserPrompts& prompts,
                                    ImportReport& report, LoadProgress* progress)
{
    // Collections receive only PresetIndex, AllPresets and PreloadMs. LoadData and progress are
    // not passed on, and the returned format is Unknown whether or not anything loaded.
    if (platform::lower_extension(instrument.FilePath) == ".col") {
        const std::string path = instrument.FilePath;
        if (request.AllPresets)
            load_collection(instrument, path, request.PreloadMs, prompts, report);
        else
            load_collection_entry(instrument, path, request.PresetIndex, request.PreloadMs, prompts, report);
        return FormatType::Unknown;
    }
    if (!is_audio_file(instrument.FilePath))
        return load_instrument_file(instrument, request, prompts, progress, &report);
    load_single_file(instrument, request.PreloadMs, request.LoadData, prompts, &report);
    return FormatType::AudioFile;
}

std::string nothing_loaded_line(const ImportReport& report, const std::string& path)
{
    // A refused file's first report line already states the reason. Otherwise the generic line
    // uses the path through printable with a limit of 200.
    if (report.refused()) return report.lines(path).front();
    return printable(path, 200) + ": nothing could be loaded from it";
}

}  // namespace tk
