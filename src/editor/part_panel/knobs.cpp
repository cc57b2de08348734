/*
 * Describes every part-panel knob in two tables indexed by Knob and runs the knobs from them.
 * kPlaces gives each knob's page, position and style. kKnobs gives the part field and override
 * flag it edits, how a drag moves it, what Ctrl-click does, how its text reads and which update
 * makes sounding voices follow. A drag runs begin_knob_drag, then drag_knob for each move, then
 * finish_knob_drag. Knobs stored at release keep the dragged value in KnobDrag::Position until
 * that last call writes it to the part.
 */
#include "editor/part_panel/knobs.h"

#include <algorithm>
#include <cmath>

#include "editor/part_panel/knob_curves.h"
#include "engine/engine_state.h"
#include "engine/modulation.h"
#include "engine/streaming/loop_crossfade.h"
#include "engine/voice_filter.h"
#include "platform/text/text.h"

namespace tk::editor {

namespace {

using enum Knob;
using S = KnobStyle;

// Page is what knob_at matches, 0 to 2. Rows must stay in Knob order, as checked below.
constexpr KnobPlace kPlaces[] = {
    {MidiTranspose, "Transp", 0, 395, 113, S::Small},
    {Transpose, "Coarse", 0, 443, 113, S::Small},
    {Tune, "Tune", 0, 491, 113, S::Small},
    {Attack, "Attack", 0, 395, 215, S::Unipolar},
    {Hold, "Hold", 0, 443, 215, S::Unipolar},
    {Release, "Release", 0, 491, 215, S::Unipolar},
    {Decay, "Decay", 0, 395, 275, S::Unipolar},
    {Sustain, "Sustain", 0, 443, 275, S::Unipolar},
    {VelocityCurve, "Vel.Curve", 0, 491, 275, S::Bipolar},
    {LoopCrossfade, "Loop X-Fade", 1, 395, 113, S::Unipolar},
    {PitchBendRange, "Pitch Bend", 1, 491, 113, S::Unipolar},
    {ModFreq, "Freq.", 1, 395, 197, S::Unipolar},
    {ModDelay, "Delay", 1, 443, 197, S::Unipolar},
    {ModAttack, "Attack", 1, 491, 197, S::Unipolar},
    {ModVolume, "Volume", 1, 395, 263, S::Unipolar},
    {ModPitch, "Pitch", 1, 443, 263, S::Unipolar},
    {Cutoff, "Cutoff", 2, 395, 113, S::Unipolar},
    {Resonance, "Q", 2, 443, 113, S::Unipolar},
    {FilterAttack, "Attack", 2, 395, 185, S::Unipolar},
    {FilterHold, "Hold", 2, 443, 185, S::Unipolar},
    {FilterRelease, "Release", 2, 491, 185, S::Unipolar},
    {FilterDecay, "Decay", 2, 395, 245, S::Unipolar},
    {FilterSustain, "Sustain", 2, 443, 245, S::Unipolar},
    {FilterDepth, "Depth", 2, 491, 245, S::Bipolar},
    {FilterVelocity, "Velocity", 2, 395, 305, S::Unipolar},
    {FilterVelStart, "Vel.Start", 2, 443, 305, S::Unipolar},
};

// Each unit's value indexes kUnitSuffixes.
enum class KnobUnit { None, Seconds, Milliseconds, Decibels, Hertz, Cents, Percent };

// How a drag moves a knob.
enum class DragRule {
    Curve,      // a position 0..1 that the row's curve turns into the value
    FromPress,  // whole steps counted from where the button went down
    Stepped,    // whole steps added to the value at each move
};

// What Ctrl-click does.
enum class CtrlRule {
    Default,         // back to the row's default
    ClearOverride,   // the instrument's value again, and the default in the field
    ToggleOverride,  // the override switched on or off, the field kept
};

// Whole units a pixel moves, as a fraction.
struct StepRate {
    // Units per Pixels, by integer division: {1, 5} gives one step per 5 pixels, and {10, 1} gives
    // ten steps per pixel.
    int Units = 1;
    int Pixels = 1;
};

struct KnobRow {
    Knob Id;
    // The part field the knob edits, and its override flag when it has one.
    float PartSlot::*Real = nullptr;
    int PartSlot::*Whole = nullptr;
    int PartOverrideFlags::*Flag = nullptr;

