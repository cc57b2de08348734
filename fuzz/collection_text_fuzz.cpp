// Feeds arbitrary text to the collection parser.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loading/collections/collection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)tk::parse_collection_text(std::string_view(reinterpret_cast<const char*>(data), size), "/fuzz");
    return 0;
}
