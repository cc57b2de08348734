#pragma once

#include "engine/aligned_array.h"
#include "engine/engine_limits.h"

namespace tk {

// Per-worker work buffers, re-made whenever BlockSize changes. Every array
// has spare room at the end so 4-wide loops may run past the block.
struct RenderScratch {
    AlignedArray<float> IncrementBuffer;  // increments, then fractions
    AlignedArray<int> PositionBuffer;
    AlignedArray<float> SignalLeft, SignalRight;
    AlignedArray<float> GainLeft, GainRight;
    AlignedArray<float> EnvelopeWork, ModulationWork;
    AlignedArray<float> Outputs[kMaxOutputChannels];  // private output pairs of a worker
    int Capacity = 0;

    void resize(int blockSize)
    {
        auto n = static_cast<std::size_t>(blockSize);
        IncrementBuffer.reset(n + 64);
        PositionBuffer.reset(n + 64);
        SignalLeft.reset(n + 128);
        SignalRight.reset(n + 128);
        GainLeft.reset(n + 64);
        GainRight.reset(n + 64);
        EnvelopeWork.reset(n + 256);
        ModulationWork.reset(n + 256);
        for (auto& out : Outputs) out.reset(n + 272);
        Capacity = blockSize;
    }
};

}  // namespace tk
