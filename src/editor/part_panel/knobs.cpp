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

constexpr KnobPlace kPlaces[] = {
    {Transp, "Transp", 0, 395, 113, S::Small},
    {Coarse, "Coarse", 0, 443, 113, S::Small},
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

constexpr int kKnobSize = 38;

// The part field a knob edits, and its override flag when it has one.
struct KnobField {
    float PartSlot::*Real = nullptr;
    int PartSlot::*Whole = nullptr;
    int PartOverrideFlags::*Flag = nullptr;
};

KnobField field_of(Knob knob)
{
    using P = PartSlot;
    using F = PartOverrideFlags;
    switch (knob) {
    case Transp:
        return {nullptr, &P::MidiTransp};
    case Coarse:
        return {nullptr, &P::Transp};
    case Tune:
        return {nullptr, &P::Tune};
    case Attack:
        return {&P::Attack, nullptr, &F::Attack};
    case Hold:
        return {&P::Hold, nullptr, &F::Hold};
    case Release:
        return {&P::Release, nullptr, &F::Release};
    case Decay:
        return {&P::Decay, nullptr, &F::Decay};
    case Sustain:
        return {&P::Sustain, nullptr, &F::Sustain};
    case VelocityCurve:
        return {&P::Velocity, nullptr, &F::Velocity};
    case LoopCrossfade:
        return {nullptr, &P::XFade};
    case PitchBendRange:
        return {nullptr, &P::PitchBend};
    case ModFreq:
        return {&P::ModFreq, nullptr, &F::ModFreq};
    case ModDelay:
        return {&P::ModDelay, nullptr, &F::ModDelay};
    case ModAttack:
        return {&P::ModAttack, nullptr, &F::ModAttack};
    case ModVolume:
        return {nullptr, &P::ModVol, &F::ModVol};
    case ModPitch:
        return {&P::ModPitch, nullptr, &F::ModPitch};
    case Cutoff:
        return {&P::Cutoff, nullptr, &F::Cutoff};
    case Resonance:
        return {&P::Resonance, nullptr, &F::Resonance};
    case FilterAttack:
        return {&P::FilterAttack, nullptr, &F::FilterAttack};
    case FilterHold:
        return {&P::FilterHold, nullptr, &F::FilterHold};
    case FilterRelease:
        return {&P::FilterRelease, nullptr, &F::FilterRelease};
    case FilterDecay:
        return {&P::FilterDecay, nullptr, &F::FilterDecay};
    case FilterSustain:
        return {&P::FilterSustain, nullptr, &F::FilterSustain};
    case FilterDepth:
        return {&P::FilterDepth, nullptr, &F::FilterDepth};
    case FilterVelocity:
        return {&P::FilterVel, nullptr, &F::FilterVel};
    case FilterVelStart:
        return {&P::FilterVelStart, nullptr, &F::FilterVelStart};
    case None:
        break;
    }
    return {};
}

void store(PartSlot& part, Knob knob, double value)
{
    KnobField f = field_of(knob);
    if (f.Real) part.*f.Real = static_cast<float>(value);
    if (f.Whole) part.*f.Whole = static_cast<int>(value);
}

double sustain_db(double level) { return 6 * std::log2(std::max(level, 0.00001)); }

bool open_above(Knob knob) { return knob == ModFreq || knob == ModDelay || knob == ModAttack; }

// Curve knobs move a position 0..1 and read their value from it.
bool is_curve_knob(Knob knob)
{
    switch (knob) {
    case Transp:
    case Coarse:
    case Tune:
    case LoopCrossfade:
    case PitchBendRange:
    case ModVolume:
    case ModPitch:
    case None:
        return false;
    default:
        return true;
    }
}

double curve_position(Knob knob, double v)
{
    switch (knob) {
    case Sustain: {
        double db = sustain_db(v);
        return db < -96 ? 0 : db / 96 + 1;
    }
    case VelocityCurve:
        return v <= 2 ? v / 4 : 0.5 + (v - 2) / 8;
    case Cutoff:
        return cutoff_position(v);
    case Resonance:
        return v * 0.05;
    case FilterDepth:
        return (v + 1) / 2;
    case FilterSustain:
    case FilterVelocity:
    case FilterVelStart:
        return v;
    default:
        return time_position(v);
    }
}

double curve_value(Knob knob, double p)
{
    switch (knob) {
    case Sustain: {
        double db = (p - 1) * 96;
        return db < -96 ? 0 : (db > 0 ? 1 : std::exp2(db / 6));
    }
    case VelocityCurve:
        return p <= 0.5 ? 4 * p : 2 + 8 * (p - 0.5);
    case Cutoff:
        return p < 0.0125 ? 50 : cutoff_value(p);
    case Resonance:
        return 20 * p;
    case FilterDepth:
        return 2 * (p - 0.5);
    case FilterSustain:
    case FilterVelocity:
    case FilterVelStart:
        return p;
    case ModFreq:
        return std::clamp(time_value(p), 0.001, 50.0);
    default:
        return time_value(p);
    }
}

double curve_step(Knob knob, bool fine)
{
    if (knob == Sustain || knob == FilterSustain) return fine ? 1.0 / 960 : 1.0 / 192;
    return fine ? 0.0001 : 0.005;
}

// The knobs whose rule adds to the current value; d is the pixels moved up.
int stepped_value(Knob knob, double v, int d, bool fine)
{
    int whole = static_cast<int>(v);
    switch (knob) {
    case LoopCrossfade:
        return std::clamp(whole + (fine ? d : d * 10), 0, 2000);
    case PitchBendRange:
        return std::clamp(whole + d / 10, 0, 24);
    case ModVolume:
        return std::clamp(whole + d, 0, 120);
    case ModPitch:
        return std::clamp(round_half_away(v) + (fine ? d / 2 : d * 10), 0, 1200);
    default:
        return whole;
    }
}

// The knobs whose rule measures from the press.
int value_from_start(Knob knob, double start, int up)
{
    int s = static_cast<int>(start);
    switch (knob) {
    case Transp:
        return std::clamp(s + up / 5, -60, 60);
    case Coarse:
        return std::clamp(s + up / 10, -12, 12);
    case Tune: {
        // A detent of about 22 pixels keeps the tuning at 0.
        int t = s + up / 2;
        t = t > 5 ? t - 5 : (t < -5 ? t + 5 : 0);
        return std::clamp(t, -50, 50);
    }
    default:
        return s;
    }
}

void mark_override(PartSlot& part, Knob knob, double value)
{
    KnobField f = field_of(knob);
    if (!f.Flag) return;
    bool cleared = (knob == ModDelay || knob == ModAttack) && value == 0;
    part.Flags.*f.Flag = cleared ? 0 : 1;
}

KnobChange drag_curve(KnobDrag& drag, PartSlot& part, int y, bool fine)
{
    double p = drag.Position + (drag.LastY - y) * curve_step(drag.Id, fine);
    p = open_above(drag.Id) ? std::max(p, 0.0) : std::clamp(p, 0.0, 1.0);
    double value = curve_value(drag.Id, p);
    if (static_cast<float>(value) == static_cast<float>(knob_value(drag.Id, part))) return KnobChange::None;
    drag.Position = p;
    drag.LastY = y;
    store(part, drag.Id, value);
    mark_override(part, drag.Id, value);
    return KnobChange::Stored;
}

}  // namespace

