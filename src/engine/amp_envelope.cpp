/*
 * Computes a voice's amplitude envelope. setup_amp_envelope turns part or zone times, shaped by
 * sound controllers, into absolute frame positions for attack and decay, and start_amp_release
 * places or queues a release. Each render function multiplies one block of the voice's signal in
 * place over the frames its stage covers, building decay and release levels in EnvelopeWork with
 * running_sum. Each stores the level and phase it reached so the next block continues from there,
 * and decay and release can free the voice.
 */
#include "engine/amp_envelope.h"

#include <algorithm>
#include <climits>

#include "engine/engine_state.h"
#include "engine/render_scratch.h"
#include "engine/running_sum.h"
#include "engine/wide_vectors.h"

namespace tk {

namespace {

// Multiplies frames [from, to) by level(k), called once per frame in order;
// `right` is null for a mono voice.
template <class Level>
void scale_frames(float* left, float* right, int from, int to, Level level)
{
    if (right) {
        for (int k = from; k < to; ++k) {
            const float g = level(k);
            left[k] *= g;
            right[k] *= g;
        }
    } else {
        for (int k = from; k < to; ++k) left[k] *= level(k);
    }
}

void multiply(float* left, float* right, int from, int to, float gain)
{
    scale_frames(left, right, from, to, [gain](int) { return gain; });
}

void silence(float* left, float* right, int from, int n)
{
    std::fill(left + from, left + n, 0.0f);
    if (right) std::fill(right + from, right + n, 0.0f);
}

// Levels of `count` frames of a curve whose phase starts at `phase` and
// moves by `step` per frame (the sequential float sum), into `levels`;
// returns the phase after them. `shape` turns a phase into a level.
template <class Shape>
float curve_levels(float phase, float step, int count, float* levels, Shape shape)
{
    // count + 1 sums are written, so levels[count] holds the phase after the last frame;
    // EnvelopeWork must hold count + 1 floats.
    running_sum(phase, step, levels, count + 1);
    const float after = levels[count];
    for (int i = 0; i < count; ++i) levels[i] = shape(levels[i]);
    return after;
}

float* right_signal(const Voice& v, RenderScratch& scratch)
{
    return v.stereo() ? scratch.SignalRight.data() : nullptr;
}

// Frame index within the block at which absolute frame `t` falls, clamped to 0..n.
int block_frame(const Voice& v, long long t, int n)
{
    // With Time 1000 and n 64, t 1030 gives 30, t 1100 gives 64 and t 900 gives 0.
    return static_cast<int>(std::clamp<long long>(t - v.Time, 0, n));
}

int truncated_frames_4(const EngineState& engine, double seconds)
{
    return round_down4(static_cast<int>(static_cast<double>(engine.SampleRate) * seconds));
}

}  // namespace

float shape_time_by_controller(const PartSlot& part, int soundController, float seconds)
{
    const SoundControllerState& sc = part.SoundController[soundController];
    // Below 64 the time shrinks by (Value/64)^2, so 32 gives a quarter. Above 64 it moves towards
    // 50 s: with 127, r = 63/64, so 1 s becomes about 48.5 s, and times over 50 s shrink towards
    // 50.
    if (!sc.Changed || sc.Value == 64) return seconds;
    if (sc.Value < 64) {
        float r = static_cast<float>(sc.Value) / 64.0f;
        return seconds * r * r;
    }
    float r = static_cast<float>(sc.Value - 64) / 64.0f;
    return seconds + r * r * (50.0f - seconds);
}

void setup_amp_envelope(const EngineState& engine, const PartSlot& part, const Zone& zone, Voice& v)
{
    const PartOverrideFlags& f = part.Flags;
    float release = shape_time_by_controller(part, kSoundRelease, f.Release ? part.Release : zone.Release);
    v.ReleaseTime = v.ReleaseTimeSaved = std::clamp(release, 0.001f, 100.0f);
    v.EnvLevel = 1.0f;
    v.SustainedByPedal = part.SustainPedal >= 64 || part.Hold2 >= 64;

    v.Attack =
        std::clamp(shape_time_by_controller(part, kSoundAttack, f.Attack ? part.Attack : zone.Attack), 0.0f, 100.0f);
    // Below 1 ms no attack ramp is set up; EnvLevel is already 1.
    if (v.Attack >= 0.001f) {
        v.AttackOn = 1;
        v.AttackEnd = frames_for_seconds(engine, static_cast<double>(v.Attack));
        v.AttackLevel = 0.0f;
        v.AttackStep = 1.0f / static_cast<float>(v.AttackEnd);
    }

    v.SustainLevel = std::clamp(f.Sustain ? part.Sustain : zone.Sustain, 0.0f, 1.0f);
    // With full sustain there is no decay stage, and the decay fields are left as they were.
    if (v.SustainLevel >= 1.0f) return;
    v.Decay =
        std::clamp(shape_time_by_controller(part, kSoundDecay, f.Decay ? part.Decay : zone.Decay), 0.001f, 100.0f);
    v.Hold = std::clamp(f.Hold ? part.Hold : zone.Hold, 0.0f, 100.0f);
    // Decay begins after the hold plus the attack, both counted from the voice's start.
    double a = static_cast<double>(v.Hold) + (v.AttackOn ? static_cast<double>(v.Attack) : 0.0);
    v.DecayStart = truncated_frames_4(engine, a);
    v.DecayEnd = truncated_frames_4(engine, a + static_cast<double>(v.Decay));
    // A decay too short to span frames still gets 4, so DecayStep stays finite.
    if (v.DecayEnd <= v.DecayStart) v.DecayEnd = v.DecayStart + 4;
    v.DecayOn = 1;
    v.DecayPhase = 1.0f;
    v.DecayLevel = 1.0f;
    v.DecayStep = -1.0f / static_cast<float>(v.DecayEnd - v.DecayStart);
}

void start_amp_release(const EngineState& engine, Voice& v, int delta)
{
    // Time + delta is summed in long long and capped below INT_MAX before narrowing to int.
    int s = round_down4(static_cast<int>(std::min<long long>(INT_MAX - 4, static_cast<long long>(v.Time) + delta)));
    int length = frames_for_seconds(engine, static_cast<double>(v.ReleaseTime));
    // A release already running keeps going, and the new one is queued to take over at s;
    // render_release installs it when that frame comes.
    if (v.ReleaseOn && delta >= 4) {
        v.PendingRelease = 1;
        v.PendingStart = s;
        v.PendingEnd = s + length;
        return;
    }
    if (v.ReleaseOn) {
        // Restart from the level the running release has reached.
        if (v.Time > v.ReleaseStart) v.EnvLevel = v.ReleaseLevel;
    } else {
        // On the first release, the attack stops at s. Decay is dropped if it would not start
        // before s, and cut at s otherwise.
        if (v.AttackOn && v.AttackEnd > s) v.AttackEnd = s;
        if (v.DecayOn) {
            if (v.DecayStart >= s)
                v.DecayOn = 0;
            else
                v.DecayEnd = std::min(v.DecayEnd, s);
        }
    }
    v.ReleaseOn = 1;
    v.ReleaseStart = s;
    v.ReleaseEnd = s + length;
    v.ReleasePhase = 1.0f;
    v.ReleaseLevel = v.EnvLevel;
    v.ReleaseStep = -1.0f / static_cast<float>(length);
    // Stolen voices fade linearly; others follow the steeper p^8 curve in render_release.
    v.ReleaseLinear = v.Stolen;
}

TK_WIDE_VECTORS void render_attack(Voice& v, RenderScratch& scratch, int n)
{
    if (!v.AttackOn) return;
    float* left = scratch.SignalLeft.data();
    float* right = right_signal(v, scratch);
    int end = block_frame(v, v.AttackEnd, n);
    float level = v.AttackLevel, step = v.AttackStep;
    scale_frames(left, right, 0, end, [=](int k) { return level + static_cast<float>(k) * step; });
    // The attack ends in this block. EnvLevel becomes AttackEnd × step, the level actually
    // reached, which is below 1 when a release cut AttackEnd short.
    if (v.AttackEnd - v.Time <= n) {
        v.AttackOn = 0;
        v.EnvLevel = std::min(1.0f, static_cast<float>(v.AttackEnd) * step);
        v.AttackLevel = v.EnvLevel;
    } else {
        v.AttackLevel = level + static_cast<float>(n) * step;
    }
}

TK_WIDE_VECTORS void render_decay(Voice& v, RenderScratch& scratch, int n)
{
    if (!v.DecayOn) return;
    float* left = scratch.SignalLeft.data();
    float* right = right_signal(v, scratch);
    const float s = v.SustainLevel;
    int stop = v.ReleaseOn ? block_frame(v, v.ReleaseStart, n) : n;
    // Frames before curveFrom (attack and hold) are not scaled here. Frames in [curveTo, stop) sit
    // at sustain, and frames from stop on are left to the release.
    int curveFrom = std::min(block_frame(v, v.DecayStart, n), stop);
    int curveTo = std::min(block_frame(v, v.DecayEnd, n), stop);

    float* levels = scratch.EnvelopeWork.data();
    const int frames = curveTo - curveFrom;
    v.DecayPhase = curve_levels(v.DecayPhase, v.DecayStep, frames, levels, [s](float p) {
        float p2 = p * p;
        // With sustain 0.2, phase 0.5 gives 0.0625 × 0.8 + 0.2 = 0.25; phase 1 gives 1.
        return p2 * p2 * (1.0f - s) + s;
    });
    scale_frames(left, right, curveFrom, curveTo, [=](int k) { return levels[k - curveFrom]; });
    // With no curve frames in this block, the previous level carries over. Once the curve has
    // ended before stop, the level is the sustain.
    float level = frames > 0 ? levels[frames - 1] : v.DecayLevel;
    if (curveTo < stop) level = s;
    v.DecayLevel = level;
    multiply(left, right, curveTo, stop, s);

    // This is also reached when the curve itself falls below the threshold. The rest of the block
    // is zeroed, and any running or queued release is dropped.
    if (level < 0.00001f) {
        // Sustain 0: the voice has decayed away.
        silence(left, right, curveTo, n);
        v.State = kVoiceFree;
        v.ReleaseOn = 0;
        v.PendingRelease = 0;
        return;
    }
    // A release begins in this block, so its start level is the decay level reached.
    if (stop < n) {
        v.EnvLevel = level;
        v.DecayOn = 0;
    }
}

TK_WIDE_VECTORS void render_release(Voice& v, RenderScratch& scratch, int n)
{
    if (!v.ReleaseOn) return;
    float* left = scratch.SignalLeft.data();
    float* right = right_signal(v, scratch);
    int k = 0;
    // The block is walked in segments, each ending at the release start, the release end, a
    // pending start or n.
    while (k < n) {
        long long t = static_cast<long long>(v.Time) + k;
        if (v.PendingRelease && t >= v.PendingStart) {
            // If the running release had begun, the new one starts from the level it reached.
            // max(4, ...) keeps the step finite.
            if (t > v.ReleaseStart) v.EnvLevel = v.ReleaseLevel;
            v.ReleaseStart = v.PendingStart;
            v.ReleaseEnd = v.PendingEnd;
            v.ReleasePhase = 1.0f;
            v.ReleaseStep = -1.0f / static_cast<float>(std::max(4, v.PendingEnd - v.PendingStart));
            v.ReleaseLinear = v.Stolen;
            v.PendingRelease = 0;
            continue;
        }
        int pendingAt = v.PendingRelease ? block_frame(v, v.PendingStart, n) : n;
        if (t < v.ReleaseStart) {
            // Frames before the release start are skipped, left to the other stages.
            k = std::min(block_frame(v, v.ReleaseStart, n), pendingAt);
            continue;
        }
        if (t >= v.ReleaseEnd) {
            silence(left, right, k, n);
            v.ReleaseOn = 0;
            v.State = kVoiceFree;
            return;
        }
        const int stop = std::min(block_frame(v, v.ReleaseEnd, n), pendingAt);
        const int frames = stop - k;
        const float env = v.EnvLevel;
        float* levels = scratch.EnvelopeWork.data();
        if (v.ReleaseLinear) {
            v.ReleasePhase =
                curve_levels(v.ReleasePhase, v.ReleaseStep, frames, levels, [env](float p) { return env * p; });
        } else {
            v.ReleasePhase = curve_levels(v.ReleasePhase, v.ReleaseStep, frames, levels, [env](float p) {
                float p2 = p * p, p4 = p2 * p2;
                // At phase 0.5 this gives env × 0.0039.
                return env * p4 * p4;
            });
        }
        const int from = k;
        scale_frames(left, right, from, stop, [=](int j) { return levels[j - from]; });
        // ReleaseLevel records the level reached, which a later release restarts from.
        if (frames > 0) v.ReleaseLevel = levels[frames - 1];
        k = stop;
    }
}

}  // namespace tk
