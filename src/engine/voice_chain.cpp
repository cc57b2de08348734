/*
 * Renders one voice for a block: picks a sample-reading kernel for the voice's format and storage,
 * builds per-frame read positions, reads the sample into the scratch signal buffers, filters it,
 * applies the amplitude envelope and gain stages, then adds the result into the output channels.
 * Every stage reads v.Time as the voice's frame count, so the order of the calls in render_voice
 * matters, and Time advances only once all stages have run.
 */
#include "engine/voice_chain.h"

#include "engine/amp_envelope.h"
#include "engine/block_renderer.h"
#include "engine/engine_state.h"
#include "engine/gain_pan.h"
#include "engine/kernels.h"
#include "engine/modulation.h"
#include "engine/positions.h"
#include "engine/streaming/streaming.h"
#include "engine/voice_filter.h"
#include "engine/wide_vectors.h"

namespace tk {

namespace {

// A mono voice's one signal goes into both channels through their gains.
template <class GainLeft, class GainRight>
void mix_into(const RenderScratch& s, bool stereo, int n, float scale, GainLeft gl, GainRight gr, float* left,
              float* right)
{
    const float* sl = s.SignalLeft.data();
    // A mono voice has no right signal, so the right output reads the left signal too.
    const float* sr = stereo ? s.SignalRight.data() : sl;
    for (int k = 0; k < n; ++k) left[k] += sl[k] * gl(k) * scale;
    for (int k = 0; k < n; ++k) right[k] += sr[k] * gr(k) * scale;
}

void read_resident(Voice& v, ResidentKernel kernel, RenderScratch& s, int n)
{
    KernelIo io;
    io.Data = v.Data;
    io.Data2 = v.Data2;
    io.Positions = s.PositionBuffer.data();
    io.Fractions = s.IncrementBuffer.data();
    // A looping voice may read kLoopOverrun frames past its last frame.
    io.EndFrame = v.FrameCount + (v.Looping ? kLoopOverrun : 0);
    io.Left = s.SignalLeft.data();
    io.Right = s.SignalRight.data();
    // The positions and fractions are wrapped in place before the kernel reads them through io.
    wrap_resident_positions(v, s.PositionBuffer.data(), s.IncrementBuffer.data(), n);
    kernel(io, n);
}

void read_streamed(Voice& v, StreamedKernel kernel, RenderScratch& s, int n)
{
    const int* offsets = s.PositionBuffer.data();
    // This runs only on the voice's first block, at Time 0.
    if (v.Time == 0) extend_resident(v, n, offsets);
    patch_crossfade(v);
    StreamedIo io;
    io.Offsets = offsets;
    io.Fractions = s.IncrementBuffer.data();
    io.Left = s.SignalLeft.data();
    io.Right = s.SignalRight.data();
    kernel(v, io, n);
    maintain_segments(v);
}

}  // namespace

TK_WIDE_VECTORS void render_voice(const EngineState& engine, Voice& v, RenderScratch& s, int n, float* left,
                                  float* right)
{
    const bool streamed = v.Stream.Streamed != 0;
    const auto interpolation = static_cast<Interpolation>(engine.HQResampling);
    ResidentKernel resident =
        streamed ? nullptr : resident_kernel(interpolation, v.Bits, v.Channels, v.TwoStreams != 0);
    StreamedKernel fromStream =
        streamed ? streamed_kernel(interpolation, v.Bits, v.Channels, v.TwoStreams != 0) : nullptr;
    // The voice's format has no kernel, so it is freed; Time is not advanced and nothing is mixed.
    if (!resident && !fromStream) {
        v.State = kVoiceFree;
        return;
    }
    render_modulation(v, s, n);
    // With no bend ramp and no vibrato in this block the increment is constant, so positions come
    // from v.Increment alone; otherwise per-frame increments are built first.
    if (!v.BendRamping && !vibrato_in_block(v, n)) {
        make_positions(v.SourceFraction, v.Increment, s.IncrementBuffer.data(), s.PositionBuffer.data(), n);
    } else {
        render_increments(v, s, n);
        render_vibrato(v, s, n);
        make_positions(v.SourceFraction, s.IncrementBuffer.data(), s.PositionBuffer.data(), n);
    }
    if (streamed)
        read_streamed(v, fromStream, s, n);
    else
        read_resident(v, resident, s, n);
    // The filter runs on the raw sample signal before the amplitude stages and uses v.Time to
    // place its chunks and envelope.
    render_filter(v, s, n);

    render_attack(v, s, n);
    render_decay(v, s, n);
    render_release(v, s, n);
    // Without a gain or pan ramp every frame's gain is the same product, so
    // the gain buffers are not needed (the tremolo works on the signal).
    const bool gainRamps = v.GainRamping || v.PanRamping;
    if (gainRamps) {
        render_gain(v, s, n);
        render_pan(v, s, n);
    }
    render_tremolo(v, s, n);
    finish_modulation(v, n);

    // The same scale multiplies both channels.
    const float scale = engine.MasterGain * mix_scale(v.Bits);
    if (gainRamps) {
        const float* gl = s.GainLeft.data();
        const float* gr = s.GainRight.data();
        mix_into(
            s, v.stereo(), n, scale, [gl](int k) { return gl[k]; }, [gr](int k) { return gr[k]; }, left, right);
    } else {
        // Without ramps each channel's gain is one constant for the block.
        const float gl = v.Gain * v.PanLeftGain, gr = v.Gain * v.PanRightGain;
        mix_into(
            s, v.stereo(), n, scale, [gl](int) { return gl; }, [gr](int) { return gr; }, left, right);
    }
    // This is the only place Time advances, after every stage has used the block's starting frame.
    v.Time += n;
}

}  // namespace tk
