/*
 * Turns incoming MIDI events into changes to the parts and voices held in EngineState.
 * process_events masks the data bytes, clamps each event's frame delta and hands the message to
 * every part listening on its channel; apply_message then picks note, controller, program or bend
 * handling from the status nibble. Notes start voices from the current preset's zones that match
 * the transposed key, the velocity and the zone conditions. Releases fire conditioned release
 * zones once each, guarded by the per-zone ReleaseFired marks that arm_release_zones clears.
 * Program and bank changes choose a preset through a chain of fallbacks and reset the part's
 * overrides.
 */
#include "engine/midi_input.h"

#include <algorithm>
#include <climits>

#include "engine/engine_state.h"
#include "engine/modulation.h"
#include "engine/voice_allocation.h"
#include "engine/voice_filter.h"
#include "platform/vst/vst_events.h"

namespace tk {

namespace {

// Deltas beyond any block are kept finite so frame arithmetic cannot overflow.
constexpr int kMaxDelta = 1 << 20;

// No range check here; callers pass parts that have already passed valid_part or that come from
// the 0..kPartCount loop.
PartSlot& slot(EngineState& engine, int part) { return engine.Parts[static_cast<std::size_t>(part)]; }

// Both bounds are inclusive.
bool in_range(int value, int low, int high) { return value >= low && value <= high; }

// Used for kLoopUntilRelease voices in place of a release, so the voice stops looping instead of
// starting its envelope release.
void leave_loop(Voice& v)
{
    v.Looping = 0;
    v.LoopEnd = kNoLoopEnd;
}

// Starts at most one voice per zone until the marks are cleared again, because ReleaseFired is set
// before start_voice. Zones with no conditions never fire here. The level passed in is the
// releasing voice's current envelope level.
void trigger_release_zones(EngineState& engine, int part, int key, int velocity, int delta, float level)
{
    Preset* preset = current_preset(engine, part);
    if (!preset) return;
    const PartSlot& p = slot(engine, part);
    const Instrument& instrument = *p.Instrument;
    for (Zone& zone : preset->Zones) {
        if (zone.ReleaseFired || zone.ConditionCount <= 0) continue;
        // The zone key range is tested against the transposed key, but start_voice still gets the
        // untransposed key.
        if (!in_range(key + p.MidiTransp, zone.LowKey, zone.HighKey) ||
            !in_range(velocity, zone.LowVelocity, zone.HighVelocity))
            continue;
        if (!zone_conditions_pass(engine, zone, p, key, *preset, kTriggerRelease)) continue;
        if (zone.SampleIndex < 0 || zone.SampleIndex >= static_cast<int>(instrument.Samples.size())) continue;
        zone.ReleaseFired = 1;
        start_voice(engine, part, key, velocity, zone, instrument.Samples[static_cast<std::size_t>(zone.SampleIndex)],
                    delta, kTriggerRelease, level);
    }
}

// Clears the release marks; true when the part's preset has release zones.
bool arm_release_zones(EngineState& engine, int part)
{
    Preset* preset = current_preset(engine, part);
    if (!preset || !preset->HasReleaseZones) return false;
    for (Zone& zone : preset->Zones) zone.ReleaseFired = 0;
    return true;
}

void sustain_pedal(EngineState& engine, int part, int value, int delta)
{
    // Bit 6 decides the pedal state: 63 reads as up and 64 reads as down.
    if (value & 0x40) {
        // Pressing the pedal marks every sounding voice of the part, including notes that are
        // still held.
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice& v = engine.voice(i);
            if (v.sounding() && v.Part == part) v.SustainedByPedal = 1;
        }
        return;
    }
    // Collects the released keys so that release zones are handled once per key, not once per
    // released voice.
    bool noted[128] = {};
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (!v.sounding() || v.Part != part || !v.SustainedByPedal) continue;
        v.SustainedByPedal = 0;
        // A voice whose note-off has not arrived loses only its pedal mark and keeps sounding.
        if (!v.NoteOffSeen) continue;
        v.ReleaseTime = v.ReleaseTimeSaved;
        release_voice(engine, v, delta);
        noted[v.Key & 127] = true;
    }
    for (int key = 0; key < 128; ++key) {
        if (!noted[key]) continue;
        // The marks are cleared again for each key, so a zone may fire once for every released
        // key.
        bool armed = arm_release_zones(engine, part);
        for (int i = 0; i < kVoiceCount; ++i) {
            Voice& v = engine.voice(i);
            if (!v.sounding() || v.Part != part || v.Key != key || v.TriggerKind != kTriggerNote) continue;
            if (v.LoopMode == kLoopOneShot) continue;
            if (armed) trigger_release_zones(engine, part, key, v.Velocity, delta, current_envelope_level(v));
            if (v.LoopMode == kLoopUntilRelease) leave_loop(v);
        }
    }
}

