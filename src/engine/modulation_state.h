#pragma once

namespace tk {

// Modulation oscillator state of one voice. Frame fields count from the
// voice's start, like Voice::Time.
struct ModulationState {
    int LfoOn = 0;
    int VibratoOn = 0;
    int TremoloOn = 0;

    // Triangle: value at the next frame to render, change per frame, frames
    // per quarter period, first frame, next reversal, reversals so far (odd = falling).
    float LfoPhase = 0;
    float LfoStep = 0;
    int LfoQuarter = 0;
    int LfoStart = 0;
    int LfoNextTurn = 0;
    int LfoSegments = 0;

    // A rate change that waits for the next reversal.
    int LfoRatePending = 0;
    int LfoNewQuarter = 0;
    float LfoNewStep = 0;

    float VibratoDepth = 0;  // octaves at full depth
    float TremoloDepth = 0;  // octaves of gain at full depth

    // Mod-wheel depth 0..1 and its ramp after a wheel move.
    float ModDepth = 0;
    int ModDepthRamping = 0;
    float ModDepthStep = 0;
    int ModDepthEnd = 0;
    float ModDepthTarget = 0;

    // Fade-in after the delay.
    int ModFadeOn = 0;
    float ModFadeLevel = 0;
    float ModFadeStep = 0;
    int ModFadeEnd = 0;
};

}  // namespace tk
