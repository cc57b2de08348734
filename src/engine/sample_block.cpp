/*
 * Allocates a SampleBlock's memory as front guard, frames and rear guard in one piece, and zeroes
 * only the two guards.
 */
#include "engine/sample_block.h"

#include <cstring>
#include <new>

namespace tk {

SampleBlock SampleBlock::make(std::size_t dataBytes)
{
    SampleBlock block;
    block.Size = kGuardBytesBefore + dataBytes + kGuardBytesAfter;
    block.Bytes = allocate_sample_memory(block.Size);
    // Empty memory means the system has none left; it is reported as std::bad_alloc.
    if (!block.Bytes) throw std::bad_alloc();
    std::memset(block.Bytes.get(), 0, kGuardBytesBefore);
    std::memset(block.Bytes.get() + kGuardBytesBefore + dataBytes, 0, kGuardBytesAfter);
    return block;
}

}  // namespace tk
