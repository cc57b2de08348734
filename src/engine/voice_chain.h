#pragma once

namespace tk {

struct EngineState;
struct RenderScratch;
struct Voice;

// [render worker or audio thread] The chain of one voice for n frames,
// mixed into `left` and `right`.
void render_voice(const EngineState& engine, Voice& voice, RenderScratch& scratch, int n, float* left, float* right);

}  // namespace tk