    DragRule Drag = DragRule::Curve;
    double (*Position)(double value) = time_position;  // curve knobs
    double (*Value)(double position) = time_value;
    double Step = 0.005;  // position per pixel, and with Shift
    double FineStep = 0.0001;
    bool OpenAbove = false;  // the position may pass 1
    int Min = 0;             // whole-step knobs' range; it also scales their frames
    int Max = 0;
    StepRate Rate{1, 1};  // whole-step knobs, and with Shift
    StepRate FineRate{1, 1};
    // Tune's detent of 5 keeps the first 5 steps on either side of 0 at 0.
    int Detent = 0;    // steps around 0 that stay 0
    int DeadZone = 0;  // pixels the mouse moves before the drag starts
    // The dragged value lives in KnobDrag::Position and reaches the part only in finish_knob_drag.
    bool StoredAtRelease = false;

    CtrlRule Ctrl = CtrlRule::ToggleOverride;
    double Default = 0;       // also what counts as the instrument's value without a flag
    bool ZoneValues = true;   // a cleared override shows the zones' value
    bool ZeroClears = false;  // dragged to 0, the override goes

    double (*Shown)(double value) = nullptr;  // the number the text shows
    int Decimals = 3;
    bool Signed = false;
    KnobUnit Unit = KnobUnit::None;

