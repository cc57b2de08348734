#pragma once

// The voice filter: a resonant two-pole low-pass whose coefficients come from
// the engine's filter table, indexed by a cutoff index (proportional to the
// square root of the cutoff) and a resonance index, with a filter envelope
// that scales the cutoff index.
namespace tk {

struct EngineState;
struct PartSlot;
struct RenderScratch;
struct Voice;
struct Zone;

// 5000 x sqrt(2 hz / SampleRate); above about 40 kHz sample rate 20 kHz
// stays inside the table, below it the row is clamped when used.
float cutoff_index(const EngineState& engine, float hz);
// 5 x dB, clamped to 0..100.
float resonance_index(float db);

// [audio thread] At voice start, after the amplitude envelope; reads
// voice.Velocity.
void setup_filter(const EngineState& engine, const PartSlot& part, const Zone& zone, Voice& voice);

// [audio thread: MIDI / editor thread: knobs] Controllers 71 and 74 and the
// filter knobs: moves each sounding voice of the part toward its new cutoff
// and resonance with a short ramp. Can switch a voice's filter on, never off.
void update_filter(EngineState& engine, int part);

// [audio thread] At note-off, whatever the pedal; voice.Time is the frame at
// which the release begins.
void release_filter_envelope(Voice& voice);

// [render worker] Right after the sample read, before the amplitude stages:
// filters SignalLeft (and SignalRight of a stereo voice) frames [0, n) and
// advances the ramps and the envelope by n frames.
void render_filter(Voice& voice, RenderScratch& scratch, int n);

}  // namespace tk
