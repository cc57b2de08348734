#include "engine/voice_filter.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "engine/engine_tables.h"
#include "engine/render_scratch.h"
#include "engine/voice.h"
#include "engine/wide_vectors.h"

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
void start_ramp(float& index, int& ramping, float& step, float& low, float& high, float target, float rangeLow,
                float rangeHigh, int length)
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

// Picks the table cell for the chunk that starts k frames into the block.
void chunk_cell(FilterState& f, int t0, int k)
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
}

// No ramp runs and the envelope holds, so every chunk of the block gets the
// same cell.
bool cell_is_steady(const FilterState& f)
{
    return !f.CutoffRamping && !f.ResonanceRamping &&
           (!f.EnvOn || (!f.EnvAttackOn && !f.EnvDecayOn && !f.EnvReleaseOn));
}

// The recursion y[n] = u[n] - b1 y[n-1] - b2 y[n-2], with the input part
// u[n] = a0 (x[n] + x[n-2]) + a1 x[n-1] + offset, run four frames per step:
//   y[n+j] = sum(i <= j) h[j-i] u[n+i] + h[j+1] y[n-1] - b2 h[j] y[n-2]
// with h the impulse response of 1 / (1 + b1 z^-1 + b2 z^-2). Frame by frame
// the recursion waits for a multiply and three adds on y[n-1] before the next
// frame can start; four at a time it waits for one multiply and two adds per
// four frames.
//
// The state enters as y[n-1] and d = y[n-1] - y[n-2]:
//   y[n+j] = ... + (h[j+1] - b2 h[j]) y[n-1] + b2 h[j] d.
// At low cutoffs the two weights of y[n-1] and y[n-2] grow to about 5 and -4
// and nearly cancel; rounded to float they would move the poles enough to
// change a resonant 50 Hz filter by a percent. These weights stay near 1 and
// d is small (and exact for neighbouring outputs), so the results differ from
// the frame-by-frame form by float rounding only.
struct GroupCoefficients {
    __m128 A0, A1;
    __m128 H0, H1, H2;  // weights of u[n], u[n+1], u[n+2] in the four outputs; u[n+3] has weight 1 in the last
    __m128 S, D;        // weights of y[n-1] and of d
};

GroupCoefficients group_coefficients(const FilterCoefficients& c)
{
    const auto b1 = static_cast<double>(c.B1);
    const auto b2 = static_cast<double>(c.B2);
    double h[5] = {1.0, -b1, 0, 0, 0};
    for (int i = 2; i < 5; ++i) h[i] = -b1 * h[i - 1] - b2 * h[i - 2];
    auto f = [](double v) { return static_cast<float>(v); };
    GroupCoefficients g;
    g.A0 = _mm_set1_ps(c.A0);
    g.A1 = _mm_set1_ps(c.A1);
    g.H0 = _mm_setr_ps(1.0f, f(h[1]), f(h[2]), f(h[3]));
    g.H1 = _mm_setr_ps(0.0f, 1.0f, f(h[1]), f(h[2]));
    g.H2 = _mm_setr_ps(0.0f, 0.0f, 1.0f, f(h[1]));
    g.S = _mm_setr_ps(f(h[1] - b2), f(h[2] - b2 * h[1]), f(h[3] - b2 * h[2]), f(h[4] - b2 * h[3]));
    g.D = _mm_setr_ps(f(b2), f(b2 * h[1]), f(b2 * h[2]), f(b2 * h[3]));
    return g;
}

// u for the group whose inputs are x, given the group before it in `before`.
// Groups start on even frames, so the offset's sign runs +, -, +, -.
inline __m128 group_input(const GroupCoefficients& c, __m128 before, __m128 x)
{
    const __m128 x2 = _mm_shuffle_ps(before, x, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 x1 = _mm_shuffle_ps(x2, x, _MM_SHUFFLE(2, 1, 2, 1));
    const __m128 offset = _mm_setr_ps(kAntiDenormal, -kAntiDenormal, kAntiDenormal, -kAntiDenormal);
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(c.A0, _mm_add_ps(x, x2)), _mm_mul_ps(c.A1, x1)), offset);
}

// The four outputs from u and y[n-1], y[n-2] (each in all four lanes). Lane j
// depends on u lanes 0..j only: the weights above the diagonal are exact
// zeros, so what a lane past the end of a block holds cannot change the
// lanes before it.
inline __m128 group_output(const GroupCoefficients& c, __m128 u, __m128 y1, __m128 y2)
{
    const __m128 u0 = _mm_shuffle_ps(u, u, 0x00);
    const __m128 u1 = _mm_shuffle_ps(u, u, 0x55);
    const __m128 u2 = _mm_shuffle_ps(u, u, 0xAA);
    const __m128 u3 = _mm_and_ps(u, _mm_castsi128_ps(_mm_setr_epi32(0, 0, 0, -1)));
    const __m128 forced =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(u0, c.H0), _mm_mul_ps(u1, c.H1)), _mm_add_ps(_mm_mul_ps(u2, c.H2), u3));
    const __m128 d = _mm_sub_ps(y1, y2);
    return _mm_add_ps(_mm_add_ps(forced, _mm_mul_ps(c.S, y1)), _mm_mul_ps(c.D, d));
}

inline float lane(__m128 v, int i)
{
    alignas(16) float a[4];
    _mm_store_ps(a, v);
    return a[i];
}

// One channel of a block: its signal, filtered in place, and its history.
class ChannelFilter {
public:
    ChannelFilter(FilterState::History& history, float* io) : h_(history), io_(io) {}