void set_key_held(EngineState& engine, int part, int held)
{
    // Notifies only on an actual change.
    if (engine.PartKeyHeld[part] == held) return;
    engine.PartKeyHeld[part] = held;
    engine.notify(kNotifyKeyDisplay, part);
}

void apply_message(EngineState& engine, int part, int status, int d1, int d2, int delta)
{
    switch (status & 0xF0) {
    case 0x80:
        // A silenced part starts or stops no notes, but its held-key display still follows the
        // messages.
        if (!engine.PartSilenced[part]) note_off(engine, part, d1, delta);
        set_key_held(engine, part, 0);
        break;
    case 0x90:
        // A note-on with velocity 0 is handled as a note-off.
        if (d2 == 0) {
            apply_message(engine, part, 0x80, d1, 0, delta);
            break;
        }
        if (!engine.PartSilenced[part]) note_on(engine, part, d1, d2, delta);
        set_key_held(engine, part, 1);
        break;
    case 0xA0:
        slot(engine, part).PolyPressure[d1] = d2;
        break;
    case 0xB0:
        control_change(engine, part, d1, d2, delta);
        break;
    case 0xC0:
        program_change(engine, part, d1);
        break;
    case 0xD0:
        slot(engine, part).ChannelPressure = d1;
        break;
    case 0xE0:
        pitch_bend(engine, part, d1, d2);
        break;
    default:
        break;
    }
}

}  // namespace

