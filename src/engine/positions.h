#pragma once

namespace tk {

struct Voice;

// [render worker] Splits the running source position into integer offsets
// (from the voice's SourcePosition) and fractions for n + 4 frames. The
// increments in `incrementsThenFractions` are overwritten by the fractions.
void make_positions(float startFraction, float* incrementsThenFractions, int* positions, int n);
// The same for one increment on every frame; `fractions` receives the fractions.
void make_positions(float startFraction, float increment, float* fractions, int* positions, int n);

// [render worker] Turns the offsets into absolute frames with the loop wrap
// of a resident voice, advances SourcePosition/SourceFraction and ends the
// voice once it has run past its data.
void wrap_resident_positions(Voice& voice, int* positions, const float* fractions, int n);

}  // namespace tk
