// Feeds arbitrary bytes to the Giga importer, its preset lister, the
// conversion into engine records and the compressed-sample decoder.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "loading/building/instrument_builder.h"
#include "loading/giga/giga_decoder.h"
#include "loading/giga/giga_importer.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    (void)tk::list_gig_presets(file, true);

    // Extension files are looked up beside this path, where there are none.
    tk::platform::SilentPrompts prompts;
    tk::StagingSet set;
    tk::ImportReport report;
    if (tk::import_gig(file, "/nonexistent/fuzz.gig", set, report, prompts)) {
        tk::Instrument instrument;
        instrument.FilePath = "/nonexistent/fuzz.gig";
        tk::build_instrument(instrument, set, 0, true);
    }

    // The first byte picks the decoder's format, the rest is its stream.
    if (size > 0) {
        const tk::giga::CompressedFormat format{data[0] & 1 ? 24 : 16, data[0] & 2 ? 2 : 1, data[0] & 1 ? 256 : 2048,
                                                data[0] >> 4};
        (void)tk::giga::decode_giga_frames(std::span<const std::uint8_t>(data + 1, size - 1), format);
    }
    return 0;
}