    void (*Update)(EngineState& engine, int part) = nullptr;  // makes sounding voices follow
};

// 6 dB per doubling of the level. The floor keeps a level of 0 finite, about -99.7 dB, which
// sustain_position turns into position 0.
double sustain_db(double level) { return 6 * std::log2(std::max(level, 0.00001)); }
double sustain_position(double v)
{
    // Position is linear in dB, from -96 at 0 to 0 dB at 1. A level of 0.5, which is -6 dB, sits
    // at 0.9375.
    double db = sustain_db(v);
    return db < -96 ? 0 : db / 96 + 1;
}
double sustain_value(double p)
{
    // Position 0 gives -96 dB, a level of 2^-16, not 0; only positions below 0 give 0.
    double db = (p - 1) * 96;
    return db < -96 ? 0 : (db > 0 ? 1 : std::exp2(db / 6));
}
double identity(double v) { return v; }

using P = PartSlot;
using F = PartOverrideFlags;
using U = KnobUnit;
using D = DragRule;
using C = CtrlRule;

// The knob's changes that sounding voices follow at once; the others apply to new notes.
void loop_crossfade_update(EngineState& engine, int part)
{
    // Reads the crossfade already stored in the part, since it runs after the value is stored.
    set_loop_crossfade(engine, part, engine.Parts[static_cast<std::size_t>(part)].XFade);
}

// Time knobs keep the row defaults: curve drag on the time curve, steps of 0.005 and 0.0001,
// Ctrl-click toggling the override, and three decimals.
constexpr KnobRow time_knob(Knob id, float P::*field, int F::*flag)
{
    return {.Id = id, .Real = field, .Flag = flag, .Unit = U::Seconds};
}

// Designated initializers must follow KnobRow's member order. VelocityCurve spreads 0..2 over the
// first half of the travel and 2..10 over the second, so 4 sits at 0.75. ModFreq is clamped to
// 0.001..50 Hz, Cutoff reads 50 Hz below position 0.0125, and FilterDepth maps -1..1 onto 0..1.
constexpr KnobRow kKnobs[] = {
    {.Id = MidiTranspose, .Whole = &P::MidiTransp, .Drag = D::FromPress, .Min = -60, .Max = 60, .Rate = {1, 5},
     .DeadZone = 2, .Ctrl = C::Default, .Decimals = 0, .Signed = true},
    {.Id = Transpose, .Whole = &P::Transp, .Drag = D::FromPress, .Min = -12, .Max = 12, .Rate = {1, 10},
     .Ctrl = C::Default, .Decimals = 0, .Signed = true},
    {.Id = Tune, .Whole = &P::Tune, .Drag = D::FromPress, .Min = -50, .Max = 50, .Rate = {1, 2}, .Detent = 5,
     .Ctrl = C::Default, .Decimals = 0, .Signed = true, .Unit = U::Cents},
    time_knob(Attack, &P::Attack, &F::Attack),
    time_knob(Hold, &P::Hold, &F::Hold),
    time_knob(Release, &P::Release, &F::Release),
    time_knob(Decay, &P::Decay, &F::Decay),
    {.Id = Sustain, .Real = &P::Sustain, .Flag = &F::Sustain, .Position = sustain_position, .Value = sustain_value,
     .Step = 1.0 / 192, .FineStep = 1.0 / 960, .Shown = sustain_db, .Decimals = 1, .Unit = U::Decibels},
    {.Id = VelocityCurve, .Real = &P::Velocity, .Flag = &F::Velocity,
     .Position = [](double v) { return v <= 2 ? v / 4 : 0.5 + (v - 2) / 8; },
     .Value = [](double p) { return p <= 0.5 ? 4 * p : 2 + 8 * (p - 0.5); }, .Ctrl = C::ClearOverride, .Default = 2,
     .Decimals = 2},
    {.Id = LoopCrossfade, .Whole = &P::XFade, .Drag = D::Stepped, .Min = 0, .Max = 2000, .Rate = {10, 1},
     .FineRate = {1, 1}, .StoredAtRelease = true, .Ctrl = C::Default, .Decimals = 0, .Update = loop_crossfade_update},
    {.Id = PitchBendRange, .Whole = &P::PitchBend, .Drag = D::Stepped, .Min = 0, .Max = 24, .Rate = {1, 10},
     .FineRate = {1, 10}, .Ctrl = C::Default, .Default = 2, .Decimals = 0, .Signed = true},
    {.Id = ModFreq, .Real = &P::ModFreq, .Flag = &F::ModFreq,
     .Value = [](double p) { return std::clamp(time_value(p), 0.001, 50.0); }, .OpenAbove = true,
     .Ctrl = C::ClearOverride, .Default = 5, .ZoneValues = false, .Unit = U::Hertz, .Update = update_mod_rate},
    {.Id = ModDelay, .Real = &P::ModDelay, .Flag = &F::ModDelay, .OpenAbove = true, .Ctrl = C::ClearOverride,
     .ZoneValues = false, .ZeroClears = true, .Unit = U::Seconds},
    {.Id = ModAttack, .Real = &P::ModAttack, .Flag = &F::ModAttack, .OpenAbove = true, .Ctrl = C::ClearOverride,
     .ZoneValues = false, .ZeroClears = true, .Unit = U::Seconds},
    {.Id = ModVolume, .Whole = &P::ModVol, .Flag = &F::ModVol, .Drag = D::Stepped, .Min = 0, .Max = 120,
     .Ctrl = C::ClearOverride, .ZoneValues = false, .Shown = [](double v) { return v / 10; }, .Decimals = 1,
     .Signed = true, .Unit = U::Decibels, .Update = update_mod_volume},
    {.Id = ModPitch, .Real = &P::ModPitch, .Flag = &F::ModPitch, .Drag = D::Stepped, .Min = 0, .Max = 1200,
     .Rate = {10, 1}, .FineRate = {1, 2}, .Ctrl = C::ClearOverride, .Default = 100, .ZoneValues = false,
     .Decimals = 0, .Unit = U::Cents, .Update = update_mod_depth},
    {.Id = Cutoff, .Real = &P::Cutoff, .Flag = &F::Cutoff, .Position = cutoff_position,
     .Value = [](double p) { return p < 0.0125 ? 50 : cutoff_value(p); }, .Decimals = 0, .Unit = U::Hertz,
     .Update = update_filter},
    {.Id = Resonance, .Real = &P::Resonance, .Flag = &F::Resonance, .Position = [](double v) { return v * 0.05; },
     .Value = [](double p) { return 20 * p; }, .Decimals = 1, .Unit = U::Decibels, .Update = update_filter},
    time_knob(FilterAttack, &P::FilterAttack, &F::FilterAttack),
    time_knob(FilterHold, &P::FilterHold, &F::FilterHold),
    time_knob(FilterRelease, &P::FilterRelease, &F::FilterRelease),
    time_knob(FilterDecay, &P::FilterDecay, &F::FilterDecay),
    {.Id = FilterSustain, .Real = &P::FilterSustain, .Flag = &F::FilterSustain, .Position = identity,
     .Value = identity, .Step = 1.0 / 192, .FineStep = 1.0 / 960, .Decimals = 2},
    {.Id = FilterDepth, .Real = &P::FilterDepth, .Flag = &F::FilterDepth,
     .Position = [](double v) { return (v + 1) / 2; }, .Value = [](double p) { return 2 * (p - 0.5); },
     .Shown = [](double v) { return v * 100; }, .Decimals = 1, .Signed = true, .Unit = U::Percent},
    {.Id = FilterVelocity, .Real = &P::FilterVel, .Flag = &F::FilterVel, .Position = identity, .Value = identity,
     .Decimals = 2},
    {.Id = FilterVelStart, .Real = &P::FilterVelStart, .Flag = &F::FilterVelStart, .Position = identity,
     .Value = identity, .Shown = [](double v) { return v * 127; }, .Decimals = 0},
};

template <typename Row, std::size_t N>
constexpr bool in_knob_order(const Row (&rows)[N])
{
    // None must equal the number of knobs and each row's Id must equal its index, so row() and
    // knob_place() can index the tables directly.
    if (N != static_cast<std::size_t>(None)) return false;
    for (std::size_t i = 0; i < N; ++i)
        if (rows[i].Id != static_cast<Knob>(i)) return false;
    return true;
}
static_assert(in_knob_order(kPlaces), "one place a knob, in the order of Knob");
static_assert(in_knob_order(kKnobs), "one row a knob, in the order of Knob");

constexpr const char* kUnitSuffixes[] = {"", " s", " ms", " dB", " Hz", " cents", "%"};
static_assert(std::size(kUnitSuffixes) == static_cast<std::size_t>(KnobUnit::Percent) + 1);

const KnobRow& row(Knob knob) { return kKnobs[static_cast<int>(knob)]; }

void store(PartSlot& part, const KnobRow& k, double value)
{
    if (k.Real) part.*k.Real = static_cast<float>(value);
    // Whole fields take the value truncated toward zero.
    if (k.Whole) part.*k.Whole = static_cast<int>(value);
}

// Truncates toward zero: 12 pixels at {1, 5} give 2 steps, and -12 pixels give -2.
int steps(int pixels, StepRate rate) { return pixels * rate.Units / rate.Pixels; }

// Whole-step knobs: from the press, or added to the value at each move; d is the pixels
// moved up.
int whole_step_value(const KnobRow& k, double from, int d, bool fine)
{
    // Stepped knobs round the current value and add this move's steps, using FineRate when fine.
    if (k.Drag == DragRule::Stepped)
        return std::clamp(round_half_away(from) + steps(d, fine ? k.FineRate : k.Rate), k.Min, k.Max);
    // FromPress knobs count all pixels since the press at Rate alone, starting from the
    // detent-adjusted start. Steps inside the detent give 0, and the rest are pulled back by it.
    // Tune started at 0 and dragged up 14 pixels gives 7 steps, then 2.
    int t = static_cast<int>(from) + steps(d, k.Rate);
    t = t > k.Detent ? t - k.Detent : (t < -k.Detent ? t + k.Detent : 0);
    return std::clamp(t, k.Min, k.Max);
}

void mark_override(PartSlot& part, const KnobRow& k, double value)
{
    // Any stored value sets the flag, except 0 on ZeroClears rows, which clears it.
    if (k.Flag) part.Flags.*k.Flag = k.ZeroClears && value == 0 ? 0 : 1;
}

KnobChange drag_curve(KnobDrag& drag, PartSlot& part, int y, bool fine)
{
    const KnobRow& k = row(drag.Id);
    // Upward moves raise the position, counted from the last y that changed the value. LastY moves
    // only when the value does, so slow drags build up pixels instead of losing them.
    double p = drag.Position + (drag.LastY - y) * (fine ? k.FineStep : k.Step);
    p = k.OpenAbove ? std::max(p, 0.0) : std::clamp(p, 0.0, 1.0);
    double value = k.Value(p);
    // Compared at float precision, as the part stores values, so a move too small to change the
    // stored value changes nothing.
    if (static_cast<float>(value) == static_cast<float>(knob_value(drag.Id, part))) return KnobChange::None;
    drag.Position = p;
    drag.LastY = y;
    store(part, k, value);
    mark_override(part, k, value);
    return KnobChange::Stored;
}

}  // namespace

std::span<const KnobPlace> knob_places() { return kPlaces; }

const KnobPlace& knob_place(Knob knob) { return kPlaces[static_cast<int>(knob)]; }

Knob knob_at(int page, int x, int y)
{
    // Returns the first knob on the page whose square holds the point, or None.
    for (const KnobPlace& k : kPlaces)
        if (k.Page == page && x >= k.X && y >= k.Y && x < k.X + kKnobSize && y < k.Y + kKnobSize) return k.Id;
    return None;
}

double knob_value(Knob knob, const PartSlot& part)
{
    const KnobRow& k = row(knob);
    if (k.Real) return static_cast<double>(part.*k.Real);
    if (k.Whole) return part.*k.Whole;
    return 0;
}

bool knob_from_instrument(Knob knob, const PartSlot& part)
{
    const KnobRow& k = row(knob);
    // Rows without a flag count as the instrument's value when they equal their Default.
    if (k.Flag) return part.Flags.*k.Flag == 0;
    return knob_value(knob, part) == k.Default;
}

KnobFrame knob_frame(Knob knob, double v, bool fromInstrument, bool transparentOption)
{
    const KnobRow& k = row(knob);
    const KnobStyle style = knob_place(knob).Style;
    if (style == KnobStyle::Small) {
        // Small knobs scale |v|, capped at Max, to 0..24 frames with its sign: Tune at -25 of 50
        // gives -12. With transparentOption they go transparent only at 0.
        int m = std::min(static_cast<int>(std::abs(v)), k.Max) * 24 / k.Max;
        return {v < 0 ? -m : m, transparentOption && v == 0};
    }
    int m = 0;
    // Curve knobs map their position onto 48 frames, with bipolar ones centred on 0. Step knobs
    // scale the rounded value by Max, so ModVolume at 60 of 120 gives 24.
    if (k.Drag == DragRule::Curve)
        m = round_half_away(k.Position(v) * 48 - (style == KnobStyle::Bipolar ? 24 : 0));
    else
        m = round_half_away(std::min(round_half_away(v) / static_cast<double>(k.Max), 1.0) * 48);
    if (style == KnobStyle::Bipolar) return {std::clamp(m, -24, 24), transparentOption && fromInstrument};
    return {std::clamp(m, 0, 48), transparentOption && fromInstrument};
}

std::string knob_text(Knob knob, double v)
{
    const KnobRow& k = row(knob);
    double shown = k.Shown ? k.Shown(v) : v;
    KnobUnit unit = k.Unit;
    int decimals = k.Decimals;
    // The small knobs rest at a plain 0.
    if (knob_place(knob).Style == KnobStyle::Small && shown == 0) return "0";
    // Times under a second read better in milliseconds.
    if (unit == KnobUnit::Seconds && round_half_away(shown * 1000) < 1000) {
        shown *= 1000;
        unit = KnobUnit::Milliseconds;
        decimals = 0;
    }
    std::string text;
    if (decimals == 0)
        append_format(text, k.Signed ? "%+i" : "%i", round_half_away(shown));
    else
        append_format(text, k.Signed ? "%+.*f" : "%.*f", decimals, shown);
    // ModVolume at 60 is shown as 6.0 and reads "+6.0 dB".
    return text + kUnitSuffixes[static_cast<int>(unit)];
}

KnobDrag begin_knob_drag(Knob knob, const PartSlot& part, int x, int y)
{
    const KnobRow& k = row(knob);
    double v = knob_value(knob, part);
    KnobDrag drag{knob, v, x, y, y, false};
    if (k.Drag == DragRule::Curve) drag.Position = k.Position(v);
    // Detent knobs push the start out by the detent, so FromPress counting gives back the value.
    // Tune at 3 starts at 8, which an unmoved drag turns back into 3.
    if (k.Detent) drag.Position = v > 0 ? v + k.Detent : (v < 0 ? v - k.Detent : 0);
    return drag;
}

KnobChange drag_knob(KnobDrag& drag, PartSlot& part, int x, int y, bool fine)
{
    if (drag.Id == None) return KnobChange::None;
    const KnobRow& k = row(drag.Id);
    if (k.Drag == DragRule::Curve) return drag_curve(drag, part, y, fine);
    // Until the pointer moves more than DeadZone pixels on either axis from the press, moves
    // change nothing; after that, Moved stays set.
    if (k.DeadZone && !drag.Moved) {
        drag.Moved = std::abs(x - drag.StartX) > k.DeadZone || std::abs(y - drag.StartY) > k.DeadZone;
        if (!drag.Moved) return KnobChange::None;
    }
    // Knobs stored at release compare against the pending value in Position, not the part's.
    double current = k.StoredAtRelease ? drag.Position : knob_value(drag.Id, part);
    int value = k.Drag == DragRule::FromPress ? whole_step_value(k, drag.Position, drag.StartY - y, fine)
                                               : whole_step_value(k, current, drag.LastY - y, fine);
    if (value == current) return KnobChange::None;
    drag.LastY = y;
    if (k.StoredAtRelease) {
        drag.Position = value;
        // Shown tells the caller that only the text changed; the part stays untouched until
        // finish_knob_drag.
        return KnobChange::Shown;
    }
    store(part, k, value);
    mark_override(part, k, value);
    return KnobChange::Stored;
}

double dragged_value(const KnobDrag& drag, const PartSlot& part)
{
    // Reads the pending value while a stored-at-release knob is being dragged.
    if (drag.Id != None && row(drag.Id).StoredAtRelease) return drag.Position;
    return knob_value(drag.Id, part);
}

void apply_knob(EngineState& engine, int part, Knob knob)
{
    if (knob != None && row(knob).Update) row(knob).Update(engine, part);
}

void finish_knob_drag(EngineState& engine, int part, const KnobDrag& drag)
{
    if (drag.Id == None || !row(drag.Id).StoredAtRelease) return;
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    // Nothing is written or updated when the dragged value equals the stored one.
    if (static_cast<int>(knob_value(drag.Id, slot)) == static_cast<int>(drag.Position)) return;
    store(slot, row(drag.Id), drag.Position);
    apply_knob(engine, part, drag.Id);
}

void reset_knob(EngineState& engine, int part, Knob knob)
{
    const KnobRow& k = row(knob);
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    // Every ClearOverride and ToggleOverride row in kKnobs has a Flag, which these cases
    // dereference. ToggleOverride keeps the field's value.
    switch (k.Ctrl) {
    case CtrlRule::Default:
        store(slot, k, k.Default);
        break;
    case CtrlRule::ClearOverride:
        slot.Flags.*k.Flag = 0;
        store(slot, k, k.Default);
        break;
    case CtrlRule::ToggleOverride:
        slot.Flags.*k.Flag = slot.Flags.*k.Flag ? 0 : 1;
        break;
    }
    // Rows whose cleared override shows the zones' value refresh the part from its zones.
    if (k.Flag && k.ZoneValues) show_zone_values_on_part(engine, part);
    apply_knob(engine, part, knob);
}

void step_midi_transpose(PartSlot& part, int step)
{
    const KnobRow& k = row(MidiTranspose);
    // Uses the same -60..60 range as the MidiTranspose row.
    part.MidiTransp = std::clamp(part.MidiTransp + step, k.Min, k.Max);
}

}  // namespace tk::editor
