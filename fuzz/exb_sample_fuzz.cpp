// Feeds arbitrary bytes to the reader of ".ebl" sample headers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "loading/exb/exb_sample_pool.h"
#include "platform/files/byte_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tk::platform::MemorySource file(data, size);
    tk::exb::EblHeader header;
    std::string problem;
    (void)tk::exb::read_ebl_header(file, header, problem);
    return 0;
}
