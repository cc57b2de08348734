#include "engine/modulation.h"

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"

namespace tk {

namespace {

// Keeps frame counts derived from user times well inside int.
constexpr double kMaxFrames = 1 << 29;

bool runs_in_block(const Voice& voice, int n)
{
    return voice.Mod.LfoOn && voice.Mod.LfoStart < voice.Time + n;
}

// Per-frame depth factor of one block, k = frame within the block:
// (k < rampEnd ? rampBase + k rampStep : rampTarget) x clamp(fadeBase + k fadeStep, 0, 1).
struct DepthShape {
    float RampBase = 1, RampStep = 0, RampTarget = 1;
    int RampEnd = 0;
    float FadeBase = 1, FadeStep = 0;
    float Depth = 0;  // octaves at factor 1

    float factor(int k) const
    {
        float kf = static_cast<float>(k);
        float ramp = k < RampEnd ? RampBase + kf * RampStep : RampTarget;
        float fade = FadeBase + kf * FadeStep;
        fade = fade < 0.0f ? 0.0f : fade;
        fade = fade > 1.0f ? 1.0f : fade;
        return ramp * fade;
    }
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

void render_modulation(Voice& voice, RenderScratch& scratch, int n)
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
        for (int i = k; i < end; ++i) wave[i] = phase + static_cast<float>(i - k) * step;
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

void render_vibrato(Voice& voice, RenderScratch& scratch, int n)
{
    if (!voice.Mod.VibratoOn || !runs_in_block(voice, n)) return;
    const DepthShape shape = depth_shape(voice, voice.Mod.VibratoDepth);
    const float* pitch = engine_tables().pitch_centre();
    const float* wave = scratch.ModulationWork.data();
    float* inc = scratch.IncrementBuffer.data();
    for (int k = 0; k < n; ++k) inc[k] *= pitch[pitch_index(wave[k] * shape.factor(k), shape.Depth)];
}

void render_tremolo(Voice& voice, RenderScratch& scratch, int n)
{
    if (!voice.Mod.TremoloOn || !runs_in_block(voice, n)) return;
    const DepthShape shape = depth_shape(voice, voice.Mod.TremoloDepth);
    const EngineTables& tables = engine_tables();
    const float* pitch = tables.pitch_centre();
    const float* sine = tables.sine_centre();
    const float* wave = scratch.ModulationWork.data();
    float* left = scratch.SignalLeft.data();
    float* right = scratch.SignalRight.data();
    for (int k = 0; k < n; ++k) {
        float s = sine[sine_index(wave[k])];
        float g = pitch[pitch_index(s * shape.factor(k), shape.Depth)];
        left[k] *= g;
        right[k] *= g;
    }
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
