/*
 * Fills a render worker's per-frame buffers for one voice over a block of n frames. The buffers
 * are the playback increments, then left and right gain, then pan applied onto that gain. Each
 * ramp has a current value, a step, a target and an absolute end frame compared against
 * Voice::Time. Frames before the end follow the ramp and the rest hold the target. When the ramp
 * outlasts the block, the value is advanced by n steps and the ramp stays on. render_pan
 * multiplies the buffers render_gain wrote, so render_gain must run first in each block.
 */
#include "engine/gain_pan.h"

#include <algorithm>

#include "engine/render_scratch.h"
#include "engine/voice.h"
#include "engine/wide_vectors.h"

namespace tk {

namespace {

// Frames of the block before an absolute ramp end, 0..n.
int frames_until(const Voice& v, int end, int n) { return std::clamp(end - v.Time, 0, n); }

void fill(float* buffer, int from, int to, float value) { std::fill(buffer + from, buffer + to, value); }

}  // namespace

TK_WIDE_VECTORS void render_increments(Voice& v, RenderScratch& scratch, int n)
{
    float* inc = scratch.IncrementBuffer.data();
    // Positions are made for n + 4 frames, so the increments must reach that far.
    int total = n + 4;
    if (!v.BendRamping) {
        fill(inc, 0, total, v.Increment);
        return;
    }
    int ramp = frames_until(v, v.BendRampEnd, n);
    // The end is already at or behind Time, so the ramp snaps to its target.
    if (ramp == 0) {
        v.Increment = v.BendTarget;
        v.BendRamping = 0;
        fill(inc, 0, total, v.Increment);
        return;
    }
    // For example, Increment 1.0, step 0.01 and ramp 3 give 1.00, 1.01, 1.02.
    for (int k = 0; k < ramp; ++k) inc[k] = v.Increment + static_cast<float>(k) * v.BendStep;
    if (ramp < n) {
        v.Increment = v.BendTarget;
        v.BendRamping = 0;
    } else {
        // The ramp covers the whole block, so the next block resumes one step past its last frame.
        v.Increment = inc[ramp - 1] + v.BendStep;
    }
    // The four frames past n take the next block's starting increment.
    fill(inc, ramp, total, ramp < n ? v.BendTarget : v.Increment);
}

TK_WIDE_VECTORS void render_gain(Voice& v, RenderScratch& scratch, int n)
{
    float* left = scratch.GainLeft.data();
    float* right = scratch.GainRight.data();
    int ramp = v.GainRamping ? frames_until(v, v.GainRampEnd, n) : 0;
    for (int k = 0; k < ramp; ++k) left[k] = v.Gain + static_cast<float>(k) * v.GainStep;
    if (v.GainRamping) {
        if (ramp < n) {
            v.Gain = v.GainTarget;
            v.GainRamping = 0;
        } else {
            // The ramp continues into the next block from n steps further on.
            v.Gain += static_cast<float>(n) * v.GainStep;
        }
    }
    fill(left, ramp, n, v.Gain);
    // Gain is the same for both channels until pan scales them.
    std::copy(left, left + n, right);
}

TK_WIDE_VECTORS void render_pan(Voice& v, RenderScratch& scratch, int n)
{
    float* left = scratch.GainLeft.data();
    float* right = scratch.GainRight.data();
    // With no ramp and both pan gains at 1.0, the multiply would change nothing.
    if (!v.PanRamping && v.PanLeftGain == 1.0f && v.PanRightGain == 1.0f) return;
    int ramp = v.PanRamping ? frames_until(v, v.PanRampEnd, n) : 0;
    for (int k = 0; k < ramp; ++k) {
        left[k] *= v.PanLeftGain + static_cast<float>(k) * v.PanStepLeft;
        right[k] *= v.PanRightGain + static_cast<float>(k) * v.PanStepRight;
    }
    if (v.PanRamping) {
        if (ramp < n) {
            v.PanLeftGain = v.PanTargetLeft;
            v.PanRightGain = v.PanTargetRight;
            v.PanRamping = 0;
        } else {
            v.PanLeftGain += static_cast<float>(n) * v.PanStepLeft;
            v.PanRightGain += static_cast<float>(n) * v.PanStepRight;
        }
    }
    for (int k = ramp; k < n; ++k) {
        left[k] *= v.PanLeftGain;
        right[k] *= v.PanRightGain;
    }
}

}  // namespace tk