std::span<const KnobPlace> knob_places() { return kPlaces; }

const KnobPlace& knob_place(Knob knob) { return kPlaces[static_cast<int>(knob)]; }

Knob knob_at(int page, int x, int y)
{
    for (const KnobPlace& k : kPlaces)
        if (k.Page == page && x >= k.X && y >= k.Y && x < k.X + kKnobSize && y < k.Y + kKnobSize) return k.Id;
    return None;
}

double knob_value(Knob knob, const PartSlot& part)
{
    KnobField f = field_of(knob);
    if (f.Real) return static_cast<double>(part.*f.Real);
    if (f.Whole) return part.*f.Whole;
    return 0;
}

bool knob_from_instrument(Knob knob, const PartSlot& part)
{
    KnobField f = field_of(knob);
    if (f.Flag) return part.Flags.*f.Flag == 0;
    if (knob == LoopCrossfade) return part.XFade == 0;
    if (knob == PitchBendRange) return part.PitchBend == 2;
    return knob_value(knob, part) == 0;
}

KnobFrame knob_frame(Knob knob, double v, bool fromInstrument, bool transparentOption)
{
    const KnobStyle style = knob_place(knob).Style;
    double a = std::abs(v);
    int m = 0;
    switch (knob) {
    case Transp:
        m = a > 60 ? 24 : static_cast<int>(a) * 24 / 60;
        break;
    case Coarse:
        m = std::min(2 * static_cast<int>(a), 24);
        break;
    case Tune:
        m = a > 50 ? 24 : static_cast<int>(a) * 24 / 50;
        break;
    case Sustain:
        m = round_half_away(sustain_db(v) / 2 + 48);
        break;
    case VelocityCurve:
        m = round_half_away(24 * (v < 2 ? (v - 2) / 2 : (v - 2) / 4));
        break;
    case LoopCrossfade:
        m = round_half_away(std::min(v * 0.0005, 1.0) * 48);
        break;
    case PitchBendRange:
        m = round_half_away(std::min(v / 24, 1.0) * 48);
        break;
    case ModPitch:
        m = round_half_away(round_half_away(v) * 0.04);
        break;
    case ModVolume:
        m = round_half_away(v * 0.4);
        break;
    case Cutoff:
        m = round_half_away(cutoff_position(v) * 48);
        break;
    case Resonance:
        m = round_half_away(v * 2.4);
        break;
    case FilterSustain:
    case FilterVelocity:
    case FilterVelStart:
        m = round_half_away(v * 48);
        break;
    case FilterDepth:
        m = round_half_away(24 * v);
        break;
    default:
        m = round_half_away(time_position(v) * 48);
        break;
    }
    if (style == KnobStyle::Small) {
        if (v < 0) m = -m;
        return {std::clamp(m, -24, 24), transparentOption && m == 0 && v == 0};
    }
    if (style == KnobStyle::Bipolar) return {std::clamp(m, -24, 24), transparentOption && fromInstrument};
    return {std::clamp(m, 0, 48), transparentOption && fromInstrument};
}

