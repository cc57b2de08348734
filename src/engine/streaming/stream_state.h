#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/threads/manual_reset_event.h"

// What a streamed voice carries, and the sizes of disk streaming.
namespace tk {

constexpr int kStreamSegments = 3;
constexpr int kStreamBlocks = 2;          // block 1 and, for two-stream samples, block 2
constexpr int kStreamQueueCount = 8;      // one per render worker
constexpr int kStreamRingSize = 65536;    // requests per queue: 6 per voice at most, so 28 engines of
                                          // 384 streaming voices fit one queue; beyond, reads play silence
constexpr int kStreamReservedBytes = 64;  // a segment holds at least StreamingSize minus this
constexpr int kSegmentGuardBytes = 256;   // before each segment
constexpr int kSegmentSlackBytes = 1024;  // per block: the three guards and room after the last segment
constexpr int kSegmentOverlapBytes = 48;  // neighbouring data read on both sides of a segment
constexpr int kSegmentWaitMs = 10000;     // longest wait for one pending read
constexpr int kNoSegment = 1 << 30;       // first frame of an empty segment; nothing more to request
constexpr int kPrivateCopyBefore = 128;   // bytes before frame 0 copied into a private resident copy
constexpr int kPrivateSlackBytes = 1024;
constexpr int kStreamReadAhead = 144;  // readable bytes after resident data and after a segment's data
constexpr int kReaderPriority = 60;    // below the render workers

// Pool of stream memory: slots of kPoolSmallestSlot << k bytes for k = 0 .. kPoolClasses - 1.
constexpr std::size_t kPoolSmallestSlot = std::size_t{64} << 10;
constexpr int kPoolClasses = 10;  // 64 KiB .. 32 MiB
constexpr int kPoolSlotCounts[kPoolClasses] = {384, 384, 192, 96, 48, 24, 12, 6, 3, 2};

// Loop crossfades.
constexpr int kLoopCrossfadeFrames = 2000;  // frames read before the loop start and before the loop end
constexpr int kCrossfadeSpareBytes = 256;

// Patches a segment needs once its read is done.
enum SegmentPatch { kPatchCrossfade = 1, kPatchLoopHead = 2 };

// Memory from the stream pool; Bytes is null when none is held.
struct PoolBuffer {
    std::uint8_t* Bytes = nullptr;
    int Class = 0;
    int Index = 0;
};

// One of a voice's three stream segments. The memory stays with the
// position in the ring of segments; rotating segments moves these records.
struct StreamSegment {
    std::uint8_t* Frames[kStreamBlocks] = {};  // where frame First lies, per block
    int First = 0;                             // kNoSegment when empty
    int End = 0;                               // frames First .. End - 1 hold data
    int LoopEnd = 0;                           // not 0: the loop head follows End (= LoopEnd)
    int Patch[kStreamBlocks] = {};             // SegmentPatch bits still to apply once read
    int Sync = 0;                              // which pending flags and done events guard this memory
    int TimedOut = 0;                          // a read outlived the wait: its frames play silence
};

// Pending flags and done events of one voice's segments, indexed by
// StreamSegment::Sync and block. Owned by the engine per voice record and
// made with it, so a zeroed voice needs nothing allocated to start streaming.
// A stream reader touches a buffer's flag and event only for a read it took
// from its queue before the voice could take it back.
struct SegmentSync {
    std::atomic<int> Pending[kStreamSegments][kStreamBlocks] = {};
    platform::ManualResetEvent Done[kStreamSegments][kStreamBlocks];
    // Where each buffer's last read was queued, so the voice can take it back.
    int Queue[kStreamSegments][kStreamBlocks] = {};
    std::uint64_t Position[kStreamSegments][kStreamBlocks] = {};

    SegmentSync()
    {
        for (auto& segment : Done)
            for (auto& event : segment) event.set();
    }
};

// The streaming group of a voice; all zero when the voice is not streamed.
struct StreamState {
    int Streamed = 0;
    int SegmentFrames = 0;     // a multiple of 8
    int NextSegmentStart = 0;  // kNoSegment when nothing more is needed
    int SegmentsWrapped = 0;   // NextSegmentStart lies past LoopEnd until the position wraps
    int LoopCovered = 0;       // the segments hold the whole loop; requests resume if the voice leaves it
    StreamSegment Segment[kStreamSegments];
    int StreamFile = 0;        // the sample's open file (descriptor + 1), 0 when it has none
    PoolBuffer SegmentMemory;  // both blocks, each with its three segments
    PoolBuffer PrivateData;    // the longer resident copy of the first block, both blocks
    int UseCrossfadeBlock = 0;
    int CrossfadeIntoResident = 0;
    SegmentSync* Sync = nullptr;
};

}  // namespace tk