int process_events(EngineState& engine, const vst::VstEvents* events, bool renderersBlocked)
{
    // Events that arrive while the engine is Busy or the renderers are blocked are dropped rather
    // than queued; the result is 1 on every path.
    if (!events || engine.Busy.load(std::memory_order_relaxed) || renderersBlocked) return 1;
    for (int i = 0; i < events->numEvents; ++i) {
        const vst::VstEvent* event = vst::event_at(*events, i);
        if (!event || event->type != vst::kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const vst::VstMidiEvent*>(event);
        auto status = static_cast<unsigned char>(midi->midiData[0]);
        int d1 = midi->midiData[1] & 0x7F;
        int d2 = midi->midiData[2] & 0x7F;
        // Negative deltas become 0, and any delta beyond 1 << 20 (1048576 frames) is capped.
        int delta = std::clamp(midi->deltaFrames, 0, kMaxDelta);
        // Several parts can share a channel, so one event may drive more than one part.
        for (int part = 0; part < kPartCount; ++part)
            if (engine.PartChannel[part] == (status & 0x0F)) apply_message(engine, part, status, d1, d2, delta);
    }
    return 1;
}

void note_on(EngineState& engine, int part, int key, int velocity, int delta)
{
    if (!valid_part(part) || engine.PartSilenced[part] || key < 0 || key > 127 || velocity < 1 || velocity > 127)
        return;
    Preset* preset = current_preset(engine, part);
    if (!preset || preset->Zones.empty()) return;
    PartSlot& p = slot(engine, part);
    const Instrument& instrument = *p.Instrument;

    // A key inside any zone's keyswitch range becomes the current keyswitch, and the note still
    // goes on to play the zones it matches.
    if (preset->HasKeyswitches) {
        auto hit = std::find_if(preset->Zones.begin(), preset->Zones.end(),
                                [key](const Zone& z) { return in_range(key, z.KeyswitchLow, z.KeyswitchHigh); });
        if (hit != preset->Zones.end()) preset->CurrentKeyswitch = key;
    }
    redraw_random(engine);

    bool groups[kExclusiveGroupTableSize] = {};
    bool anyGroup = false;
    for (const Zone& zone : preset->Zones) {
        if (!in_range(key + p.MidiTransp, zone.LowKey, zone.HighKey) ||
            !in_range(velocity, zone.LowVelocity, zone.HighVelocity))
            continue;
        // Unlike release zones, a zone without conditions always plays; a zone with conditions
        // plays only if they pass for kTriggerNote.
        if (zone.ConditionCount > 0 && !zone_conditions_pass(engine, zone, p, key, *preset, kTriggerNote)) continue;
        if (zone.SampleIndex < 0 || zone.SampleIndex >= static_cast<int>(instrument.Samples.size())) continue;
        start_voice(engine, part, key, velocity, zone, instrument.Samples[static_cast<std::size_t>(zone.SampleIndex)],
                    delta, kTriggerNote, 1.0f);
        // Only the low 8 bits of the group index the table.
        if (zone.ExclusiveGroup != 0) {
            groups[zone.ExclusiveGroup & 0xFF] = true;
            anyGroup = true;
        }
    }
    // Cuts older voices of the part that share a group with a zone just started. Voices on the
    // same key survive, including the ones this note started: closed hi-hat key 42 in group 1 cuts
    // an open hi-hat on key 46 in group 1.
    for (int i = 0; anyGroup && i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        if (v.sounding() && v.Part == part && v.ExclusiveGroup != 0 && groups[v.ExclusiveGroup & 0xFF] && v.Key != key)
            cut_voice(engine, v, delta);
    }
    // Counted even when no zone matched.
    ++preset->NoteOnCount;
}

void note_off(EngineState& engine, int part, int key, int delta)
{
    if (!valid_part(part) || key < 0 || key > 127) return;
    redraw_random(engine);
    // Release zones stay off for silenced parts.
    bool armed = !engine.PartSilenced[part] && arm_release_zones(engine, part);
    const PartSlot& p = slot(engine, part);
    bool anyNoteVoice = false;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        // anyNoteVoice covers note-triggered voices of every part and key, not just this one.
        if (!v.sounding() || v.TriggerKind != kTriggerNote) continue;
        anyNoteVoice = true;
        if (v.Part != part || v.Key != key) continue;
        v.NoteOffSeen = 1;
        if (v.LoopMode == kLoopOneShot) continue;
        // While the pedal is down, release zones wait for sustain_pedal to fire them when the
        // pedal lifts.
        if (armed && p.SustainPedal < 64)
            trigger_release_zones(engine, part, key, v.Velocity, delta, current_envelope_level(v));
        if (v.LoopMode == kLoopUntilRelease)
            leave_loop(v);
        else if (!v.release_started()) {
            release_voice(engine, v, delta);
            release_filter_envelope(v);  // even while the pedal holds the amplitude
        }
    }
    // With no note voice sounding anywhere, release zones still fire, at velocity 127 and full
    // level.
    if (!anyNoteVoice && armed) trigger_release_zones(engine, part, key, 127, delta, 1.0f);
}

void all_sound_off(EngineState& engine, int part, int delta)
{
    if (!valid_part(part)) return;
    for (int i = 0; i < kVoiceCount; ++i) {
        Voice& v = engine.voice(i);
        // Cuts voices instead of releasing them.
        if (v.sounding() && v.Part == part) cut_voice(engine, v, delta);
    }
}

