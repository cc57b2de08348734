/*
 * Sets up and tears down the engine's shared state and gives the user-interface side its helpers:
 * pan gain tables, time-to-frame conversion, default settings and controllers, solo and mute
 * silencing, instrument pool housekeeping, and stopping, moving and linking voices and parts.
 * Voice stopping and the instrument helpers work together: a voice that still sounds keeps its
 * instrument alive in collect_unreferenced_instruments, and stopping voices releases their streams
 * before the shared stream memory is trimmed.
 */
#include "engine/engine_state.h"

#include "engine/midi_input.h"
#include "engine/streaming/stream_memory.h"
#include "engine/streaming/streaming.h"
#include "engine/voice_allocation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

namespace tk {

namespace {

// One gain pair per pan position, indexed p + kPanRange: the near side stays at 1 and the far side
// falls with the square of its distance from the far edge. For p = 250, side = 250 x 0.002 = 0.5,
// so left is 0.25 and right is 1; p = 0 gives 1 on both sides and p = 500 gives left 0.
void fill_pan_tables(EngineState& engine)
{
    for (int p = -kPanRange; p <= kPanRange; ++p) {
        // Counted from the far edge, so that a hard pan silences the other side exactly.
        float side = static_cast<float>(kPanRange - std::abs(p)) * 0.002f;
        engine.PanLeft[p + kPanRange] = p <= 0 ? 1.0f : side * side;
        engine.PanRight[p + kPanRange] = p >= 0 ? 1.0f : side * side;
    }
}

// An instrument counts as used while any part holds it or any sounding voice still plays from it,
// even after its part has moved on.
bool instrument_in_use(const EngineState& engine, const Instrument* instrument)
{
    for (const auto& part : engine.Parts)
        if (part.Instrument == instrument) return true;
    for (int i = 0; i < kVoiceCount; ++i)
        if (engine.Voices[static_cast<std::size_t>(i)].sounding() &&
            engine.Voices[static_cast<std::size_t>(i)].Instr == instrument)
            return true;
    return false;
}

}  // namespace

// The random seed comes from the wall clock, so each engine draws a different sequence in
// redraw_random.
EngineState::EngineState()
    : Voices(std::make_unique<Voice[]>(kVoicePoolAllocated)),
      StreamSync(std::make_unique<SegmentSync[]>(kVoicePoolAllocated))
{
    RandomSeed = static_cast<unsigned>(std::time(nullptr));
    for (int i = 0; i < kPartCount; ++i) {
        reset_part_controllers(Parts[static_cast<std::size_t>(i)]);
        PartChannel[i] = i;
    }
    fill_pan_tables(*this);
}

// Parts let go first, and voices stop and release their streams before the instruments they read
// from are freed.
EngineState::~EngineState()
{
    for (auto& part : Parts) part.Instrument = nullptr;
    stop_all_voices(*this);
    free_all_instruments(*this);
}

// The negated test sends NaN, negative and tiny values to 4 frames, and the cap keeps the int cast
// in range. At 44100 Hz, 0.01 s is 441 frames before round_down4.
int frames_for_seconds(const EngineState& engine, double seconds)
{
    double frames = static_cast<double>(engine.SampleRate) * seconds;
    if (!(frames >= 4.0)) return 4;  // also catches NaN
    if (frames > 1.0e9) frames = 1.0e9;
    return std::max(4, round_down4(static_cast<int>(frames)));
}

int frames_for_ms(const EngineState& engine, double ms) { return frames_for_seconds(engine, ms * 0.001); }

void set_master_level(EngineState& engine, float db)
{
    engine.MasterLevel = std::clamp(db, -96.0f, 96.0f);
    // Every 6 dB doubles the gain: -6 dB gives 0.5 and +12 dB gives 4.
    engine.MasterGain = std::exp2(engine.MasterLevel / 6.0f);
}

void reset_sound_settings(EngineState& engine, int hqResampling)
{
    set_master_level(engine, -6.0f);
    engine.HQResampling = hqResampling;
    engine.ReceiveProgramChanges = 0;
    engine.GeneralMidiLoad = 0;
    engine.VelocitySensitivity = 1000;
    engine.PolyphonyLimiter = 0;
    engine.SmoothVolumeController = 20;
    engine.SmoothCrossfadeController = 50;
}

// Each named field and its controller slot are set together (volume 7, expression 11, pan 10 and
// balance 8 at centre, mod wheel 1), and every sound controller starts at the centre value 64.
void reset_part_controllers(PartSlot& part)
{
    std::fill(part.ControllerValues, part.ControllerValues + 127, 0);
    part.Volume = part.ControllerValues[7] = 127;
    part.Expression = part.ControllerValues[11] = 127;
    part.Pan = part.ControllerValues[10] = part.ControllerValues[8] = 64;
    part.ModWheel = part.ControllerValues[1] = 0;
    for (int i = 0; i < kSoundControllerCount; ++i) {
        part.SoundController[i] = SoundControllerState{};
        part.ControllerValues[kFirstSoundController + i] = 64;
    }
    part.PitchBendValue = 0;
    part.SustainPedal = 0;
    part.Hold2 = 0;
    part.RpnBendSemitones = 0;
    part.RpnBendCents = 0;
}

// Gives a value in 0..127 from the engine's own seed through rand_r.
void redraw_random(EngineState& engine) { engine.RandomValue = rand_r(&engine.RandomSeed) % 128; }

// While any part is soloed, a part plays only if it is soloed and not muted. Otherwise mute alone
// decides. For example, with part 2 soloed and muted and part 5 soloed, only part 5 plays.
void update_silencing(EngineState& engine)
{
    bool anySolo = std::any_of(engine.Parts.begin(), engine.Parts.end(), [](const PartSlot& p) { return p.Solo != 0; });
    for (int i = 0; i < kPartCount; ++i) {
        const PartSlot& part = engine.Parts[static_cast<std::size_t>(i)];
        if (anySolo)
            engine.PartSilenced[i] = !(part.Solo && !part.Mute);
        else
            engine.PartSilenced[i] = part.Mute != 0;
    }
}

void free_instrument(Instrument& instrument) { instrument = Instrument{}; }

void free_all_instruments(EngineState& engine)
{
    for (auto& instrument : engine.InstrumentPool) free_instrument(instrument);
}

void collect_unreferenced_instruments(EngineState& engine)
{
    for (auto& instrument : engine.InstrumentPool)
        if (!instrument.is_free() && !instrument_in_use(engine, &instrument)) free_instrument(instrument);
}

void count_resident_bytes(EngineState& engine)
{
    long long total = 0;
    for (const auto& instrument : engine.InstrumentPool) {
        // Instruments without presets add nothing to the total, whatever samples they hold.
        if (instrument.Presets.empty()) continue;
        for (const auto& sample : instrument.Samples) total += sample.resident_bytes();
    }
    engine.ResidentBytes = total;
}

// Returns null for an invalid part, a part with no instrument, or a preset number outside the
// instrument's presets.
Preset* current_preset(EngineState& engine, int part)
{
    if (!valid_part(part)) return nullptr;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    Instrument* instrument = slot.Instrument;
    if (!instrument || slot.PresetNr < 0 || slot.PresetNr >= static_cast<int>(instrument->Presets.size()))
        return nullptr;
    return &instrument->Presets[static_cast<std::size_t>(slot.PresetNr)];
}

namespace {

// Sets `value` to the midpoint of a zone field over the preset's zones.
template <class Field>
void show_midpoint(const Preset& preset, int flag, float& value, Field field)
{
    // A set flag means the part overrides this value, so it is left alone. For zones of 0.1, 0.5
    // and 0.3 the value becomes (0.1 + 0.5) / 2 = 0.3.
    if (flag || preset.Zones.empty()) return;
    float lo = field(preset.Zones.front()), hi = lo;
    for (const Zone& zone : preset.Zones) {
        lo = std::min(lo, field(zone));
        hi = std::max(hi, field(zone));
    }
    value = (lo + hi) / 2;
}

}  // namespace

void show_zone_values_on_part(EngineState& engine, int part)
{
    const Preset* preset = current_preset(engine, part);
    if (!preset) return;
    PartSlot& p = engine.Parts[static_cast<std::size_t>(part)];
    const PartOverrideFlags& f = p.Flags;
    show_midpoint(*preset, f.Attack, p.Attack, [](const Zone& z) { return z.Attack; });
    show_midpoint(*preset, f.Hold, p.Hold, [](const Zone& z) { return z.Hold; });
    show_midpoint(*preset, f.Decay, p.Decay, [](const Zone& z) { return z.Decay; });
    show_midpoint(*preset, f.Sustain, p.Sustain, [](const Zone& z) { return z.Sustain; });
    show_midpoint(*preset, f.Release, p.Release, [](const Zone& z) { return z.Release; });
    show_midpoint(*preset, f.Cutoff, p.Cutoff, [](const Zone& z) { return z.Cutoff; });
    show_midpoint(*preset, f.Resonance, p.Resonance, [](const Zone& z) { return z.Resonance; });
    show_midpoint(*preset, f.FilterAttack, p.FilterAttack, [](const Zone& z) { return z.FilterAttack; });
    show_midpoint(*preset, f.FilterHold, p.FilterHold, [](const Zone& z) { return z.FilterHold; });
    show_midpoint(*preset, f.FilterDecay, p.FilterDecay, [](const Zone& z) { return z.FilterDecay; });
    show_midpoint(*preset, f.FilterSustain, p.FilterSustain, [](const Zone& z) { return z.FilterSustain; });
    show_midpoint(*preset, f.FilterRelease, p.FilterRelease, [](const Zone& z) { return z.FilterRelease; });
    if (!f.ModOff) p.ModOff = preset->ModOffDefault;
}

void stop_all_voices(EngineState& engine)
{
    // Every voice is marked free before any stream is released. Records are reset only after the
    // trim, which runs only when no stream is live any more.
    for (int i = 0; i < kVoiceCount; ++i) engine.voice(i).State = kVoiceFree;
    for (int i = 0; i < kVoiceCount; ++i) release_stream(engine.voice(i));
    if (stream_counters().Live.load() == 0) stream_memory().trim();
    for (int i = 0; i < kVoiceCount; ++i) engine.voice(i) = Voice{};
}

void stop_part_voices(EngineState& engine, int part)
{
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (v.Part != part) continue;
        v.State = kVoiceFree;
        release_stream(v);
        v = Voice{};
    }
    // The trim runs once after all of the part's voices are gone, not once per voice.
    if (stream_counters().Live.load() == 0) stream_memory().trim();
}

