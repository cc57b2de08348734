#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/streaming/stream_state.h"

// Segment memory and private resident copies of streamed voices, taken on
// the audio path without allocating: slots of fixed power-of-two sizes in
// one address range reserved once per process. Pages are committed only
// when first written, and the lowest free slot is always taken, so the
// memory in use follows the most voices ever streamed at once, whatever
// StreamingSize and BlockSize are (so nothing is re-made while voices
// hold slots when those settings change).
namespace tk {

class StreamMemory {
public:
    StreamMemory();
    ~StreamMemory();
    StreamMemory(const StreamMemory&) = delete;
    StreamMemory& operator=(const StreamMemory&) = delete;

    // [audio thread, render worker] Lock-free. The smallest free slot of at
    // least `bytes`; Bytes is null when every fitting slot is taken.
    PoolBuffer acquire(std::size_t bytes);
    // [any thread] Gives the slot back and clears `buffer`.
    void release(PoolBuffer& buffer);

    // [user-interface thread] Returns the pages of free slots to the system.
    void trim();

    int slots_in_use() const;
    static std::size_t largest_slot() { return kPoolSmallestSlot << (kPoolClasses - 1); }

private:
    struct SlotClass {
        std::size_t SlotBytes = 0;
        int Count = 0;
        std::uint8_t* Base = nullptr;
        std::unique_ptr<std::atomic<int>[]> Used;
        std::atomic<int> HighWater{0};  // slots below this have been touched
    };

    SlotClass classes_[kPoolClasses];
};

StreamMemory& stream_memory();

}  // namespace tk
