#pragma once

#include <array>

// The bank's normalised parameters in physical units, and its six-stage
// envelopes reduced to the five stages of a SoundFont envelope.
namespace tk::exb {

// A normalised cutoff 0..1 in Hz (57..20000).
double cutoff_hz(double normalised);
// A normalised envelope stage time in seconds.
double stage_seconds(double normalised);

// Stages: attack 1, attack 2, decay 1, decay 2, release 1, release 2.
struct SixStageEnvelope {
    std::array<float, 6> Times{};   // normalised
    std::array<float, 6> Levels{};  // target level of each stage, percent
};

struct ReducedEnvelope {
    double Delay = 0, Attack = 0, Hold = 0, Decay = 0;
    double Sustain = 0;  // percent
    double Release = 0;  // seconds, as are the other times
};

ReducedEnvelope reduce_envelope(const SixStageEnvelope& envelope);

}  // namespace tk::exb
