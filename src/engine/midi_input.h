#pragma once

namespace tk {

struct EngineState;
namespace vst {
struct VstEvents;
}

// [audio thread] Applies the host's event list to every part listening on
// each event's channel. Returns 1 as the host interface expects.
int process_events(EngineState& engine, const vst::VstEvents* events, bool renderersBlocked);

// [audio thread, user-interface thread for the editor keyboard]
void note_on(EngineState& engine, int part, int key, int velocity, int delta);
void note_off(EngineState& engine, int part, int key, int delta);
void control_change(EngineState& engine, int part, int controller, int value, int delta);
void program_change(EngineState& engine, int part, int program);
void pitch_bend(EngineState& engine, int part, int low, int high);
void all_sound_off(EngineState& engine, int part, int delta);

void select_preset_by_program(EngineState& engine, int part);
void clear_part_overrides(EngineState& engine, int part);

}  // namespace tk
