#include "engine/modulation.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"
#include "engine/wide_vectors.h"

namespace tk {

namespace {

// Keeps frame counts derived from user times well inside int.
constexpr double kMaxFrames = 1 << 29;

bool runs_in_block(const Voice& voice, int n) { return voice.Mod.LfoOn && voice.Mod.LfoStart < voice.Time + n; }

// Per-frame depth factor of one block, k = frame within the block:
// (k < rampEnd ? rampBase + k rampStep : rampTarget) x clamp(fadeBase + k fadeStep, 0, 1).
struct DepthShape {
    float RampBase = 1, RampStep = 0, RampTarget = 1;
    int RampEnd = 0;
    float FadeBase = 1, FadeStep = 0;
    float Depth = 0;  // octaves at factor 1
};

DepthShape depth_shape(const Voice& voice, float targetDepth)
{
    const ModulationState& m = voice.Mod;
    DepthShape s;
    if (m.ModDepthRamping) {
        s.RampBase = m.ModDepth;
        s.RampStep = m.ModDepthStep;
        s.RampTarget = m.ModDepthTarget;
        s.RampEnd = m.ModDepthEnd - voice.Time;
        s.Depth = targetDepth;
    } else {
        s.Depth = m.ModDepth * targetDepth;
    }
    if (m.ModFadeOn) {
        // Measured back from the end, so a later restart of the oscillator
        // does not restart the fade.
        s.FadeStep = m.ModFadeStep;
        s.FadeBase = 1.0f - static_cast<float>(m.ModFadeEnd - voice.Time) * m.ModFadeStep;
    }
    return s;
}

// Without a wheel ramp or a fade the factor is exactly 1, and multiplying by
// it changes nothing, so those blocks skip it.
bool shaped(const Voice& voice) { return voice.Mod.ModDepthRamping || voice.Mod.ModFadeOn; }

// The frame loops run four frames at a time, each lane with the same
// single-precision operations, in the same order, as the one-frame form
// (pitch_index, sine_index and the factor above), so every frame gets exactly
// the table entry it would get on its own.
struct DepthLanes {
    __m128 RampBase, RampStep, RampTarget, FadeBase, FadeStep;
    __m128i RampEnd;

    explicit DepthLanes(const DepthShape& s)
        : RampBase(_mm_set1_ps(s.RampBase)),
          RampStep(_mm_set1_ps(s.RampStep)),
          RampTarget(_mm_set1_ps(s.RampTarget)),
          FadeBase(_mm_set1_ps(s.FadeBase)),
          FadeStep(_mm_set1_ps(s.FadeStep)),
          RampEnd(_mm_set1_epi32(s.RampEnd))
    {}

    // Factors of the frames whose block indexes are in k.
    __m128 factor(__m128i k) const
    {
        const __m128 kf = _mm_cvtepi32_ps(k);
        const __m128 inRamp = _mm_castsi128_ps(_mm_cmplt_epi32(k, RampEnd));
        const __m128 ramp = _mm_add_ps(RampBase, _mm_mul_ps(kf, RampStep));
        const __m128 held = _mm_or_ps(_mm_and_ps(inRamp, ramp), _mm_andnot_ps(inRamp, RampTarget));
        const __m128 fade = _mm_add_ps(FadeBase, _mm_mul_ps(kf, FadeStep));
        return _mm_mul_ps(held, _mm_min_ps(_mm_max_ps(fade, _mm_setzero_ps()), _mm_set1_ps(1.0f)));
    }
};

// Indexes into Pitch, counted from its first entry, for v x d.
inline __m128i pitch_lanes(__m128 v, __m128 d)
{
    constexpr auto lim = static_cast<float>(kPitchLookupLimit);
    __m128 x = _mm_mul_ps(_mm_mul_ps(v, _mm_set1_ps(static_cast<float>(kPitchTableUnit))), d);
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-lim)), _mm_set1_ps(lim));
    return _mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(static_cast<float>(kPitchTableHalf) + 0.5f)));
}

// Indexes into Sine, counted from its first entry, for v.
inline __m128i sine_lanes(__m128 v)
{
    constexpr auto lim = static_cast<float>(kSineLookupLimit);
    __m128 x = _mm_mul_ps(v, _mm_set1_ps(static_cast<float>(kSineTableUnit)));
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-lim)), _mm_set1_ps(lim));
    return _mm_cvttps_epi32(_mm_add_ps(x, _mm_set1_ps(static_cast<float>(kSineTableHalf) + 0.5f)));
}

// Four table entries. The lanes functions clamp before converting (NaN
// included), so indexes are never negative.
inline __m128 gather(const float* table, __m128i index)
{
    const auto low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(index));
    const auto high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
    return _mm_setr_ps(table[static_cast<std::uint32_t>(low)], table[low >> 32],
                       table[static_cast<std::uint32_t>(high)], table[high >> 32]);
}

