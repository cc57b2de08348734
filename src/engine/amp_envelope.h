#pragma once

namespace tk {

struct EngineState;
struct PartSlot;
struct RenderScratch;
struct Voice;
struct Zone;

// [audio thread] Start values of the amplitude envelope at voice start.
void setup_amp_envelope(const EngineState& engine, const PartSlot& part, const Zone& zone, Voice& voice);

// Starts (or schedules) the amplitude release at frame s = Time + delta.
void start_amp_release(const EngineState& engine, Voice& voice, int delta);

// [render worker] The stages multiply SignalLeft (and SignalRight of a stereo
// voice) in place.
void render_attack(Voice& voice, RenderScratch& scratch, int n);
void render_decay(Voice& voice, RenderScratch& scratch, int n);
void render_release(Voice& voice, RenderScratch& scratch, int n);

// Controllers 72, 73 and 75 stretch or shrink a time.
float shape_time_by_controller(const PartSlot& part, int soundController, float seconds);

}  // namespace tk