void control_change(EngineState& engine, int part, int controller, int value, int delta)
{
    // A filtered controller is ignored entirely, and its value is not even stored.
    if (!valid_part(part) || controller < 0 || controller > 127 || engine.MidiFilter[controller]) return;
    value = std::clamp(value, 0, 127);
    PartSlot& p = slot(engine, part);
    p.ControllerValues[controller] = value;
    // Data entry sets the bend range only while RPN 0 is selected (CC101 and CC100 both 0). This
    // is read after storing, so a CC100 or CC101 message sees its own new value.
    bool rpnBendRange = p.ControllerValues[100] == 0 && p.ControllerValues[101] == 0;
    switch (controller) {
    case 0:
        // BankSelect holds MSB * 128 + LSB; MSB 1 with LSB 5 gives 133. CC0 keeps the LSB and CC32
        // keeps the MSB.
        if (engine.ReceiveProgramChanges) p.BankSelect = value * 128 + p.BankSelect % 128;
        break;
    case 32:
        if (engine.ReceiveProgramChanges) p.BankSelect = (p.BankSelect & ~127) + value;
        break;
    case 1:
        if (p.ModWheel != value) {
            p.ModWheel = value;
            update_mod_depth(engine, part);
        }
        break;
    case 6:
        if (rpnBendRange) p.RpnBendSemitones = std::min(value, 24);
        break;
    case 38:
        if (rpnBendRange) p.RpnBendCents = std::min(value, 100);
        break;
    case 7:
        if (p.Volume != value) {
            p.Volume = value;
            update_gain(engine, part, controller);
        }
        break;
    case 10:
        if (p.Pan != value) {
            p.Pan = value;
            update_pan(engine, part);
        }
        break;
    case 11:
        if (p.Expression != value) {
            p.Expression = value;
            update_gain(engine, part, controller);
        }
        break;
    case 64:
        if (p.SustainPedal != value) {
            p.SustainPedal = value;
            // Runs on any change of value, so a move from 64 to 100 marks the part's voices as
            // pedal-held again.
            sustain_pedal(engine, part, value, delta);
        }
        break;
    case 69:
        p.Hold2 = value;
        break;
    case 71:
    case 72:
    case 73:
    case 74:
    case 75: {
        // Every change sets Changed, but only 71 and 74 update the filter.
        SoundControllerState& sc = p.SoundController[controller - kFirstSoundController];
        if (sc.Value != value) {
            sc.Value = value;
            sc.Changed = 1;
            if (controller == 71 || controller == 74) update_filter(engine, part);
        }
        break;
    }
    case 120:
    case 123:
        // CC120 and CC123 cut the part's voices at once and refresh the key display of every part.
        all_sound_off(engine, part, delta);
        engine.PartKeyHeld[part] = 0;
        for (int i = 0; i < kPartCount; ++i) engine.notify(kNotifyKeyDisplay, i);
        break;
    case 121:
        // After the reset, each value derived from the controllers is applied again.
        reset_part_controllers(p);
        update_pan(engine, part);
        update_gain(engine, part, 121);
        update_mod_depth(engine, part);
        update_filter(engine, part);
        update_bend(engine, part);
        break;
    default:
        break;
    }
    const Preset* preset = current_preset(engine, part);
    // This runs after the switch, so Volume or Expression can update the gain twice.
    if (preset && preset->CrossfadeControllers[controller]) update_gain(engine, part, controller);
}

void program_change(EngineState& engine, int part, int program)
{
    if (!valid_part(part) || !engine.ReceiveProgramChanges) return;
    // Clamped to 0..127. A redraw is sent even when the preset stays the same.
    slot(engine, part).Program = std::clamp(program, 0, 127);
    select_preset_by_program(engine, part);
    engine.notify(kNotifyRedraw, part);
}

void pitch_bend(EngineState& engine, int part, int low, int high)
{
    if (!valid_part(part)) return;
    // Centres the 14-bit bend on zero: high 64 with low 0 gives 0, and high 0 with low 0 gives
    // -8192. The top value, 63 * 128 + 127 = 8191, is raised to 8192 so the range is symmetric.
    int v = ((high & 127) - 64) * 128 + (low & 127);
    if (v <= -8192) v = -8192;
    if (v >= 8191) v = 8192;
    PartSlot& p = slot(engine, part);
    // An unchanged value skips update_bend.
    if (v == p.PitchBendValue) return;
    p.PitchBendValue = v;
    update_bend(engine, part);
}

