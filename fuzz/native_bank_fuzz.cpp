// Feeds arbitrary bytes to the native bank reader (all presets and one
// preset) and to its preset lister.
#include <cstddef>
#include <cstdint>

#include "engine/records.h"
#include "loading/native/native_bank_reader.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    (void)tk::list_native_presets(file, true);
    for (int preset : {-1, 1}) {
        tk::Instrument instrument;
        tk::ImportReport report;
        tk::read_native_bank(file, "fuzz.bank", instrument, preset, report);
    }
    return 0;
}