// Runs `group(k, lanes, frames)` on frames [from, from + n) four at a time;
// `lanes` holds the block indexes of the group's frames. The last group may
// be short: load_part pads it so that no lane reads past the block.
template <class Group>
void in_groups_of_four(int from, int n, Group&& group)
{
    __m128i lanes = _mm_add_epi32(_mm_setr_epi32(0, 1, 2, 3), _mm_set1_epi32(from));
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        group(from + k, lanes, 4);
        lanes = _mm_add_epi32(lanes, _mm_set1_epi32(4));
    }
    if (k < n) group(from + k, lanes, n - k);
}

// Loads `frames` values from p, zero-padded to four.
inline __m128 load_part(const float* p, int frames)
{
    if (frames == 4) return _mm_loadu_ps(p);
    alignas(16) float v[4] = {};
    std::copy_n(p, frames, v);
    return _mm_load_ps(v);
}

inline void store_part(float* p, __m128 x, int frames)
{
    if (frames == 4) {
        _mm_storeu_ps(p, x);
        return;
    }
    alignas(16) float v[4];
    _mm_store_ps(v, x);
    std::copy_n(v, frames, p);
}

template <bool Shaped>
void vibrato_frames(const DepthShape& shape, const float* pitch, const float* wave, float* inc, int n)
{
    const DepthLanes depth(shape);
    const __m128 d = _mm_set1_ps(shape.Depth);
    in_groups_of_four(0, n, [&](int k, __m128i lanes, int frames) {
        __m128 v = load_part(wave + k, frames);
        if constexpr (Shaped) v = _mm_mul_ps(v, depth.factor(lanes));
        const __m128 ratio = gather(pitch, pitch_lanes(v, d));
        store_part(inc + k, _mm_mul_ps(load_part(inc + k, frames), ratio), frames);
    });
}

// Frames per pass of the tremolo. Its pitch lookup depends on its sine lookup;
// frame by frame that chain of loads is too long for the processor to overlap
// many groups, so a span is shaped through the sine table first.
constexpr int kSpan = 256;

template <bool Shaped>
void tremolo_frames(const DepthShape& shape, const float* pitch, const float* sine, const float* wave, float* left,
                    float* right, int n)
{
    const DepthLanes depth(shape);
    const __m128 d = _mm_set1_ps(shape.Depth);
    alignas(16) float sines[kSpan];
    for (int from = 0; from < n; from += kSpan) {
        const int count = std::min(kSpan, n - from);
        in_groups_of_four(from, count, [&](int k, __m128i, int frames) {
            _mm_store_ps(sines + (k - from), gather(sine, sine_lanes(load_part(wave + k, frames))));
        });
        in_groups_of_four(from, count, [&](int k, __m128i lanes, int frames) {
            __m128 v = _mm_load_ps(sines + (k - from));
            if constexpr (Shaped) v = _mm_mul_ps(v, depth.factor(lanes));
            const __m128 gain = gather(pitch, pitch_lanes(v, d));
            store_part(left + k, _mm_mul_ps(load_part(left + k, frames), gain), frames);
            if (right) store_part(right + k, _mm_mul_ps(load_part(right + k, frames), gain), frames);
        });
    }
}

// out[i] = phase + i x step for i < n. The lane counters are whole numbers
// held exactly in floats, so each lane computes exactly the one-frame form;
// four groups per pass keep the counter's add off the critical path.
void write_segment(float* out, int n, float phase, float step)
{
    const __m128 p = _mm_set1_ps(phase);
    const __m128 s = _mm_set1_ps(step);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 i0 = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    int i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128 i1 = _mm_add_ps(i0, four);
        const __m128 i2 = _mm_add_ps(i1, four);
        const __m128 i3 = _mm_add_ps(i2, four);
        _mm_storeu_ps(out + i, _mm_add_ps(p, _mm_mul_ps(i0, s)));
        _mm_storeu_ps(out + i + 4, _mm_add_ps(p, _mm_mul_ps(i1, s)));
        _mm_storeu_ps(out + i + 8, _mm_add_ps(p, _mm_mul_ps(i2, s)));
        _mm_storeu_ps(out + i + 12, _mm_add_ps(p, _mm_mul_ps(i3, s)));
        i0 = _mm_add_ps(i0, _mm_set1_ps(16.0f));
    }
    for (; i < n; ++i) out[i] = phase + static_cast<float>(i) * step;
}

