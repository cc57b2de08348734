// Feeds arbitrary bytes to the Kontakt importer (container, inflate, tag
// scanner, staging) and the conversion into engine records, and to the
// decoder of encoded sample paths.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/kontakt/kontakt_importer.h"
#include "loading/kontakt/kontakt_tags.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Samples are looked for beside this path, where there are none; the
    // folder prompt answers "cancel".
    const std::string path = "/nonexistent/library/fuzz.nki";
    tk::platform::MemorySource file(data, size);
    tk::platform::SilentPrompts prompts;
    tk::StagingSet set;
    tk::ImportReport report;
    if (tk::import_kontakt(file, path, set, report, prompts)) {
        tk::Instrument instrument;
        instrument.FilePath = path;
        tk::build_instrument(instrument, set, 0, true);
    }
    const std::string value(reinterpret_cast<const char*>(data), size);
    (void)tk::kontakt::decode_sample_path("@" + value);
    return 0;
}