void set_part_output(EngineState& engine, int part, int pair)
{
    // A pair beyond LastOutputPair is ignored. Only voices that are sounding now move.
    if (!valid_part(part) || pair < 0 || pair > engine.LastOutputPair) return;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (v.sounding() && v.Part == part) v.OutPair = pair;
    }
}

// LinkedPart holds a part index plus one, with 0 meaning none. When two or more parts share an
// instrument and all are linked, the lowest-numbered of them becomes the owner with 0, and the
// rest point to it. For example, if parts 3 and 5 share one, part 3 gets 0 and part 5 gets 4.
void reelect_owners(EngineState& engine)
{
    for (int j = 0; j < kPartCount; ++j) {
        const Instrument* shared = engine.Parts[static_cast<std::size_t>(j)].Instrument;
        if (!shared) continue;
        bool firstUser = true, allLinked = true;
        int users = 0;
        for (int k = 0; k < kPartCount; ++k) {
            const PartSlot& p = engine.Parts[static_cast<std::size_t>(k)];
            if (p.Instrument != shared) continue;
            if (k < j) firstUser = false;
            ++users;
            allLinked = allLinked && p.LinkedPart != 0;
        }
        if (!firstUser || users < 2 || !allLinked) continue;
        for (int k = 0; k < kPartCount; ++k) {
            PartSlot& p = engine.Parts[static_cast<std::size_t>(k)];
            if (p.Instrument == shared) p.LinkedPart = k == j ? 0 : j + 1;
        }
    }
}

void apply_silencing(EngineState& engine)
{
    update_silencing(engine);
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        // Only parts marked Active by the last rendered block are checked.
        if (v.sounding() && engine.Parts[static_cast<std::size_t>(v.Part)].Active && engine.PartSilenced[v.Part])
            cut_voice(engine, v, 0);
    }
}

void link_part(EngineState& engine, int a, int b)
{
    if (!valid_part(a) || !valid_part(b) || a == b) return;
    PartSlot& source = engine.Parts[static_cast<std::size_t>(b)];
    if (!source.Instrument) return;
    PartSlot& target = engine.Parts[static_cast<std::size_t>(a)];
    target.Instrument = source.Instrument;
    target.PresetNr = source.PresetNr;
    target.LinkedPart = b + 1;
    // Overrides are cleared first because show_zone_values_on_part writes only the fields whose
    // override flag is off.
    clear_part_overrides(engine, a);
    show_zone_values_on_part(engine, a);
}

}  // namespace tk