// Starts a stopped oscillator at phase 0 now. A rate change that was waiting
// for a reversal the stopped oscillator never reached takes over at once.
void start_now(const EngineState& engine, const PartSlot& part, Voice& voice)
{
    ModulationState& m = voice.Mod;
    if (m.LfoRatePending) {
        m.LfoQuarter = m.LfoNewQuarter;
        m.LfoRatePending = 0;
    }
    if (m.LfoQuarter < 4) m.LfoQuarter = lfo_quarter_frames(engine.SampleRate, part.ModFreq);
    m.LfoStep = 1.0f / static_cast<float>(m.LfoQuarter);
    m.LfoOn = 1;
    m.LfoStart = voice.Time;
    m.LfoNextTurn = voice.Time + m.LfoQuarter;
    m.LfoSegments = 0;
    m.LfoPhase = 0;
}

void stop_if_unused(ModulationState& m)
{
    if (!m.VibratoOn && !m.TremoloOn) m.LfoOn = 0;
}

template <class Fn>
void for_part_voices(EngineState& engine, int part, Fn&& fn)
{
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (v.sounding() && v.Part == part) fn(v);
    }
}

}  // namespace

int lfo_quarter_frames(float sampleRate, float hz)
{
    double sr = static_cast<double>(sampleRate);
    double period = hz > 0 ? sr / static_cast<double>(hz) : sr * 0.2;
    double quarter = std::min(std::trunc(period) * 0.25, kMaxFrames);
    return std::max(4, round_down4(static_cast<int>(quarter)));
}

void setup_mod_oscillator(const EngineState& engine, const PartSlot& part, Voice& voice)
{
    ModulationState& m = voice.Mod;
    m = ModulationState{};
    m.LfoQuarter = lfo_quarter_frames(engine.SampleRate, part.ModFreq);
    m.LfoStep = 1.0f / static_cast<float>(m.LfoQuarter);

    if (part.Flags.ModDelay) {
        double delay = static_cast<double>(part.ModDelay) * static_cast<double>(engine.SampleRate);
        m.LfoStart = static_cast<int>(std::clamp(delay, 0.0, kMaxFrames));
    }
    m.LfoNextTurn = m.LfoStart + m.LfoQuarter;

    if (part.ModAttack > 0 && part.Flags.ModAttack) {
        int g = frames_for_seconds(engine, static_cast<double>(std::min(part.ModAttack, 1000.0f)));
        m.ModFadeOn = 1;
        m.ModFadeLevel = 0;
        m.ModFadeEnd = m.LfoStart + g;
        m.ModFadeStep = 1.0f / static_cast<float>(g);
    }

    m.ModDepth = part.ModOff == 2 ? 1.0f : static_cast<float>(part.ModWheel) / 127.0f;
    m.VibratoDepth = part.ModPitch / 1200.0f;
    m.TremoloDepth = static_cast<float>(part.ModVol) / 60.0f;

    m.VibratoOn = part.ModPitch > 0;
    m.TremoloOn = part.ModVol > 0;
    m.LfoOn = m.VibratoOn || m.TremoloOn;
    // With the wheel in charge and at rest, the wheel itself starts it.
    if (part.ModOff == 1 || (part.ModOff == 0 && part.ModWheel == 0)) m.LfoOn = 0;
}

TK_WIDE_VECTORS void render_modulation(Voice& voice, RenderScratch& scratch, int n)
{
    if (!runs_in_block(voice, n)) return;
    ModulationState& m = voice.Mod;
    float* wave = scratch.ModulationWork.data();
    const int t0 = voice.Time;

    int k = std::clamp(m.LfoStart - t0, 0, n);
    for (int i = 0; i < k; ++i) wave[i] = 0;

    while (k < n) {
        // Reversals fall on multiples of 4 so no group of 4 straddles one.
        int turn = std::max(round_down4(m.LfoNextTurn - t0), k);
        int end = std::min(turn, n);
        const float step = (m.LfoSegments & 1) ? -m.LfoStep : m.LfoStep;
        const float phase = m.LfoPhase;
        write_segment(wave + k, end - k, phase, step);
        m.LfoPhase = phase + static_cast<float>(end - k) * step;
        k = end;
        if (turn < n) {
            if (m.LfoRatePending) {
                m.LfoQuarter = m.LfoNewQuarter;
                m.LfoStep = m.LfoNewStep;
                m.LfoRatePending = 0;
            }
            m.LfoNextTurn = t0 + turn + 2 * std::max(m.LfoQuarter, 4);
            ++m.LfoSegments;
        }
    }
}

TK_WIDE_VECTORS void render_vibrato(Voice& voice, RenderScratch& scratch, int n)
{
    if (!vibrato_in_block(voice, n)) return;
    const DepthShape shape = depth_shape(voice, voice.Mod.VibratoDepth);
    const float* pitch = engine_tables().Pitch.data();
    const float* wave = scratch.ModulationWork.data();
    float* inc = scratch.IncrementBuffer.data();
    if (shaped(voice))
        vibrato_frames<true>(shape, pitch, wave, inc, n);
    else
        vibrato_frames<false>(shape, pitch, wave, inc, n);
}

