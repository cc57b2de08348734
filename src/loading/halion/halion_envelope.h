#pragma once

#include "loading/building/staging.h"
#include "loading/halion/halion_records.h"

// Halion's multi-point envelopes and normalised filter cutoff, brought to the
// SoundFont 2 generators of the staging model.
namespace tk::halion {

enum class EnvelopeTarget { Amplitude, Filter };

// Reduces the points to delay, attack, hold, decay, sustain and release and
// writes them into the region's volume or modulation envelope generators. The
// sustain generator is written as 0 (full level) when the reduction does not
// give one.
void write_envelope(const Envelope& envelope, EnvelopeTarget target, StagingRegion& region);

// Hertz for a normalised cutoff, by Halion's table (linear between its
// points, held at its ends).
double cutoff_hz(double normalised);

}  // namespace tk::halion
