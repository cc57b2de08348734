/*
 * Starts, stops and retunes voices held in a ring of kVoiceCount records. start_voice checks the
 * part and sample format, takes a slot from allocate_voice, copies the sample's access fields into
 * it, derives loop, pan, gain, envelope, filter, pitch and modulation, and only then decides on
 * streaming. Slots are handed out in turn by a counter, and the slot a fixed distance ahead is cut
 * so its short release can run before the counter reaches it. update_gain, update_pan and
 * update_bend visit every sounding voice of a part and set ramps ending a number of frames past
 * the voice's Time. They rely on VelocityGain, StartLevel, BaseIncrement and ZoneRef stored at
 * start.
 */
#include "engine/voice_allocation.h"

#include <algorithm>
#include <cmath>

#include "engine/amp_envelope.h"
#include "engine/engine_state.h"
#include "engine/modulation.h"
#include "engine/streaming/streaming.h"
#include "engine/voice_filter.h"

namespace tk {

namespace {

bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// The ring distance at which a sounding voice is faded out. Limits beyond the
// pool are held at the pool size, where the ring simply reuses its oldest slot.
int steal_distance(const EngineState& engine)
{
    // A limiter of 0 selects kDefaultStealDistance; otherwise the distance is the pool size minus
    // the limit, so a larger limit cuts a slot closer behind the counter.
    int limit = std::clamp(engine.PolyphonyLimiter, 0, kVoiceCount);
    return limit == 0 ? kDefaultStealDistance : kVoiceCount - limit;
}

bool valid_format(const SampleInfo& s)
{
    // A two-stream sample needs two mono 16-bit streams with Data2 present; any other sample must
    // be mono or stereo.
    if (!is_sample_encoding(s.Bits) || !s.Data || s.FrameCount <= 0 || s.ResidentFrames <= 0) return false;
    if (s.TwoStreams)  // each stream is mono
        return sample_encoding(s.Bits) == SampleEncoding::Int16 && s.Data2 && s.Channels == 1;
    return s.Channels == 1 || s.Channels == 2;
}

int pan_position(const PartSlot& part, const Zone& zone)
{
    // Pan 0 gives -kPanRange and 64 gives 0. Pan 127 is mapped to kPanRange itself, because (127 -
    // 64) * kPanRange / 64 falls just short of full right. Half the part's Panning and the zone
    // pan are then added, and the sum is clamped.
    int fromController = part.Pan < 127 ? (part.Pan - 64) * kPanRange / 64 : kPanRange;
    return std::clamp(fromController + part.Panning / 2 + zone.Pan, -kPanRange, kPanRange);
}

// Gain of a key or velocity position inside a zone's fade-in and fade-out widths.
float edge_fade(int value, int low, int high, int fadeIn, int fadeOut, bool invert)
{
    // Positions outside both widths, including those below low, keep 1. Example: low 36, fadeIn 12
    // and key 42 give 6/12 = 0.5. With high 96, fadeOut 8 and key 92 the factor is 4/8 = 0.5.
    float e = 1.0f;
    if (value - low >= 0 && value - low < fadeIn) e = static_cast<float>(value - low) / static_cast<float>(fadeIn);
    if (high - value >= 0 && high - value < fadeOut)
        e *= static_cast<float>(high - value) / static_cast<float>(fadeOut);
    return invert ? 1.0f - e : e;
}

float velocity_gain(const EngineState& engine, const PartSlot& part, const Zone& zone, int key, int velocity)
{
    // The curve is (velocity/127)^exponent, with exponent 2 unless the part sets its own; velocity
    // 64 gives about 0.254. VelocitySensitivity is in thousandths: 1000 leaves the gain as it is,
    // 16000 and above are ignored, and 500 takes a square root.
    float exponent = part.Flags.Velocity ? part.Velocity : 2.0f;
    float gain = std::pow(static_cast<float>(velocity) / 127.0f, exponent) * zone.Volume;
    if (engine.VelocitySensitivity != 1000 && engine.VelocitySensitivity < 16000)
        gain = std::pow(gain, static_cast<float>(engine.VelocitySensitivity) * 0.001f);
    if (zone.KeyFadeIn > 0 || zone.KeyFadeOut > 0)
        gain *= edge_fade(key, zone.LowKey, zone.HighKey, zone.KeyFadeIn, zone.KeyFadeOut, zone.KeyFadeInvert != 0);
    if (zone.VelocityFadeIn > 0 || zone.VelocityFadeOut > 0)
        gain *= edge_fade(velocity, zone.LowVelocity, zone.HighVelocity, zone.VelocityFadeIn, zone.VelocityFadeOut,
                          zone.VelocityFadeInvert != 0);
    return gain;
}

float controller_gain(const PartSlot& part)
{
    // Volume times expression is squared; both at 127 give 1, and volume 64 gives about 0.254.
    // Every 60 steps of VolGain doubles the gain, and -60 halves it.
    float c = static_cast<float>(part.Volume) / 127.0f * (static_cast<float>(part.Expression) / 127.0f);
    float gain = c * c;
    if (part.VolGain != 0) gain *= std::exp2(static_cast<float>(part.VolGain) / 60.0f);
    return gain;
}

// Product of the crossfade factors of the zone's controller conditions;
// `found` tells whether any crossfade acts.
float controller_fades(const PartSlot& part, const Zone& zone, bool& found)
{
    float gain = 1.0f;
    found = false;
    int count = std::clamp(zone.ConditionCount, 0, kMaxZoneConditions);
    for (int i = 0; i < count; ++i) {
        const ZoneCondition& c = zone.Conditions[i];
        // ControllerValues is indexed by Kind, so kinds of 128 and above are skipped.
        if (c.Kind >= 128 || !c.is_crossfade()) continue;
        found = true;
        gain *= crossfade_factor(c, part.ControllerValues[c.Kind]);
    }
    return gain;
}

void setup_loop(Voice& v, const Zone& zone, const SampleInfo& sample, int triggerKind)
{
    // Every voice starts with kNoLoopEnd, and one-shot mode is recorded even though it does not
    // loop. A loop is set only for note triggers in a continuous mode with LoopStart < LoopEnd.
    // Example: loop 1000..50000 on a 40000-frame sample becomes 1000..40000.
    v.LoopEnd = kNoLoopEnd;
    if (zone.LoopMode == kLoopOneShot) v.LoopMode = kLoopOneShot;
    bool loopMode = zone.LoopMode >= kLoopContinuous && zone.LoopMode <= kLoopContinuousAlt;
    if (triggerKind != kTriggerNote || !loopMode || sample.LoopStart >= sample.LoopEnd) return;
    int end = std::min(sample.LoopEnd, sample.FrameCount);
    if (end <= 0 || sample.LoopStart > sample.FrameCount) return;
    v.LoopMode = zone.LoopMode;
    v.Looping = 1;
    v.LoopStart = std::max(0, sample.LoopStart);
    v.LoopEnd = end;
}

void setup_pitch(const EngineState& engine, const PartSlot& part, const Zone& zone, const SampleInfo& sample, Voice& v)
{
    // Outside drum mode, KeyTrack scales the key's distance from the root key in cents per key.
    // Example: a 48000 Hz sample played at 44100 Hz one octave above the root with KeyTrack 100
    // gives about 1.088 × 2 ≈ 2.177. The bend is applied to Increment only, so BaseIncrement stays
    // the unbent rate that update_bend scales.
    float cents = static_cast<float>(part.Tune + 100 * part.Transp);
    if (!part.DrumMode)
        cents += static_cast<float>(zone.KeyTrack * (v.Key + part.MidiTransp - zone.RootKey)) +
                 static_cast<float>(100 * zone.CoarseTune) + zone.FineTune + sample.Tune;
    v.BaseIncrement = sample.SampleRate / engine.SampleRate * std::exp2(cents / 1200.0f);
    v.Increment = v.BaseIncrement;
    if (part.PitchBendValue != 0) v.Increment *= bend_factor(part);
}

}  // namespace

float crossfade_factor(const ZoneCondition& c, int value)
{
    float x0 = c.FadeInStart, x1 = c.FadeInEnd, x2 = c.FadeOutStart, x3 = c.FadeOutEnd;
    // When the fade-in range ends after the fade-out range starts, the two ranges are swapped. The
    // result is a trapezoid: 0 outside x0..x3, rising over x0..x1, 1 up to x2, then falling to x3.
    // Example: 0, 64, 100, 127 with value 32 give 0.5.
    if (c.FadeInEnd > c.FadeOutStart) {
        x0 = c.FadeOutStart;
        x1 = c.FadeOutEnd;
        x2 = c.FadeInStart;
        x3 = c.FadeInEnd;
    }
    auto v = static_cast<float>(value);
    float g;
    if (v < x0 || v > x3)
        g = 0.0f;
    else if (v < x1)
        g = (v - x0) / (x1 - x0);
    else if (v > x2)
        g = 1.0f - (v - x2) / (x3 - x2);
    else
        g = 1.0f;
    g = std::clamp(g, 0.0f, 1.0f);
    return c.Invert ? 1.0f - g : g;
}

float bend_factor(const PartSlot& part)
{
    // The RPN range in semitones and cents is used when either is set, otherwise PitchBend
    // semitones. Example: a range of 200 cents with value 4096 gives 100 cents, a factor of about
    // 1.0595.
    int cents = (part.RpnBendCents || part.RpnBendSemitones) ? part.RpnBendCents + 100 * part.RpnBendSemitones
                                                             : 100 * part.PitchBend;
    return std::exp2(static_cast<float>(part.PitchBendValue) / 8192.0f * static_cast<float>(cents) / 1200.0f);
}

float current_envelope_level(const Voice& v)
{
    // During decay, before DecayStart is passed, the level is still 1.
    if (v.AttackOn) return v.AttackLevel;
    if (v.DecayOn && v.Time > v.DecayStart) return v.DecayLevel;
    return 1.0f;
}

bool zone_conditions_pass(const EngineState& engine, const Zone& zone, const PartSlot& part, int key,
                          const Preset& preset, int triggerKind)
{
    // Each condition ANDs into pass. A release-trigger condition with Low > 63 admits only release
    // triggers, and one with Low below 64 admits only note triggers. Zones without it pass only
    // for note triggers. Example for round robin: length 3 and position 1 sound on NoteOnCount 1,
    // 4, 7 and so on.
    bool pass = true, releaseCondition = false;
    int count = std::clamp(zone.ConditionCount, 0, kMaxZoneConditions);
    for (int i = 0; i < count; ++i) {
        const ZoneCondition& c = zone.Conditions[i];
        switch (c.Kind) {
        case kCondChannelPressure:
            pass &= in_range(part.ChannelPressure, c.Low, c.High);
            break;
        case kCondReleaseTrigger:
            releaseCondition = true;
            if (triggerKind == kTriggerNote ? c.Low > 63 : c.Low < 64) pass = false;
            break;
        case kCondKeyswitch:
            pass &= in_range(preset.CurrentKeyswitch, c.Low, c.High);
            break;
        case kCondRoundRobin: {
            int position = zone.RoundRobinLength > 0 ? preset.NoteOnCount % zone.RoundRobinLength : 0;
            pass &= position == zone.RoundRobinPosition;
            break;
        }
        case kCondRandom:
            pass &= in_range(engine.RandomValue, c.Low, c.High);
            break;
        case kCondPolyPressure:
            // `key & 127` keeps the index within the 128 pressure entries.
            pass &= in_range(part.PolyPressure[key & 127], c.Low, c.High);
            break;
        default:
            // Controllers the preset uses for crossfades are left out here; they act on gain
            // through controller_fades instead.
            if (c.Kind < 128 && !preset.CrossfadeControllers[c.Kind])
                pass &= in_range(part.ControllerValues[c.Kind], c.Low, c.High);
            break;
        }
    }
    if (releaseCondition) return pass;
    return triggerKind == kTriggerNote && pass;
}

Voice& allocate_voice(EngineState& engine)
{
    // The counter picks the slot to reuse; the modulo keeps the index inside the pool.
    unsigned counter = engine.VoiceCounter++;
    int index = static_cast<int>(counter % kVoiceCount);
    Voice& ahead = engine.voice((index + steal_distance(engine)) % kVoiceCount);
    // The voice ahead is cut at delta 0, so its steal release starts with the block.
    if (ahead.sounding()) cut_voice(engine, ahead, 0);
    Voice& v = engine.voice(index);
    // release_stream has to run before the reset, because the reset clears the Stream fields that
    // track queued reads and pool buffers.
    release_stream(v);  // stopped hard: reads dropped, file closed, buffers given back
    v = Voice{};
    return v;
}

void cut_voice(EngineState& engine, Voice& v, int delta)
{
    // The pedal flag is cleared because release_voice returns early for sustained voices. The
    // release time is replaced by the short steal release.
    v.SustainedByPedal = 0;
    v.ReleaseTime = kStealReleaseSeconds;
    v.Stolen = 1;
    release_voice(engine, v, delta);
}

void release_voice(EngineState& engine, Voice& v, int delta)
{
    if (v.SustainedByPedal) return;
    start_amp_release(engine, v, delta);
}

void start_voice(EngineState& engine, int part, int key, int velocity, const Zone& zone, const SampleInfo& sample,
                 int delta, int triggerKind, float startLevel)
{
    if (!valid_part(part) || engine.PartSilenced[part]) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    if (p.Out > engine.LastOutputPair || p.Out < 0 || !valid_format(sample)) return;

    Voice& v = allocate_voice(engine);
    v.Part = part;
    v.Key = key;
    v.Velocity = velocity;
    v.TriggerKind = triggerKind;
    v.Instr = p.Instrument;
    v.ZoneRef = &zone;
    v.Sample = &sample;
    v.Channels = sample.Channels;
    v.Bits = sample.Bits;
    v.BigEndian = sample.BigEndian;
    v.TwoStreams = sample.TwoStreams;
    v.BytesPerFrame = sample.bytes_per_sample() * sample.Channels;
    v.Data = sample.Data;
    v.Data2 = sample.Data2;
    v.ResidentFrames = sample.ResidentFrames;
    v.FrameCount = sample.FrameCount;
    v.OutPair = p.Out;
    // A negative delta is treated as 0 before round_down4.
    v.StartOffset = round_down4(std::max(0, delta));
    v.Time = 0;
    setup_loop(v, zone, sample, triggerKind);

    int pan = pan_position(p, zone);
    v.PanLeftGain = engine.pan_left(pan);
    v.PanRightGain = engine.pan_right(pan);

    v.VelocityGain = velocity_gain(engine, p, zone, key, velocity);
    // Only release-triggered voices take startLevel. The gain is the product of controller,
    // velocity, start-level and crossfade factors, which update_gain later rebuilds from the same
    // parts.
    v.StartLevel = triggerKind == kTriggerRelease ? startLevel : 1.0f;
    bool fades = false;
    float crossfades = controller_fades(p, zone, fades);
    v.HasControllerFade = fades;
    v.Gain = controller_gain(p) * v.VelocityGain * v.StartLevel * crossfades;

    setup_amp_envelope(engine, p, zone, v);
    setup_filter(engine, p, zone, v);
    setup_pitch(engine, p, zone, sample, v);
    setup_mod_oscillator(engine, p, v);
    v.ExclusiveGroup = zone.ExclusiveGroup;

    // Streaming is tried only when the sample is not fully resident and the loop end lies past the
    // resident frames; kNoLoopEnd covers unlooped voices. setup_stream may leave the voice
    // unstreamed.
    if (sample.ResidentFrames != sample.FrameCount && v.LoopEnd > sample.ResidentFrames) setup_stream(engine, v);
    if (!v.Stream.Streamed && v.FrameCount > v.ResidentFrames) {
        // Nothing beyond the resident frames can be read: the voice plays those.
        v.FrameCount = v.ResidentFrames;
        if (v.LoopEnd != kNoLoopEnd && v.LoopEnd > v.FrameCount) {
            v.Looping = 0;
            v.LoopEnd = kNoLoopEnd;
        }
    }
    // State is set last, so the voice counts as sounding only once every field is set.
    v.State = kVoiceSounding;
}

void update_gain(EngineState& engine, int part, int controller)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    // Controllers 7, 10, 11 and 121 ramp over the volume smoothing time; other controllers on
    // crossfading voices use the crossfade smoothing time.
    bool volumeController = controller == 7 || controller == 10 || controller == 11 || controller == 121;
    int volumeRamp = frames_for_ms(engine, engine.SmoothVolumeController);
    int fadeRamp = frames_for_ms(engine, engine.SmoothCrossfadeController);
    float base = controller_gain(p);
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (!v.sounding() || v.Part != part) continue;
        float target = base * v.VelocityGain * v.StartLevel;
        if (v.HasControllerFade && v.ZoneRef) {
            bool found = false;
            target *= controller_fades(p, *v.ZoneRef, found);
        }
        // A ramp already under way is retargeted, even back to the gain it left.
        if (target == (v.GainRamping ? v.GainTarget : v.Gain)) continue;
        int length = (volumeController || !v.HasControllerFade) ? volumeRamp : fadeRamp;
        v.GainTarget = target;
        // The step spreads the change over the ramp. Example: from 0.5 to 0.25 over 480 frames
        // gives a step of about -0.00052 per frame.
        v.GainStep = (target - v.Gain) / static_cast<float>(length);
        v.GainRampEnd = v.Time + length;
        v.GainRamping = 1;
    }
}

