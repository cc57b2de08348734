// Feeds arbitrary bytes to the SoundFont 2 importer, its preset lister and,
// when something was imported, the conversion into engine records.
#include <cstddef>
#include <cstdint>
#include <string>

#include "loading/building/instrument_builder.h"
#include "loading/sf2/sf2_importer.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    (void)tk::list_sf2_presets(file, true);

    tk::ImportReport report;
    tk::StagingSet set;
    if (tk::import_sf2(file, tk::FormatType::SoundFont2, set, report)) {
        tk::Instrument instrument;
        instrument.FilePath = "fuzz.sf2";
        tk::build_instrument(instrument, set, 0, true);
    }
    return 0;
}
