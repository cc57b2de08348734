#pragma once

#include <cstdint>

// Loop crossfades: the last frames before a loop end fade into the material
// that precedes the loop start, so the jump back joins like the stored step
// into the loop start. Both sides are always read from the sample's file,
// so preparing again with another length (or 0) never accumulates.
namespace tk {

struct EngineState;

// [user-interface thread] For every looped sample of the part's instrument
// that has resident data, with the part's XFade as the length: resident
// samples get the crossfade in their data; streamed samples get it as a
// crossfade block that their voices patch into their stream buffers.
void prepare_loop_crossfades(EngineState& engine, int part);

// [user-interface thread] Editor and multi loading: a new length prepares
// the crossfades again and has sounding streamed voices patch theirs anew.
void set_loop_crossfade(EngineState& engine, int part, int frames);

// Fades the last c of `frames` frames of `end` (the frames before the loop
// end) into the same frames of `start` (the frames before the loop start),
// in place, per channel, in the arithmetic of the sample format.
void crossfade_loop_frames(std::uint8_t* end, const std::uint8_t* start, int frames, int c, int bits, int channels);

}  // namespace tk
