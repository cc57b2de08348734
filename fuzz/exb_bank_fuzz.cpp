// Feeds arbitrary bytes to the Emulator X bank importer, its preset lister and
// the conversion into engine records. The sample pool beside the path does not
// exist, so every sample is a missing one and zones still find their samples.
#include <cstddef>
#include <cstdint>

#include "loading/building/instrument_builder.h"
#include "loading/exb/exb_importer.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    (void)tk::list_exb_presets(file, true);

    tk::StagingSet set;
    tk::ImportReport report;
    if (tk::import_exb(file, "/nonexistent/fuzz.exb", set, report)) {
        tk::Instrument instrument;
        instrument.FilePath = "/nonexistent/fuzz.exb";
        tk::build_instrument(instrument, set, 0, true);
    }
    return 0;
}