    // Takes the history into registers for whole groups, and back.
    void load()
    {
        before_ = _mm_setr_ps(0, 0, h_.X2, h_.X1);
        y1_ = _mm_set1_ps(h_.Y1);
        y2_ = _mm_set1_ps(h_.Y2);
    }
    void store()
    {
        h_.X1 = lane(before_, 3);
        h_.X2 = lane(before_, 2);
        h_.Y1 = lane(y1_, 0);
        h_.Y2 = lane(y2_, 0);
    }

    // The group of frames k .. k + 3, between load() and store().
    void whole(const GroupCoefficients& c, int k)
    {
        const __m128 x = _mm_loadu_ps(io_ + k);
        const __m128 y = group_output(c, group_input(c, before_, x), y1_, y2_);
        _mm_storeu_ps(io_ + k, y);
        before_ = x;
        y1_ = _mm_shuffle_ps(y, y, 0xFF);
        y2_ = _mm_shuffle_ps(y, y, 0xAA);
    }

    // Lanes first .. last - 1 of a group cut by a block edge; frame k is lane
    // `first`. Works on the history itself, outside load() and store().
    void part(const GroupCoefficients& c, int k, int first, int last)
    {
        alignas(16) float x[8] = {};
        x[2 + first] = h_.X2;
        x[3 + first] = h_.X1;
        for (int j = first; j < last; ++j) x[4 + j] = io_[k + j - first];
        alignas(16) float u[4];
        _mm_store_ps(u, group_input(c, _mm_load_ps(x), _mm_load_ps(x + 4)));
        for (int j = 0; j < first; ++j) u[j] = h_.GroupInput[j];
        alignas(16) float y[4];
        _mm_store_ps(y, group_output(c, _mm_load_ps(u), _mm_set1_ps(h_.Y1), _mm_set1_ps(h_.Y2)));
        for (int j = first; j < last; ++j) io_[k + j - first] = y[j];

        h_.X1 = x[4 + last - 1];
        h_.X2 = x[4 + last - 2];
        if (last == 4) {
            h_.Y1 = y[3];
            h_.Y2 = y[2];
        } else {
            for (int j = 0; j < last; ++j) h_.GroupInput[j] = u[j];
        }
    }

private:
    FilterState::History& h_;
    float* io_;
    __m128 before_{};  // lanes 2 and 3: the two inputs before the next group
    __m128 y1_{}, y2_{};
};

template <bool Stereo>
void filter_block(FilterState& f, const EngineTables& tables, int t0, float* left, float* right, int n)
{
    ChannelFilter l(f.Left, left);
    ChannelFilter r(f.Right, right);

    GroupCoefficients c;
    int row = -1, column = -1;
    auto take_cell = [&] {
        if (f.ChunkRow == row && f.ChunkColumn == column) return;
        row = f.ChunkRow;
        column = f.ChunkColumn;
        c = group_coefficients(tables.filter(row, column));
    };
    const bool steady = cell_is_steady(f);
    bool picked = false;
    auto next_chunk = [&](int k) {
        if (!steady || !picked) chunk_cell(f, t0, k);
        picked = true;
        take_cell();
    };

    // Chunks, groups and the offset's sign follow the voice's own frame
    // count, and chunks and groups cut by the end of a block finish in the
    // next one as they would have in one block, so how the host splits blocks
    // does not change the result.
    if ((t0 & (kChunk - 1)) && f.ChunkValid)
        take_cell();
    else
        next_chunk(0);
    int k = 0;
    if (t0 & 3) {
        const int first = t0 & 3;
        const int last = std::min(4, first + n);
        l.part(c, 0, first, last);
        if constexpr (Stereo) r.part(c, 0, first, last);
        k = last - first;
    }
    l.load();
    if constexpr (Stereo) r.load();
    for (; k + 4 <= n; k += 4) {
        if (k > 0 && ((t0 + k) & (kChunk - 1)) == 0) next_chunk(k);
        l.whole(c, k);
        if constexpr (Stereo) r.whole(c, k);
    }
    l.store();
    if constexpr (Stereo) r.store();
    if (k < n) {
        if (k > 0 && ((t0 + k) & (kChunk - 1)) == 0) next_chunk(k);
        l.part(c, k, 0, n - k);
        if constexpr (Stereo) r.part(c, k, 0, n - k);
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
                start_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh, highest, lowest,
                           highest, length);
                start_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh, 0.0f,
                           0.0f, sharpest, length);
            }
            continue;
        }
        if (!f.FilterOn) {
            f.FilterOn = 1;
            f.CutoffIndex = highest;
            f.ResonanceIndex = 0;
            f.Left = {};
            f.Right = {};
            f.ChunkValid = 0;
        }
        start_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh,
                   cutoff_index(engine, target.Hz), lowest, highest, length);
        start_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh,
                   resonance_index(target.Db), 0.0f, sharpest, length);
    }
}

TK_WIDE_VECTORS void render_filter(Voice& voice, RenderScratch& scratch, int n)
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
    }
    advance_ramp(f.CutoffIndex, f.CutoffRamping, f.CutoffStep, f.CutoffLow, f.CutoffHigh, n);
    advance_ramp(f.ResonanceIndex, f.ResonanceRamping, f.ResonanceStep, f.ResonanceLow, f.ResonanceHigh, n);
    if (f.EnvOn) advance_envelope(f, voice.Time + n);
}

}  // namespace tk