bool vibrato_in_block(const Voice& voice, int n) { return voice.Mod.VibratoOn && runs_in_block(voice, n); }

TK_WIDE_VECTORS void render_tremolo(Voice& voice, RenderScratch& scratch, int n)
{
    if (!voice.Mod.TremoloOn || !runs_in_block(voice, n)) return;
    const DepthShape shape = depth_shape(voice, voice.Mod.TremoloDepth);
    const EngineTables& tables = engine_tables();
    const float* wave = scratch.ModulationWork.data();
    float* left = scratch.SignalLeft.data();
    float* right = voice.stereo() ? scratch.SignalRight.data() : nullptr;
    if (shaped(voice))
        tremolo_frames<true>(shape, tables.Pitch.data(), tables.Sine.data(), wave, left, right, n);
    else
        tremolo_frames<false>(shape, tables.Pitch.data(), tables.Sine.data(), wave, left, right, n);
}

void finish_modulation(Voice& voice, int n)
{
    ModulationState& m = voice.Mod;
    const int t1 = voice.Time + n;
    if (m.ModDepthRamping) {
        if (m.ModDepthEnd <= t1) {
            m.ModDepth = m.ModDepthTarget;
            m.ModDepthRamping = 0;
        } else {
            m.ModDepth += static_cast<float>(n) * m.ModDepthStep;
        }
        if (m.ModDepth <= 0) m.LfoOn = 0;
    }
    if (m.ModFadeOn) {
        if (m.ModFadeEnd <= t1) {
            m.ModFadeOn = 0;
            m.ModFadeLevel = 1.0f;
        } else {
            m.ModFadeLevel = std::max(0.0f, 1.0f - static_cast<float>(m.ModFadeEnd - t1) * m.ModFadeStep);
        }
    }
}

void update_mod_depth(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    if (p.ModOff != 0) return;
    const int length = std::max(4, round_down4(engine.BlockSize / 2));
    const float target = static_cast<float>(p.ModWheel) / 127.0f;
    for_part_voices(engine, part, [&](Voice& v) {
        ModulationState& m = v.Mod;
        m.VibratoDepth = p.ModPitch / 1200.0f;
        if (m.LfoOn) {
            m.ModDepthTarget = target;
            m.ModDepthStep = (target - m.ModDepth) / static_cast<float>(length);
            m.ModDepthEnd = v.Time + length;
            m.ModDepthRamping = 1;
        } else {
            m.ModDepth = target;
            m.ModDepthRamping = 0;
            start_now(engine, p, v);
        }
        m.VibratoOn = p.ModPitch != 0;
        stop_if_unused(m);
    });
}

void update_mod_rate(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    const int q = lfo_quarter_frames(engine.SampleRate, p.ModFreq);
    const float newStep = 1.0f / static_cast<float>(q);
    for_part_voices(engine, part, [&](Voice& v) {
        ModulationState& m = v.Mod;
        if (m.LfoOn) {
            m.LfoRatePending = 1;
            m.LfoNewQuarter = q;
            m.LfoNewStep = newStep;
            // Re-time the current segment so it reaches its peak as the new
            // rate would; the full new rate follows from that reversal.
            const bool rising = (m.LfoSegments & 1) == 0;
            const float distance = rising ? 1.0f - m.LfoPhase : m.LfoPhase + 1.0f;
            const int r = round_down4(static_cast<int>(static_cast<float>(q) * distance));
            if (r > 3) {
                m.LfoStep = distance / static_cast<float>(r);
                m.LfoNextTurn = std::max(v.Time, m.LfoStart) + r;
            }
        } else {
            // The first quarter keeps the old rate, so the first peak is +1.
            const int old = m.LfoQuarter >= 4 ? m.LfoQuarter : q;
            m.LfoOn = 1;
            m.LfoStart = v.Time;
            m.LfoPhase = 0;
            m.LfoSegments = 0;
            m.LfoQuarter = old;
            m.LfoStep = 1.0f / static_cast<float>(old);
            m.LfoNextTurn = v.Time + old;
            m.LfoRatePending = 1;
            m.LfoNewQuarter = q;
            m.LfoNewStep = newStep;
        }
        stop_if_unused(m);
    });
}

void update_mod_volume(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    for_part_voices(engine, part, [&](Voice& v) {
        ModulationState& m = v.Mod;
        m.TremoloDepth = static_cast<float>(p.ModVol) / 60.0f;
        if (!m.LfoOn) {
            m.ModDepth = static_cast<float>(p.ModWheel) / 127.0f;
            m.ModDepthRamping = 0;
            start_now(engine, p, v);
        }
        m.TremoloOn = p.ModVol != 0;
        stop_if_unused(m);
    });
}

}  // namespace tk