void update_pan(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    // Pan is re-ramped for every sounding voice of the part, even when its target does not change.
    int length = frames_for_ms(engine, engine.SmoothVolumeController);
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (!v.sounding() || v.Part != part || !v.ZoneRef) continue;
        int pan = pan_position(p, *v.ZoneRef);
        v.PanTargetLeft = engine.pan_left(pan);
        v.PanTargetRight = engine.pan_right(pan);
        v.PanStepLeft = (v.PanTargetLeft - v.PanLeftGain) / static_cast<float>(length);
        v.PanStepRight = (v.PanTargetRight - v.PanRightGain) / static_cast<float>(length);
        v.PanRampEnd = v.Time + length;
        v.PanRamping = 1;
    }
}

void update_bend(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    // The ramp lasts one block or 50 ms, whichever is shorter, passed through round_down4 and kept
    // at 4 frames or more. Example: a 512-frame block at 48000 Hz gives min(512, 2400) = 512.
    int length = std::max(4, round_down4(std::min(engine.BlockSize, static_cast<int>(engine.SampleRate * 0.05f))));
    float factor = bend_factor(p);
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (!v.sounding() || v.Part != part) continue;
        // The target scales BaseIncrement, so a new bend replaces the old one rather than stacking
        // on it.
        v.BendTarget = v.BaseIncrement * factor;
        v.BendStep = (v.BendTarget - v.Increment) / static_cast<float>(length);
        v.BendRampEnd = v.Time + length;
        v.BendRamping = 1;
    }
}

}  // namespace tk
