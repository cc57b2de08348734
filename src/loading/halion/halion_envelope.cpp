/*
 * Turns a Halion envelope of timed points into the six SoundFont envelope stages, and maps a
 * normalised filter cutoff to hertz through a piecewise-linear table. write_envelope picks the
 * volume or modulation generator set. reduce then finds the attack peak, the hold plateau and the
 * sustain point among the points and writes each stage as timecents. A sustain of 0 is filled in
 * when none was written.
 */
#include "loading/halion/halion_envelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tk::halion {

namespace {

constexpr double kShortest = 0.000001;  // seconds; shorter stages are not written
constexpr double kLongestDelay = 100;

struct CutoffPoint {
    double Normalised, Hz;
};

constexpr std::array<CutoffPoint, 22> kCutoffTable{{
    {0, 20},          {0.1149, 50},     {0.2469, 100},    {0.3736, 200},    {0.524, 500},     {0.6436, 1000},
    {0.7632, 2000},   {0.832, 3000},    {0.8828, 4000},   {0.8905, 5000},   {0.8983, 6000},   {0.9061, 7000},
    {0.9139, 8000},   {0.9216, 9000},   {0.9294, 10000},  {0.9372, 11000},  {0.945, 12000},   {0.9528, 13000},
    {0.9605, 14000},  {0.9684, 15000},  {0.9761, 16000},  {1, 17000},
}};

// 1200 timecents per doubling of time, so 1 s gives 0 and 0.5 s gives -1200.
double timecents(double seconds) { return 1200.0 * std::log2(seconds); }

// The generators of one envelope: delay, attack, hold, decay, sustain, release.
struct EnvelopeGenerators {
    int Delay, Attack, Hold, Decay, Sustain, Release;
};

constexpr EnvelopeGenerators kVolume{kGenDelayVolEnv, kGenAttackVolEnv, kGenHoldVolEnv,
                                     kGenDecayVolEnv, kGenSustainVolEnv, kGenReleaseVolEnv};
constexpr EnvelopeGenerators kModulation{kGenDelayModEnv, kGenAttackModEnv, kGenHoldModEnv,
                                         kGenDecayModEnv, kGenSustainModEnv, kGenReleaseModEnv};

void reduce(const Envelope& envelope, EnvelopeTarget target, const EnvelopeGenerators& g, StagingRegion& region)
{
    const std::size_t count = envelope.Points.size();
    std::vector<double> t(count), level(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each point's Time is the length of the segment leading to the next point, times 10, and
        // t accumulates these. Times 0.1 and 0.2 give t = 0, 1, 3.
        t[i] = i == 0 ? 0.0 : t[i - 1] + envelope.Points[i - 1].Time * 10.0;
        level[i] = envelope.Points[i].Level;
    }
    std::size_t first = 0;
    int sustain = envelope.Sustain;
    // A silent first segment is a delay before the attack.
    if (count >= 2 && level[0] <= 0 && level[1] <= 0) {
        const double d = std::min(t[1] - t[0], kLongestDelay);
        if (d > 0) region.set(g.Delay, static_cast<float>(timecents(d)));
        first = 1;
        // The sustain index counts from the original first point, so dropping the delay point
        // shifts it down by one.
        --sustain;
    }
    const int n = static_cast<int>(count - first);
    // A sustain index past the last point lands on the last point. When a delay was taken, at
    // least one point remains, so n is at least 1.
    const int s = std::clamp(sustain, 0, n - 1);
    auto T = [&](int i) { return t[first + static_cast<std::size_t>(i)]; };
    auto L = [&](int i) { return level[first + static_cast<std::size_t>(i)]; };

    double peak = 0;
    // peak is the highest level before the sustain point. With s = 0 it stays 0, and v below
    // becomes 0.
    for (int i = 0; i < s; ++i) peak = i == 0 ? L(0) : std::max(peak, L(i));
    int v = s;
    double running = L(0);
    // v is the first point at which the running maximum reaches the peak, which ends the attack.
    // With levels 0, 0.8, 1, 0.6 and s = 3, the peak is 1 and v is 2.
    for (int i = 0; i <= s; ++i) {
        running = std::max(running, L(i));
        if (running >= peak) {
            v = i;
            break;
        }
    }
    int w = v;
    // w is the last point up to the sustain point that is at least as high as v, which ends the
    // hold plateau.
    for (int i = v + 1; i <= s; ++i)
        if (L(i) >= L(v)) w = i;
    // A full-level plateau running on to the sustain point holds for one segment only, and the
    // rest counts as decay.
    if (L(s) == 1.0 && w - v >= 2 && w == s) w = v + 1;

    const double attack = T(v) - T(0);
    double hold = T(w) - T(v);
    double decay = T(s) - T(w);
    const double sustainLevel = L(s);
    const double release = T(n - 1) - T(s);
    // A full sustain with no decay turns the plateau time into decay, so hold becomes 0.
    if (sustainLevel >= 0.999999 && decay <= kShortest) {
        decay = hold;
        hold = 0;
    }
    if (attack >= kShortest) region.set(g.Attack, static_cast<float>(timecents(attack)));
    if (hold >= kShortest) region.set(g.Hold, static_cast<float>(timecents(hold)));
    if (release >= kShortest) region.set(g.Release, static_cast<float>(timecents(release)));
    // Decay and sustain are written together, even when there is no decay but the sustain is below
    // full. In that case the decay takes at least kShortest.
    if (decay >= kShortest || sustainLevel != 1.0) {
        double sustainValue = 1000.0 - 1000.0 * sustainLevel;
        // For amplitude, sustain is attenuation in centibels: level 0.5 gives about 60.2, and
        // silence gives 1000. The filter keeps the per-mille drop, where 0.25 gives 750.
        if (target == EnvelopeTarget::Amplitude)
            sustainValue = sustainLevel < 1e-10 ? 1000.0 : -200.0 * std::log10(sustainLevel);
        region.set(g.Sustain, static_cast<float>(sustainValue));
        region.set(g.Decay, static_cast<float>(timecents(std::max(decay, kShortest))));
    }
}

}  // namespace

void write_envelope(const Envelope& envelope, EnvelopeTarget target, StagingRegion& region)
{
    const EnvelopeGenerators& g = target == EnvelopeTarget::Amplitude ? kVolume : kModulation;
    if (!envelope.Points.empty()) reduce(envelope, target, g, region);
    if (!region.has(g.Sustain)) region.set(g.Sustain, 0.0f);
}

double cutoff_hz(double normalised)
{
    // Zero, negative and NaN inputs give 20 Hz, since the comparison fails for NaN.
    if (!(normalised > kCutoffTable.front().Normalised)) return kCutoffTable.front().Hz;
    for (std::size_t i = 1; i < kCutoffTable.size(); ++i) {
        const CutoffPoint& a = kCutoffTable[i - 1];
        const CutoffPoint& b = kCutoffTable[i];
        if (normalised <= b.Normalised)
            return a.Hz + (b.Hz - a.Hz) * (normalised - a.Normalised) / (b.Normalised - a.Normalised);
    }
    return kCutoffTable.back().Hz;
}

}  // namespace tk::halion
