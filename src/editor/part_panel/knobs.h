#pragma once

#include <span>
#include <string>

namespace tk {
struct EngineState;
struct PartSlot;
}  // namespace tk

// The knobs of the three parameter pages: where each sits, and one row a knob of data
// (the part field it edits, how a drag moves it, what Ctrl-click does, its text and
// unit, and which engine update makes sounding voices follow) read by the functions
// below.
namespace tk::editor {

enum class Knob {
    MidiTranspose,  // "Transp": shifts incoming notes, so the keys other zones play
    Transpose,      // "Coarse": the part's pitch in semitones
    Tune,
    Attack,
    Hold,
    Release,
    Decay,
    Sustain,
    VelocityCurve,
    LoopCrossfade,
    PitchBendRange,
    ModFreq,
    ModDelay,
    ModAttack,
    ModVolume,
    ModPitch,
    Cutoff,
    Resonance,
    FilterAttack,
    FilterHold,
    FilterRelease,
    FilterDecay,
    FilterSustain,
    FilterDepth,
    FilterVelocity,
    FilterVelStart,
    None
};

enum class KnobStyle { Unipolar, Bipolar, Small };

constexpr int kKnobSize = 38;  // every knob's square, in pixels

struct KnobPlace {
    Knob Id;
    const char* Label;
    int Page;
    int X;  // the knob's top-left corner in the editor
    int Y;
    KnobStyle Style;
};

std::span<const KnobPlace> knob_places();
const KnobPlace& knob_place(Knob knob);
// The knob of `page` under (x, y), or Knob::None.
Knob knob_at(int page, int x, int y);

// The value a knob shows: the part's field, as a number.
double knob_value(Knob knob, const PartSlot& part);
// True when the value is the instrument's own (no override, or the default of a knob
// without an override flag): the transparent strip shows it when the option is on.
bool knob_from_instrument(Knob knob, const PartSlot& part);

// A frame of a strip: unipolar frames 0..48; bipolar and small knobs -24..24.
struct KnobFrame {
    int Frame = 0;
    bool Transparent = false;
};
KnobFrame knob_frame(Knob knob, double value, bool fromInstrument, bool transparentOption);
std::string knob_text(Knob knob, double value);

// One knob drag, from the press to the release.
struct KnobDrag {
    Knob Id = Knob::None;
    double Position = 0;  // curve knobs' position; the start or pending value of the others
    int StartX = 0;
    int StartY = 0;
    int LastY = 0;
    bool Moved = false;  // a knob with a dead zone: the mouse has left it
};

KnobDrag begin_knob_drag(Knob knob, const PartSlot& part, int x, int y);
// What a mouse move did: nothing, a new value shown (the loop crossfade keeps it in the
// drag until the release), or a new value stored in the part (its engine update is due).
enum class KnobChange { None, Shown, Stored };
// Applies a mouse position (`fine` with Shift).
KnobChange drag_knob(KnobDrag& drag, PartSlot& part, int x, int y, bool fine);
// The value shown while dragging (the crossfade's pending value, else the field's).
double dragged_value(const KnobDrag& drag, const PartSlot& part);

// [user-interface thread] The engine calls that make sounding voices follow a changed
// knob; the caller holds the engine.
void apply_knob(EngineState& engine, int part, Knob knob);
// The release: the loop crossfade stores its value and prepares its loops.
void finish_knob_drag(EngineState& engine, int part, const KnobDrag& drag);
// Ctrl-click: back to the default, or the override switched on or off.
void reset_knob(EngineState& engine, int part, Knob knob);

// "Transp" clicks: +1 with the left button, -1 with the right, limited to -60..60.
void step_midi_transpose(PartSlot& part, int step);

}  // namespace tk::editor
