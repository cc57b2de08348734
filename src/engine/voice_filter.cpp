#include "engine/voice_filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"

namespace tk {

namespace {

constexpr float kMinCutoffHz = 50.0f;
constexpr float kMaxCutoffHz = 20000.0f;
constexpr float kMaxResonanceDb = 20.0f;
// Added and subtracted on alternate frames to keep the recursion out of
// denormal numbers when the input falls silent.
constexpr float kAntiDenormal = 4.5e-13f;
constexpr int kChunk = 8;  // frames per coefficient look-up

// Cutoff and resonance as controllers and overrides shape them.
struct FilterTarget {
    float Hz = kMaxCutoffHz;
    float Db = 0;
    bool Wanted = false;
};

void apply_part_overrides(const PartSlot& part, FilterTarget& target)
{
    if (part.Flags.Cutoff) {
        target.Hz = part.Cutoff;
        target.Wanted = true;
    }
    if (part.Flags.Resonance) target.Db = part.Resonance;
}

// Velocity t in 0..1 moves the cutoff from max(50, h^2 H) up to H.
void apply_velocity(float h, float t, FilterTarget& target)
{
    float low = std::max(kMinCutoffHz, h * h * target.Hz);
    target.Hz = low + t * (target.Hz - low);
    target.Wanted = true;
}

void apply_controllers(const PartSlot& part, FilterTarget& target)
{
    const SoundControllerState& cutoff = part.SoundController[kSoundCutoff];
    if (cutoff.Changed) {
        float v = static_cast<float>(cutoff.Value);
        if (cutoff.Value < 64) {
            target.Hz = (v / 64) * (v / 64) * (target.Hz - kMinCutoffHz) + kMinCutoffHz;
            target.Wanted = true;
        } else if (cutoff.Value > 64) {
            float u = (v - 64) / 64;
            target.Hz += u * u * (kMaxCutoffHz - target.Hz);
        }
    }
    const SoundControllerState& resonance = part.SoundController[kSoundResonance];
    if (resonance.Changed) {
        float v = static_cast<float>(resonance.Value);
        if (resonance.Value < 64)
            target.Db = v * target.Db / 64;
        else if (resonance.Value > 64)
            target.Db += (kMaxResonanceDb - target.Db) * (v - 64) / 64;
    }
}

float velocity_factor(int velocity, float from)
{
    float vel = static_cast<float>(velocity);
    if (vel < from) return 0;
    if (from >= 127) return 1;
    float u = (vel - from) / (127 - from);
    return u * u;
}

float clamp_hz(float hz) { return std::clamp(hz, kMinCutoffHz, kMaxCutoffHz); }

// A new ramp toward `target`; the bound on the side it moves toward becomes
// the target, the other stays at the range's edge.
void start_ramp(float& index, int& ramping, float& step, float& low, float& high, float target,
                float rangeLow, float rangeHigh, int length)
{
    low = rangeLow;
    high = rangeHigh;
    if (target == index) {
        ramping = 0;
        return;
    }
    step = (target - index) / static_cast<float>(length);
    ramping = 1;
    if (target > index)
        high = target;
    else
        low = target;
}

float ramp_at(float index, int ramping, float step, float low, float high, int k)
{
    if (!ramping) return index;
    float v = index + static_cast<float>(k) * step;
    return step > 0 ? std::min(v, high) : std::max(v, low);
}

void advance_ramp(float& index, int& ramping, float step, float low, float high, int n)
{
    if (!ramping) return;
    float v = index + static_cast<float>(n) * step;
    // Within half a step of the bound counts as there, so rounding cannot
    // leave a ramp creeping on for one more block.
    float slack = 0.5f * std::fabs(step);
    if (step > 0 && v >= high - slack) {
        index = high;
        ramping = 0;
    } else if (step < 0 && v <= low + slack) {
        index = low;
        ramping = 0;
    } else if (step == 0) {
        ramping = 0;
    } else {
        index = v;
    }
}

// Envelope factor at voice frame t.
float envelope_at(const FilterState& f, int t)
{
    if (f.EnvReleaseOn && t >= f.EnvReleaseStart) {
        if (t >= f.EnvReleaseEnd) return f.EnvStart;
        return f.EnvReleaseFrom + static_cast<float>(t - f.EnvReleaseStart) * f.EnvReleaseStep;
    }
    if (f.EnvAttackOn && t < f.EnvAttackEnd) return f.EnvStart + static_cast<float>(t) * f.EnvAttackStep;
    if (f.EnvDecayOn && t >= f.EnvDecayStart) {
        if (t >= f.EnvDecayEnd) return f.EnvSustain;
        return f.EnvPeak + static_cast<float>(t - f.EnvDecayStart) * f.EnvDecayStep;
    }
    return f.EnvHeld;
}

void advance_envelope(FilterState& f, int t1)
{
    if (f.EnvReleaseOn && t1 > f.EnvReleaseStart) {
        f.EnvAttackOn = 0;
        f.EnvDecayOn = 0;
        if (t1 >= f.EnvReleaseEnd) {
            f.EnvReleaseOn = 0;
            f.EnvHeld = f.EnvStart;
        }
    }
    if (f.EnvAttackOn && t1 >= f.EnvAttackEnd) f.EnvAttackOn = 0;
    if (f.EnvDecayOn && t1 >= f.EnvDecayEnd) {
        f.EnvDecayOn = 0;
        f.EnvHeld = f.EnvSustain;
    }
}

int frames_at(const EngineState& engine, double seconds)
{
    return round_down4(static_cast<int>(static_cast<double>(engine.SampleRate) * seconds));
}

void setup_envelope(const EngineState& engine, const PartSlot& part, const Zone& zone, float hz, float depth,
                    FilterState& f)
{
    const PartOverrideFlags& flags = part.Flags;
    if (depth > 0) {
        f.EnvStart = cutoff_index(engine, std::max(kMinCutoffHz, hz * (1 - depth))) / f.CutoffIndex;
        f.EnvPeak = 1;
    } else {
        f.EnvStart = 1;
        f.EnvPeak = cutoff_index(engine, std::max(kMinCutoffHz, hz * (1 + depth))) / f.CutoffIndex;
    }
    float attack = std::clamp(flags.FilterAttack ? part.FilterAttack : zone.FilterAttack, 0.0f, 100.0f);
    float hold = flags.FilterHold ? part.FilterHold : zone.FilterHold;
    float holdEnd = std::clamp(attack + hold, 0.0f, 200.0f);
    float decay = std::clamp(flags.FilterDecay ? part.FilterDecay : zone.FilterDecay, 0.0f, 100.0f);
    float sustain = std::clamp(flags.FilterSustain ? part.FilterSustain : zone.FilterSustain, 0.0f, 1.0f);
    float release = std::clamp(flags.FilterRelease ? part.FilterRelease : zone.FilterRelease, 0.0f, 100.0f);

    int attackFrames = frames_for_seconds(engine, static_cast<double>(std::max(attack, 0.001f)));
    f.EnvAttackOn = 1;
    f.EnvAttackEnd = attackFrames;
    f.EnvAttackStep = (f.EnvPeak - f.EnvStart) / static_cast<float>(attackFrames);
    f.EnvHeld = f.EnvPeak;

    int decayStart = frames_at(engine, static_cast<double>(holdEnd));
    int decayEnd = frames_at(engine, static_cast<double>(holdEnd) + static_cast<double>(std::max(decay, 0.001f)));
    // The attack lasts at least 1 ms even with no hold; the decay waits for it.
    decayStart = std::max(decayStart, attackFrames);
    if (decayEnd <= decayStart) decayEnd = decayStart + 4;
    f.EnvSustain = f.EnvStart + (f.EnvPeak - f.EnvStart) * sustain;
    f.EnvDecayOn = 1;
    f.EnvDecayStart = decayStart;
    f.EnvDecayEnd = decayEnd;
    f.EnvDecayStep = (f.EnvSustain - f.EnvPeak) / static_cast<float>(decayEnd - decayStart);

    f.EnvReleaseLength = frames_for_seconds(engine, static_cast<double>(std::max(release, 0.001f)));
    f.EnvOn = 1;
}

// Coefficient set for the chunk that starts k frames into the block.
FilterCoefficients chunk_coefficients(FilterState& f, const EngineTables& tables, int t0, int k)
{
    float cut = ramp_at(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh, k);
    if (f.EnvOn) cut *= envelope_at(f, t0 + k);
    float res = ramp_at(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh, k);
    // Clamped before the conversion; a NaN lands on row 0.
    cut = cut > 0 ? cut : 0;
    cut = cut < static_cast<float>(kFilterRows - 1) ? cut : static_cast<float>(kFilterRows - 1);
    res = res > 0 ? res : 0;
    res = res < static_cast<float>(kMaxResonanceIndex) ? res : static_cast<float>(kMaxResonanceIndex);
    f.ChunkRow = static_cast<int>(cut);
    f.ChunkColumn = static_cast<int>(res);
    f.ChunkValid = 1;
    return tables.filter(f.ChunkRow, f.ChunkColumn);
}

template <bool Stereo>
void filter_block(FilterState& f, const EngineTables& tables, int t0, float* left, float* right, int n)
{
    float lx1 = f.X1Left, lx2 = f.X2Left, ly1 = f.Y1Left, ly2 = f.Y2Left;
    float rx1 = f.X1Right, rx2 = f.X2Right, ry1 = f.Y1Right, ry2 = f.Y2Right;
    auto run = [&](const FilterCoefficients& c, int from, int to) {
        float offset = ((t0 + from) & 1) ? -kAntiDenormal : kAntiDenormal;
        for (int i = from; i < to; ++i) {
            float x = left[i];
            float y = c.A0 * (x + lx2) + c.A1 * lx1 - c.B1 * ly1 - c.B2 * ly2 + offset;
            lx2 = lx1;
            lx1 = x;
            ly2 = ly1;
            ly1 = y;
            left[i] = y;
            if constexpr (Stereo) {
                float xr = right[i];
                float yr = c.A0 * (xr + rx2) + c.A1 * rx1 - c.B1 * ry1 - c.B2 * ry2 + offset;
                rx2 = rx1;
                rx1 = xr;
                ry2 = ry1;
                ry1 = yr;
                right[i] = yr;
            }
            offset = -offset;
        }
    };

    // Chunks and the offset's sign follow the voice's own frame count, and a
    // chunk cut by the end of a block finishes with its coefficients in the
    // next one, so how the host splits blocks does not change the result.
    int k = 0;
    if ((t0 & (kChunk - 1)) && f.ChunkValid) {
        k = std::min(n, kChunk - (t0 & (kChunk - 1)));
        run(tables.filter(f.ChunkRow, f.ChunkColumn), 0, k);
    }
    while (k < n) {
        const int end = std::min(n, k + kChunk - ((t0 + k) & (kChunk - 1)));
        run(chunk_coefficients(f, tables, t0, k), k, end);
        k = end;
    }

    f.X1Left = lx1;
    f.X2Left = lx2;
    f.Y1Left = ly1;
    f.Y2Left = ly2;
    if constexpr (Stereo) {
        f.X1Right = rx1;
        f.X2Right = rx2;
        f.Y1Right = ry1;
        f.Y2Right = ry2;
    }
}

}  // namespace

float cutoff_index(const EngineState& engine, float hz)
{
    return 5000.0f * std::sqrt(2.0f * std::max(hz, 0.0f) / engine.SampleRate);
}

float resonance_index(float db) { return std::clamp(100.0f * db * 0.05f, 0.0f, 100.0f); }

void setup_filter(const EngineState& engine, const PartSlot& part, const Zone& zone, Voice& voice)
{
    FilterState& f = voice.Filter;
    f = FilterState{};

    FilterTarget target{zone.Cutoff, zone.Resonance, false};
    if (target.Hz < kMinCutoffHz) {
        target.Hz = kMinCutoffHz;
        target.Wanted = true;
    } else if (target.Hz >= kMaxCutoffHz) {
        target.Hz = kMaxCutoffHz;
    } else {
        target.Wanted = true;
    }
    f.ZoneFilterOn = target.Wanted;
    f.ZoneResonanceOn = zone.Resonance != 0;

    apply_part_overrides(part, target);

    // t is kept even when the curve is not in use, so a later FilterVel
    // override from the editor has one.
    const PartOverrideFlags& flags = part.Flags;
    float h = flags.FilterVel ? part.FilterVel : 1.0f;
    float velocityStart = flags.FilterVelStart ? part.FilterVelStart * 127.0f : 0.0f;
    float from = flags.FilterVelStart ? velocityStart : (flags.FilterVel ? 0.0f : 127.0f);
    float t = velocity_factor(voice.Velocity, velocityStart);
    f.VelocityCutoffFactor = t;
    if (h < 1 && from < 127) apply_velocity(h, t, target);

    apply_controllers(part, target);

    f.FilterCutoffHz = clamp_hz(target.Hz);
    if (part.NoFilter != 0 || !target.Wanted) return;

    float hz = clamp_hz(target.Hz);
    float depth = 0;
    const float ratio = zone.FilterEnvRatio;
    if (ratio != 1.0f) {
        float top = clamp_hz(hz * ratio);
        if (hz < top) {
            // The base becomes the envelope's top; the envelope pulls it down.
            depth = 1 - hz / top;
            hz = top;
        } else {
            depth = top / hz - 1;
        }
    }
    if (flags.FilterDepth) depth = part.FilterDepth;
    depth = std::clamp(depth, -1.0f, 1.0f);
    hz = clamp_hz(hz);

    f.FilterCutoffHz = hz;
    f.FilterOn = 1;
    f.CutoffIndex = cutoff_index(engine, hz);
    f.ResonanceIndex = resonance_index(target.Db);
    f.EnvDepth = depth;
    if (depth != 0) setup_envelope(engine, part, zone, hz, depth, f);
}

void release_filter_envelope(Voice& voice)
{
    FilterState& f = voice.Filter;
    if (!f.EnvOn || f.EnvReleased) return;
    const int s = voice.Time;
    // A decay that has not begun is dropped; otherwise the release leaves
    // from the sustain, wherever an interrupted stage had got to.
    const float from = (f.EnvDecayOn && s < f.EnvDecayStart) ? f.EnvPeak : f.EnvSustain;
    f.EnvReleased = 1;
    f.EnvReleaseOn = 1;
    f.EnvReleaseStart = s;
    f.EnvReleaseEnd = s + f.EnvReleaseLength;
    f.EnvReleaseFrom = from;
    f.EnvReleaseStep = (f.EnvStart - from) / static_cast<float>(std::max(f.EnvReleaseLength, 1));
}

void update_filter(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    if (p.NoFilter) return;
    const int frames = std::min(engine.BlockSize, static_cast<int>(engine.SampleRate * 0.05f));
    const int length = std::max(4, round_down4(frames));
    const float lowest = cutoff_index(engine, kMinCutoffHz);
    const float highest = cutoff_index(engine, kMaxCutoffHz);
    const float sharpest = resonance_index(kMaxResonanceDb);

    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (!v.sounding() || v.Part != part) continue;
        FilterState& f = v.Filter;

        FilterTarget target;
        if (f.ZoneFilterOn && v.ZoneRef) {
            target.Hz = clamp_hz(v.ZoneRef->Cutoff);
            target.Wanted = true;
        }
        if (f.ZoneResonanceOn && v.ZoneRef) target.Db = v.ZoneRef->Resonance;
        apply_part_overrides(p, target);
        if (p.Flags.FilterVel && p.FilterVel < 1) apply_velocity(p.FilterVel, f.VelocityCutoffFactor, target);
        apply_controllers(p, target);
        target.Hz = clamp_hz(target.Hz);

        if (!target.Wanted) {
            // Opened up rather than switched off, so nothing clicks.
            if (f.FilterOn) {
                start_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh, highest,
                           lowest, highest, length);
                start_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow,
                           f.ResonanceHigh, 0.0f, 0.0f, sharpest, length);
            }
            continue;
        }
        if (!f.FilterOn) {
            f.FilterOn = 1;
            f.CutoffIndex = highest;
            f.ResonanceIndex = 0;
            f.X1Left = f.X2Left = f.Y1Left = f.Y2Left = 0;
            f.X1Right = f.X2Right = f.Y1Right = f.Y2Right = 0;
            f.ChunkValid = 0;
        }
        start_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh,
                   cutoff_index(engine, target.Hz), lowest, highest, length);
        start_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh,
                   resonance_index(target.Db), 0.0f, sharpest, length);
    }
}

void render_filter(Voice& voice, RenderScratch& scratch, int n)
{
    FilterState& f = voice.Filter;
    if (!f.FilterOn || n <= 0) return;
    const EngineTables& tables = engine_tables();
    float* left = scratch.SignalLeft.data();
    float* right = scratch.SignalRight.data();
    if (voice.Channels == 2 || voice.TwoStreams) {
        filter_block<true>(f, tables, voice.Time, left, right, n);
    } else {
        filter_block<false>(f, tables, voice.Time, left, right, n);
        std::memcpy(right, left, static_cast<std::size_t>(n) * sizeof(float));
    }
    advance_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh, n);
    advance_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh, n);
    if (f.EnvOn) advance_envelope(f, voice.Time + n);
}

}  // namespace tk
