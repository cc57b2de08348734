#pragma once

namespace tk {

struct EngineState;
struct PartSlot;
struct Preset;
struct SampleInfo;
struct Voice;
struct Zone;

// [audio thread] Takes the next voice of the ring, fading out the one the
// polyphony rule lets go, and returns it cleared.
Voice& allocate_voice(EngineState& engine);

void start_voice(EngineState& engine, int part, int key, int velocity, const Zone& zone, const SampleInfo& sample,
                 int delta, int triggerKind, float startLevel);

// Starts the release at Time + delta unless the pedal holds the voice.
void release_voice(EngineState& engine, Voice& voice, int delta);

// Cuts a voice with the short release used by stealing and silencing.
void cut_voice(EngineState& engine, Voice& voice, int delta);

bool zone_conditions_pass(const EngineState& engine, const Zone& zone, const PartSlot& part, int key,
                          const Preset& preset, int triggerKind);
float crossfade_factor(const struct ZoneCondition& condition, int value);
float bend_factor(const PartSlot& part);

void update_gain(EngineState& engine, int part, int controller);
void update_pan(EngineState& engine, int part);
void update_bend(EngineState& engine, int part);

// The amplitude level a release-triggered zone starts from.
float current_envelope_level(const Voice& voice);

}  // namespace tk
