#include "engine/sample_block.h"

#include <cstring>

namespace tk {

SampleBlock SampleBlock::make(std::size_t dataBytes)
{
    SampleBlock block;
    block.Size = kGuardBytesBefore + dataBytes + kGuardBytesAfter;
    block.Bytes.reset(new std::uint8_t[block.Size]);
    std::memset(block.Bytes.get(), 0, kGuardBytesBefore);
    std::memset(block.Bytes.get() + kGuardBytesBefore + dataBytes, 0, kGuardBytesAfter);
    return block;
}

}  // namespace tk
