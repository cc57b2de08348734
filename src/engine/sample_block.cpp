#include "engine/records.h"

namespace tk {

SampleBlock SampleBlock::make(std::size_t dataBytes)
{
    SampleBlock block;
    block.Size = kGuardBytesBefore + dataBytes + kGuardBytesAfter;
    block.Bytes = std::make_unique<std::uint8_t[]>(block.Size);  // zeroed
    return block;
}

}  // namespace tk