std::string knob_text(Knob knob, double v)
{
    std::string text;
    switch (knob) {
    case Transp:
    case Coarse:
    case Tune:
        if (v == 0) return "0";
        append_format(text, "%+i", static_cast<int>(v));
        break;
    case Sustain:
        append_format(text, "%.1f dB", sustain_db(v));
        break;
    case VelocityCurve:
    case FilterSustain:
    case FilterVelocity:
        append_format(text, "%.2f", v);
        break;
    case LoopCrossfade:
        append_format(text, "%i", static_cast<int>(v));
        break;
    case PitchBendRange:
        append_format(text, "%+i", static_cast<int>(v));
        break;
    case ModFreq:
        append_format(text, "%.3f Hz", v);
        break;
    case ModVolume:
        append_format(text, "%+.1f dB", v / 10);
        break;
    case ModPitch:
        append_format(text, "%i cents", round_half_away(v));
        break;
    case Cutoff:
        append_format(text, "%i Hz", round_half_away(v));
        break;
    case Resonance:
        append_format(text, "%.1f dB", v);
        break;
    case FilterDepth:
        append_format(text, "%+.1f%%", v * 100);
        break;
    case FilterVelStart:
        append_format(text, "%i", round_half_away(v * 127));
        break;
    default:
        append_format(text, "%.3f", v);
        break;
    }
    return text;
}

