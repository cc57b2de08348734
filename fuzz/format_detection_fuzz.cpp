// Feeds arbitrary bytes to format detection under the names whose extensions
// change its answer, and to the preset lister of whatever format it finds.
#include <cstddef>
#include <cstdint>

#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    for (const char* name : {"x.sf2", "x.SFZ", "x.dls", "x.exb", "x.tvn", "x.xrns", "x.nki", "x.Bnk", "x", "x."}) {
        const tk::FormatType format = tk::detect_format(file, name);
        if (format < tk::FormatType::Unknown || format > tk::FormatType::Tvn) __builtin_trap();
        (void)tk::list_presets(file, format);
    }
    return 0;
}
