#pragma once

// The modulation oscillator of a voice: a triangle that drives the vibrato
// (pitch) and, shaped into a sine, the tremolo (level). Every render stage
// works on scratch frames [0, n), which are the voice's frames Time .. Time + n - 1.
namespace tk {

struct EngineState;
struct PartSlot;
struct RenderScratch;
struct Voice;

// [audio thread] At voice start, after the pitch is known.
void setup_mod_oscillator(const EngineState& engine, const PartSlot& part, Voice& voice);

// [render worker] First stage of the chain: writes the block's triangle into
// ModulationWork (only while the oscillator runs within the block); the
// vibrato and tremolo read it there.
void render_modulation(Voice& voice, RenderScratch& scratch, int n);

// [render worker] After render_increments, before positions are made:
// multiplies IncrementBuffer.
void render_vibrato(Voice& voice, RenderScratch& scratch, int n);
// Whether render_vibrato changes anything in a block of n frames.
bool vibrato_in_block(const Voice& voice, int n);

// [render worker] After the amplitude, gain and pan stages: multiplies
// SignalLeft and, for a stereo voice, SignalRight.
void render_tremolo(Voice& voice, RenderScratch& scratch, int n);

// [render worker] Last stage, once per block for every voice: advances the
// mod-wheel depth ramp and the fade-in, and stops the oscillator once its
// depth has ramped to 0.
void finish_modulation(Voice& voice, int n);

// [audio thread: MIDI / editor thread: knobs] Per part, on its sounding
// voices. Controller 1 and the editor's wheel:
void update_mod_depth(EngineState& engine, int part);
// When ModFreq changes; the new rate takes over at the next reversal.
void update_mod_rate(EngineState& engine, int part);
// When ModVol changes.
void update_mod_volume(EngineState& engine, int part);

// Frames per quarter period for a rate in Hz (5 Hz when rate <= 0): a
// multiple of 4, at least 4.
int lfo_quarter_frames(float sampleRate, float hz);

}  // namespace tk
