/*
 * Per-block increment, gain and pan buffer fillers that a render worker runs for each voice.
 */
#pragma once

namespace tk {

struct RenderScratch;
struct Voice;

// [render worker]
void render_increments(Voice& voice, RenderScratch& scratch, int n);
void render_gain(Voice& voice, RenderScratch& scratch, int n);
void render_pan(Voice& voice, RenderScratch& scratch, int n);

}  // namespace tk
