// Feeds arbitrary bytes to the Halion importer, read both as a program and as
// a bank, and to the conversion into engine records. Sample paths are looked
// up beside a folder that does not exist.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/building/staging.h"
#include "loading/halion/halion_importer.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const tk::platform::MemorySource file(data, size);
    tk::platform::SilentPrompts prompts;
    for (const char* path : {"/nonexistent/halion/fuzz.fxp", "/nonexistent/halion/fuzz.fxb"}) {
        tk::StagingSet set;
        tk::ImportReport report;
        if (!tk::import_halion(file, path, set, report, prompts)) continue;
        tk::Instrument instrument;
        instrument.FilePath = path;
        tk::build_instrument(instrument, set, 0, true);
    }
    return 0;
}