namespace {

// Picks the bank-128 preset with the highest program not above prog, keeping the first one on
// ties. With prog 40 and drum programs 0, 32 and 48, it picks 32. Returns -1 when none qualifies.
int find_drum_preset(const std::vector<Preset>& presets, int prog)
{
    int best = -1, bestDistance = INT_MAX;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        const Preset& pr = presets[i];
        if (pr.MidiBank != 128 || pr.MidiProgram > prog) continue;
        if (prog - pr.MidiProgram < bestDistance) {
            bestDistance = prog - pr.MidiProgram;
            best = static_cast<int>(i);
        }
    }
    return best;
}

template <class Match>
int find_first(const std::vector<Preset>& presets, Match match)
{
    auto it = std::find_if(presets.begin(), presets.end(), match);
    return it == presets.end() ? -1 : static_cast<int>(it - presets.begin());
}

int find_lowest_bank_program(const std::vector<Preset>& presets)
{
    int best = 0;
    long long bestKey = LLONG_MAX;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // Scaling the bank by 65536 makes the bank count first and the program second.
        long long key = static_cast<long long>(presets[i].MidiBank) * 65536 + presets[i].MidiProgram;
        if (key < bestKey) {
            bestKey = key;
            best = static_cast<int>(i);
        }
    }
    return best;
}

}  // namespace

void select_preset_by_program(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    PartSlot& p = slot(engine, part);
    // With fewer than two presets the selection is left alone.
    if (!p.Instrument || p.Instrument->Presets.size() < 2) return;
    const std::vector<Preset>& presets = p.Instrument->Presets;
    int prog = p.Program, bank = p.BankSelect;
    // The drum rule applies to part 9 when ReceiveProgramChanges is exactly 1, and to bank 128 on
    // any part.
    bool drumRule = (engine.ReceiveProgramChanges == 1 && part == 9) || bank == 128;
    int chosen =
        drumRule ? find_drum_preset(presets, prog)
                 : find_first(presets, [&](const Preset& pr) { return pr.MidiProgram == prog && pr.MidiBank == bank; });
    // The fallbacks run in order: exact bank, then bank 0, then the same program in any bank, then
    // the lowest bank and program.
    if (chosen < 0)
        chosen = find_first(presets, [&](const Preset& pr) { return pr.MidiProgram == prog && pr.MidiBank == 0; });
    if (chosen < 0) chosen = find_first(presets, [&](const Preset& pr) { return pr.MidiProgram == prog; });
    if (chosen < 0) chosen = find_lowest_bank_program(presets);
    // Keeping the same preset leaves the part's overrides in place.
    if (chosen == p.PresetNr) return;
    p.PresetNr = chosen;
    clear_part_overrides(engine, part);
    show_zone_values_on_part(engine, part);
}

void clear_part_overrides(EngineState& engine, int part)
{
    if (!valid_part(part)) return;
    PartSlot& p = slot(engine, part);
    // Defaults come from a default-constructed PartSlot. The Velocity flag survives the reset;
    // controllers, program and bank are left untouched.
    const PartSlot defaults;
    int velocityFlag = p.Flags.Velocity;
    p.Flags = PartOverrideFlags{};
    p.Flags.Velocity = velocityFlag;
    p.XFade = 0;
    p.Attack = defaults.Attack;
    p.Hold = defaults.Hold;
    p.Decay = defaults.Decay;
    p.Release = defaults.Release;
    p.Sustain = defaults.Sustain;
    p.Cutoff = defaults.Cutoff;
    p.Resonance = defaults.Resonance;
    p.FilterAttack = defaults.FilterAttack;
    p.FilterHold = defaults.FilterHold;
    p.FilterDecay = defaults.FilterDecay;
    p.FilterRelease = defaults.FilterRelease;
    p.FilterSustain = defaults.FilterSustain;
    p.FilterDepth = defaults.FilterDepth;
    p.FilterVel = defaults.FilterVel;
    p.FilterVelStart = defaults.FilterVelStart;
    p.ModFreq = defaults.ModFreq;
    p.ModDelay = defaults.ModDelay;
    p.ModPitch = defaults.ModPitch;
    p.ModAttack = defaults.ModAttack;
    p.ModVol = defaults.ModVol;
    p.ModOff = defaults.ModOff;
    p.NoFilter = defaults.NoFilter;
}

}  // namespace tk
