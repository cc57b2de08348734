#include "engine/sample_block.h"

#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace tk {

namespace {
// Below this a system call costs more than the faults it saves.
constexpr std::size_t kPopulateFrom = 8 * 1024;
}  // namespace

SampleBlock SampleBlock::make(std::size_t dataBytes)
{
    SampleBlock block;
    block.Size = kGuardBytesBefore + dataBytes + kGuardBytesAfter;
    block.Bytes.reset(new std::uint8_t[block.Size]);
    std::memset(block.Bytes.get(), 0, kGuardBytesBefore);
    std::memset(block.Bytes.get() + kGuardBytesBefore + dataBytes, 0, kGuardBytesAfter);
    // The block's whole pages in one call: the read that fills them would
    // otherwise fault them in one at a time, which on virtual machines costs
    // more than the copy. The pages it shares with other allocations are left
    // to the read, so nothing outside the block is touched.
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(block.Bytes.get());
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + block.Size) / page * page;
    if (end > first && end - first >= kPopulateFrom)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    return block;
}

}  // namespace tk
