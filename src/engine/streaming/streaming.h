#pragma once

#include <atomic>
#include <cstdint>

#include "engine/streaming/stream_state.h"

// Streamed voices: the ring of three segments that disk readers fill one
// segment ahead of the play position, the longer private resident copy made
// in the first block, and the patches (loop crossfade, loop head) that go
// into buffers once their reads are done.
namespace tk {

struct EngineState;
struct Voice;

// [audio thread] At voice start, when the sample is not fully resident and
// the voice's loop end lies beyond the resident frames: reads will go to the
// file opened with the sample (none: silence after the resident part).
// Leaves the voice unstreamed (resident part only) when no pool memory fits
// its segments.
void setup_stream(EngineState& engine, Voice& voice);

// Frames per segment: at least StreamingSize - 64 bytes, a multiple of 8,
// and more than four blocks of playback. 0 when no such segment fits the pool.
int stream_segment_frames(int streamingSize, int bytesPerFrame, int blockSize, float baseIncrement);

// [render worker] First block of a streamed voice, before its kernel: when
// the block reads past the resident frames, reads what it needs now into a
// private copy. `offsets` are the block's positions from SourcePosition.
void extend_resident(Voice& voice, int n, const int* offsets);

// [render worker] Before the kernel: copies the loop crossfade (and loop
// heads) into buffers whose reads are done.
void patch_crossfade(Voice& voice);

// [render worker] After the kernel: requests the next segment once the
// position has entered the newest one.
void maintain_segments(Voice& voice);

// [render worker] From a kernel, for a frame no segment holds: requests
// segments starting at that frame. False when no segment could be freed.
bool refill_segments(Voice& voice, int frame);

// [audio thread, render worker, user-interface thread held] A stopped voice:
// takes back its queued reads, waits for a read under way into its buffers
// and gives its memory back. The stream fields are cleared; the file stays
// open with its sample.
void release_stream(Voice& voice);

// Where a run of frames of a streamed voice is read from.
struct StreamRegion {
    int Lo = 0, Hi = 0;                   // frames Lo .. Hi - 1
    const std::uint8_t* Base = nullptr;   // frame Lo of block 1
    const std::uint8_t* Base2 = nullptr;  // frame Lo of block 2
    bool Silent = false;                  // its read outlived the wait: play silence
};

// [render worker] The region holding `frame` (0 <= frame): resident data or
// a segment, once its read is done and its patches are in. A frame in no
// segment refills once when `mayRefill` (setting `refilled`, since segments
// were recycled). False when the frame stays uncovered.
bool locate_stream_frame(Voice& voice, int frame, bool mayRefill, StreamRegion& region, bool& refilled);

// Process-wide figures for tests and benchmarks.
struct StreamCounters {
    std::atomic<long> Waits{0};     // a render thread found a read still under way
    std::atomic<long> TimedOut{0};  // ... and gave up after the longest wait
    std::atomic<long> Refills{0};   // a frame lay in no segment
    std::atomic<long> Live{0};      // voices streaming now
};
StreamCounters& stream_counters();

}  // namespace tk
