// "3ewa" and "wsmp" of a Giga dimension region in SoundFont 2 units.
#include "loading/giga/giga_articulation.h"

#include <algorithm>
#include <cmath>

namespace tk::giga {

namespace {

// Giga times and rates are exponents: value v stands for 2^(v / (65536 x 1200)).
double decoded(std::int32_t v) { return std::exp2(static_cast<double>(v) / (65536.0 * 1200.0)); }

// Reference rate for the LFOs: a rate equal to it maps to 0 cents, and an unset rate falls back to
// it.
constexpr double kLfoBaseHz = 8.176;

bool internal_depth(int control) { return control == 0 || control == 3 || control == 4; }

// Floors decoded times at 10 microseconds so that the log2 in set_time stays finite.
double seconds(std::int32_t v) { return std::max(decoded(v), 0.00001); }

void set_time(StagingRegion& r, int generator, std::int32_t v)
{
    // Unset times leave the generator as it is; others become timecents, e.g. 0.5 s gives 1200 x
    // log2(0.5) = -1200.
    if (v != kMissingValue) r.set(generator, static_cast<float>(1200.0 * std::log2(seconds(v))));
}

float rate_cents(std::int32_t v)
{
    const double hz = v == kMissingValue ? kLfoBaseHz : decoded(v);
    return static_cast<float>(1200.0 * std::log2(hz / kLfoBaseHz));
}

// Tenths of a percent to centibels of attenuation: 1000 or more gives 0, 0 or less gives 1000, and
// 500 gives 400 - 200 x log10(50), about 60.2.
float amp_sustain_cb(int tenthsPercent)
{
    if (tenthsPercent >= 1000) return 0;
    if (tenthsPercent <= 0) return 1000;
    return static_cast<float>(400.0 - 200.0 * std::log10(tenthsPercent / 10.0));
}

// One semitone per step below 20 kHz at 127.
double cutoff_hz(int value) { return 20000.0 * std::exp2((value - 127) / 12.0); }

// 0..127 spread over 0..24 dB.
double resonance_db(int value) { return value * 24.0 / 127.0; }

void set_envelopes(const DimensionArticulation& a, StagingRegion& r)
{
    set_time(r, kGenAttackVolEnv, a.AmpAttack);
    set_time(r, kGenDecayVolEnv, a.AmpDecay);
    set_time(r, kGenReleaseVolEnv, a.AmpRelease);
    r.set(kGenSustainVolEnv, amp_sustain_cb(a.AmpSustain));
    set_time(r, kGenAttackModEnv, a.FilterAttack);
    set_time(r, kGenDecayModEnv, a.FilterDecay);
    set_time(r, kGenReleaseModEnv, a.FilterRelease);
    // Filter sustain becomes 1000 minus the level, capped so it never goes negative: 600 gives
    // 400.
    r.set(kGenSustainModEnv, static_cast<float>(1000 - std::min<int>(a.FilterSustain, 1000)));
}

void set_hold(const DimensionArticulation& a, const StagingSample& sample, StagingRegion& r)
{
    if (!a.HoldUntilLoop) return;
    // Hold runs from the end of the attack to the loop start: a loop at frame 44100 of a 44100 Hz
    // sample after a 0.2 s attack gives 0.8 s, about -386 timecents. With no loop, no rate or a
    // non-positive result, -12000 is stored.
    double hold = -1;
    if (sample.LoopFlag && sample.Rate > 0) {
        const double attack = a.AmpAttack == kMissingValue ? 0 : seconds(a.AmpAttack);
        hold = sample.LoopStart / static_cast<double>(sample.Rate) - attack;
    }
    r.set(kGenHoldVolEnv, hold > 0 ? static_cast<float>(1200.0 * std::log2(hold)) : -12000.0f);
}

void set_tuning_and_level(const SamplerFacts& s, StagingRegion& r)
{
    // The level is the signed upper 16 bits of Gain; a negative level is treated as -60, and each
    // step adds about 2.597 centibels, so 10 gives about 26.
    int level = static_cast<std::int16_t>(static_cast<std::uint32_t>(s.Gain) >> 16);
    if (level < 0) level = -60;
    r.set(kGenInitialAttenuation, static_cast<float>(level * 2.5974025974025974));
    // Fine tunes beyond +/-50 cents are split into whole semitones and the rest: 130 gives 1
    // semitone and 30 cents, and -70 gives -1 semitone and 30 cents.
    if (std::abs(s.FineTune) <= 50) {
        r.set(kGenFineTune, static_cast<float>(s.FineTune));
    } else {
        const int semitones = static_cast<int>(std::lround(s.FineTune / 100.0));
        r.set(kGenCoarseTune, static_cast<float>(semitones));
        r.set(kGenFineTune, static_cast<float>(s.FineTune - 100 * semitones));
    }
    r.set(kGenOverridingRootKey, static_cast<float>(s.UnityNote));
}

void set_lfos(const DimensionArticulation& a, StagingRegion& r)
{
    if (a.AmpLfoRate != kMissingValue && internal_depth(a.AmpLfoControl)) {
        r.set(kGenFreqModLfo, rate_cents(a.AmpLfoRate));
        if (a.AmpLfoDepth != 0) r.set(kGenModLfoToVolume, static_cast<float>(a.AmpLfoDepth / 10.0));
    }
    // Both the amplitude and the filter LFO write kGenFreqModLfo; this branch runs last, so its
    // rate is the one kept whenever the filter LFO is unset or under an internal control code.
    if (a.FilterLfoRate == kMissingValue) {
        r.set(kGenFreqModLfo, rate_cents(kMissingValue));
    } else if (internal_depth(a.FilterLfoControl)) {
        r.set(kGenFreqModLfo, rate_cents(a.FilterLfoRate));
        if (a.FilterLfoDepth != 0) r.set(kGenModLfoToFilterFc, static_cast<float>(a.FilterLfoDepth));
    }
    r.set(kGenFreqVibLfo, rate_cents(a.PitchLfoRate));
    if (internal_depth(a.PitchLfoControl) && a.PitchLfoDepth != 0)
        r.set(kGenVibLfoToPitch, static_cast<float>(a.PitchLfoDepth));
}

void set_filter_and_pan(const DimensionArticulation& a, StagingRegion& r)
{
    if (a.FilterOn) {
        // Cutoff 115 gives 10000 Hz, so 1200 x log2(10000) - 3638, about 12307 cents; resonance
        // 127 gives 24 dB, stored as 240.
        r.set(kGenInitialFilterFc, static_cast<float>(1200.0 * std::log2(cutoff_hz(a.Cutoff)) - 3638.0));
        r.set(kGenInitialFilterQ, static_cast<float>(resonance_db(a.Resonance) * 10.0));
    }
    // Pan is scaled to -500..500: 32 gives 250 and -64 gives -500.
    r.set(kGenPan, static_cast<float>(std::clamp(a.Pan * 500 / 64, -500, 500)));
    if (a.KeyTrackOff) r.set(kGenScaleTuning, 0);
    if (a.StartOffset != 0) {
        r.StartOffset = r.StartOffsetCopy = a.StartOffset;
        r.HasStartOffset = 1;
    }
}

// The controller that an attenuation-controller byte names, for the bytes
// that name one.
int crossfade_controller(std::uint8_t code)
{
    static constexpr std::uint8_t kControllers[] = {64, 1,  2,  4,  67, 5,  12, 13, 16, 17, 18, 19,
                                                    65, 66, 80, 81, 82, 83, 91, 92, 93, 94, 95};
    // Only odd codes up to 45 name a controller; code k picks table entry k/2, so 1 picks the
    // first entry and 45 the last.
    if (code % 2 == 0 || code > 45) return -1;
    return kControllers[code / 2];
}

constexpr std::uint8_t kVelocityCrossfade = 255;
constexpr std::uint8_t kAftertouchCrossfade = 47;

void set_crossfade(const DimensionArticulation& a, const SamplerFacts& s, StagingRegion& r)
{
    const std::uint8_t code = a.AttenuationController;
    if (code == 0) return;
    std::uint8_t fade[4] = {s.Crossfade[0], s.Crossfade[1], s.Crossfade[2], s.Crossfade[3]};
    std::uint8_t invert = a.InvertAttenuation ? 1 : 0;
    // When all four fade points are zero, a default shape is used instead; the inversion is built
    // into the inverted shape, so the invert flag is cleared.
    if (!fade[0] && !fade[1] && !fade[2] && !fade[3]) {
        const std::uint8_t full[4] = {0, 127, 127, 127}, inverted[4] = {0, 0, 0, 127};
        std::copy(invert ? inverted : full, (invert ? inverted : full) + 4, fade);
        invert = 0;
    }
    // Velocity crossfades go into the region's velocity fades and also narrow its velocity range
    // to fade-in start..fade-out end.
    if (code == kVelocityCrossfade) {
        r.VelocityFadeIn = {fade[0], fade[1]};
        r.VelocityFadeOut = {fade[2], fade[3]};
        r.VelocityFadeInvert = invert;
        // The range is packed as low + 256 x high: range 0..127 (32512) with fades 20 and 100
        // becomes 20..100 (25620); high is raised to low when the window falls outside.
        const auto range = static_cast<int>(r.value(kGenVelRange));
        const int low = std::max(range & 0xFF, static_cast<int>(fade[0]));
        const int high = std::min(range >> 8 & 0xFF, static_cast<int>(fade[3]));
        r.set(kGenVelRange, static_cast<float>(low + 256 * std::max(high, low)));
        return;
    }
    // Any other code becomes a zone condition on channel pressure or on the controller the table
    // names; codes that name none add nothing.
    const int controller = code == kAftertouchCrossfade ? kCondChannelPressure : crossfade_controller(code);
    if (controller < 0) return;
    ZoneCondition c;
    c.Kind = static_cast<std::uint8_t>(controller);
    c.Low = fade[0];
    c.High = fade[3];
    c.FadeInStart = fade[0];
    c.FadeInEnd = fade[1];
    c.FadeOutStart = fade[2];
    c.FadeOutEnd = fade[3];
    c.Invert = invert;
    add_condition(r, c);
}

}  // namespace

DimensionArticulation read_articulation(const Chunk* chunk)
{
    DimensionArticulation a;
    if (!chunk) return a;
    const BodyReader b{chunk->Body};
    // Four-byte times and rates past the body's end read as kMissingValue rather than 0, since 0
    // is a valid exponent; the two sustains fall back to 1000 in the same way.
    auto value = [&](std::size_t at) { return b.has(at, 4) ? b.i32(at) : kMissingValue; };
    a.PitchLfoRate = value(4);
    a.AmpLfoDepth = b.u16(14);
    a.PitchLfoDepth = b.i16(18);
    a.AmpAttack = value(28);
    a.AmpDecay = value(32);
    a.AmpSustain = b.has(38, 2) ? b.u16(38) : 1000;
    a.AmpRelease = value(40);
    a.AmpLfoRate = value(48);
    a.FilterAttack = value(52);
    a.FilterDecay = value(56);
    a.FilterSustain = b.has(62, 2) ? b.u16(62) : 1000;
    a.FilterRelease = value(64);
    a.FilterLfoRate = value(72);
    a.FilterLfoDepth = b.u16(78);
    a.StartOffset = b.u16(104);
    a.KeyTrackOff = (b.u8(108) & 0x01) != 0;
    const std::uint8_t pan = b.u8(109);
    // Pan bytes 0..63 stay positive, and 64..127 become -1..-64, e.g. 70 gives -7.
    a.Pan = pan < 64 ? pan : -(pan - 63);
    // Byte 112 packs the pitch LFO control (low three bits) and the attenuation inversion (top
    // bit); byte 132 packs the filter switch and the cutoff in the same way.
    a.PitchLfoControl = b.u8(112) & 0x07;
    a.InvertAttenuation = (b.u8(112) & 0x80) != 0;
    a.AttenuationController = b.u8(113);
    a.FilterLfoControl = b.u8(114) & 0x07;
    a.AmpLfoControl = b.u8(115) & 0x07;
    a.HoldUntilLoop = (b.u8(131) & 0x80) != 0;
    a.FilterOn = (b.u8(132) & 0x80) != 0;
    a.Cutoff = b.u8(132) & 0x7F;
    a.Resonance = b.u8(136) & 0x7F;
    for (std::size_t k = 0; k < 8; ++k) a.UpperLimits[k] = b.u8(140 + k);
    return a;
}

SamplerFacts read_sampler(const Chunk* chunk, const SamplerFacts& fallback)
{
    if (!chunk) return fallback;
    const BodyReader b{chunk->Body};
    SamplerFacts s;
    s.UnityNote = b.u16(4) & 127;
    s.FineTune = b.i16(6);
    s.Gain = b.i32(8);
    for (std::size_t k = 0; k < 4; ++k) s.Crossfade[k] = b.u8(12 + k);
    // The first field is the offset of the loop records and the field at 16 is their count; only
    // the first loop is read, with start and length capped at 0x3FFFFFFF so their sum stays within
    // int32.
    const std::size_t at = b.u32(0);
    if (b.u32(16) >= 1 && b.has(at, 16)) {
        s.HasLoop = true;
        s.LoopStart = static_cast<std::int32_t>(std::min<std::uint32_t>(b.u32(at + 8), 0x3FFFFFFF));
        s.LoopEnd = s.LoopStart + static_cast<std::int32_t>(std::min<std::uint32_t>(b.u32(at + 12), 0x3FFFFFFF));
    }
    return s;
}

void apply_articulation(const DimensionArticulation& a, const SamplerFacts& sampler, const StagingSample& sample,
                        StagingRegion& region)
{
    set_envelopes(a, region);
    set_hold(a, sample, region);
    set_tuning_and_level(sampler, region);
    set_lfos(a, region);
    set_filter_and_pan(a, region);
    set_crossfade(a, sampler, region);
}

void add_condition(StagingRegion& region, const ZoneCondition& condition)
{
    if (region.ConditionCount >= kMaxZoneConditions) return;
    region.Conditions[region.ConditionCount++] = condition;
}

}  // namespace tk::giga
