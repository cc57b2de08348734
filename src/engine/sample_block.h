#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/engine_limits.h"
#include "engine/sample_memory.h"

namespace tk {

// Owned sample memory with the guard bytes around the frames.
struct SampleBlock {
    SampleMemory Bytes;
    std::size_t Size = 0;

    // Room for `dataBytes` plus both guards. The guards are zero; the frames
    // are left for the loader to fill, since a second pass over a large
    // library's memory costs as much as reading it.
    static SampleBlock make(std::size_t dataBytes);
    std::uint8_t* frames() const { return Bytes ? Bytes.get() + kGuardBytesBefore : nullptr; }
};

}  // namespace tk