KnobDrag begin_knob_drag(Knob knob, const PartSlot& part, int x, int y)
{
    KnobDrag drag{knob, knob_value(knob, part), x, y, y, false};
    if (is_curve_knob(knob)) drag.Position = curve_position(knob, drag.Position);
    if (knob == Tune) drag.Position = part.Tune > 0 ? part.Tune + 5 : (part.Tune < 0 ? part.Tune - 5 : 0);
    return drag;
}

KnobChange drag_knob(KnobDrag& drag, PartSlot& part, int x, int y, bool fine)
{
    if (drag.Id == None) return KnobChange::None;
    if (is_curve_knob(drag.Id)) return drag_curve(drag, part, y, fine);
    if (drag.Id == Transp && !drag.Moved) {
        drag.Moved = std::abs(x - drag.StartX) > 2 || std::abs(y - drag.StartY) > 2;
        if (!drag.Moved) return KnobChange::None;
    }
    bool fromStart = drag.Id == Transp || drag.Id == Coarse || drag.Id == Tune;
    double current = drag.Id == LoopCrossfade ? drag.Position : knob_value(drag.Id, part);
    int value = fromStart ? value_from_start(drag.Id, drag.Position, drag.StartY - y)
                          : stepped_value(drag.Id, current, drag.LastY - y, fine);
    if (value == current) return KnobChange::None;
    drag.LastY = y;
    if (drag.Id == LoopCrossfade) {
        drag.Position = value;
        return KnobChange::Shown;
    }
    store(part, drag.Id, value);
    mark_override(part, drag.Id, value);
    return KnobChange::Stored;
}

double dragged_value(const KnobDrag& drag, const PartSlot& part)
{
    return drag.Id == LoopCrossfade ? drag.Position : knob_value(drag.Id, part);
}

void apply_knob(EngineState& engine, int part, Knob knob)
{
    switch (knob) {
    case ModFreq:
        update_mod_rate(engine, part);
        break;
    case ModPitch:
        update_mod_depth(engine, part);
        break;
    case ModVolume:
        update_mod_volume(engine, part);
        break;
    case Cutoff:
    case Resonance:
        update_filter(engine, part);
        break;
    case LoopCrossfade:
        set_loop_crossfade(engine, part, engine.Parts[static_cast<std::size_t>(part)].XFade);
        break;
    default:
        break;
    }
}

void finish_knob_drag(EngineState& engine, int part, const KnobDrag& drag)
{
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    if (drag.Id != LoopCrossfade || static_cast<int>(drag.Position) == slot.XFade) return;
    slot.XFade = static_cast<int>(drag.Position);
    apply_knob(engine, part, LoopCrossfade);
}

void reset_knob(EngineState& engine, int part, Knob knob)
{
    PartSlot& slot = engine.Parts[static_cast<std::size_t>(part)];
    KnobField f = field_of(knob);
    switch (knob) {
    case Transp:
    case Coarse:
    case Tune:
    case LoopCrossfade:
        store(slot, knob, 0);
        break;
    case PitchBendRange:
        store(slot, knob, 2);
        break;
    case VelocityCurve:
        slot.Flags.Velocity = 0;
        slot.Velocity = 2.0f;
        show_zone_values_on_part(engine, part);
        break;
    case ModFreq:
    case ModDelay:
    case ModAttack:
    case ModVolume:
    case ModPitch:
        slot.Flags.*f.Flag = 0;
        store(slot, knob, knob == ModFreq ? 5.0 : (knob == ModPitch ? 100.0 : 0.0));
        break;
    default:
        slot.Flags.*f.Flag = slot.Flags.*f.Flag ? 0 : 1;
        show_zone_values_on_part(engine, part);
        break;
    }
    apply_knob(engine, part, knob);
}

void step_midi_transpose(PartSlot& part, int step) { part.MidiTransp = std::clamp(part.MidiTransp + step, -60, 60); }

}  // namespace tk::editor
