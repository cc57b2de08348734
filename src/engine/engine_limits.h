#pragma once

// Sizes and clamps of the engine, kept in one place.
namespace tk {

constexpr int kPartCount = 16;
constexpr int kInstrumentPoolSize = 128;
constexpr int kVoiceCount = 384;          // voices ever used
constexpr int kVoicePoolAllocated = 400;  // records allocated
constexpr int kDefaultStealDistance = 128;
constexpr int kMaxOutputPairs = 20;  // private buffers per render worker
constexpr int kMaxOutputChannels = 2 * kMaxOutputPairs;
constexpr int kMaxWorkers = 8;
constexpr int kMaxZoneConditions = 20;
constexpr int kExclusiveGroupTableSize = 260;
constexpr int kPanRange = 500;  // pan positions -500..+500
constexpr int kNoLoopEnd = 1 << 30;

// Resident sample data: zero bytes before frame 0 and readable bytes after the
// last resident frame, so interpolation taps never need an edge test.
constexpr int kGuardBytesBefore = 256;
constexpr int kGuardBytesAfter = 768;
constexpr int kLoopHeadBytes = 144;
constexpr int kLoopHeadCapacity = 256;

// Interpolation reads this many frames past the frame it plays, and a
// looping voice runs this far past its loop end before it wraps.
constexpr int kLoopOverrun = 4;

constexpr float kStealReleaseSeconds = 0.02f;
constexpr int kBlockGranularity = 256;    // BlockSize after a host call outgrows it
constexpr int kInternalGranularity = 16;  // InternalLength steps

}  // namespace tk
