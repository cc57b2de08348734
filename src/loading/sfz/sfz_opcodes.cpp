/*
 * Turns SFZ opcodes into fields of a Section and passes unset fields down from parent sections.
 * apply_opcode lowercases the name and finds it in kRows, or splits off a trailing number of one
 * to three digits and finds the rest in kSuffixedRows; value_fits then checks the value's shape
 * and apply writes the field, converting seconds, hertz, decibels and percent into generator
 * values. Numbers are read by local parsers that saturate instead of overflowing, and keys may be
 * note names read by key_number. inherit copies into a child every field, generator, condition end
 * and fade end it left unset.
 */
#include "loading/sfz/sfz_opcodes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/records.h"
#include "loading/building/staging.h"
#include "loading/sfz/sfz_importer.h"
#include "loading/sfz/sfz_text.h"
#include "platform/text/text.h"

namespace tk::sfz {

namespace {

// What apply does with an opcode; value_fits uses the same kind to pick the value shape it
// accepts.
enum class Op : std::uint8_t {
    Generator,
    Sample,
    LowKey,
    HighKey,
    Key,
    LowVelocity,
    HighVelocity,
    RootKey,
    ExclusiveGroup,
    Offset,
    End,
    LoopStart,
    LoopEnd,
    LoopMode,
    Effect,
    LowController,
    HighController,
    LowChannelPressure,
    HighChannelPressure,
    LowPolyPressure,
    HighPolyPressure,
    Trigger,
    LowRandom,
    HighRandom,
    KeyswitchLast,
    SequencePosition,
    Robin,
    SequenceLength,
    KeyFade,
    VelocityFade,
    ControllerFade,
};

// How a value in seconds, hertz, decibels or percent becomes a generator value.
enum class Unit : std::uint8_t { Plain, Scaled, Cutoff, Seconds, LfoHertz, Percent, AmpSustain };

// One opcode spelling. Several spellings may share a generator, such as the pitcheg and fileg
// envelope times; the one written later in a section overwrites the earlier.
struct Row {
    std::string_view Name;
    Op Kind;
    int Slot = 0;  // the generator, or the crossfade end
    Unit Convert = Unit::Plain;
    double Factor = 1;
};

// Searched linearly by exact lowercase name, and the first matching row is the one used; the
// underscore and no-underscore loop spellings are separate rows.
constexpr Row kRows[] = {
    {"sample", Op::Sample},
    {"lokey", Op::LowKey},
    {"hikey", Op::HighKey},
    {"key", Op::Key},
    {"lovel", Op::LowVelocity},
    {"hivel", Op::HighVelocity},
    {"pitch_keycenter", Op::RootKey},
    {"group", Op::ExclusiveGroup},
    {"offset", Op::Offset},
    {"end", Op::End},
    {"loopstart", Op::LoopStart},
    {"loop_start", Op::LoopStart},
    {"loopend", Op::LoopEnd},
    {"loop_end", Op::LoopEnd},
    {"loopmode", Op::LoopMode},
    {"loop_mode", Op::LoopMode},
    {"transpose", Op::Generator, kGenCoarseTune},
    {"tune", Op::Generator, kGenFineTune},
    {"pitch_keytrack", Op::Generator, kGenScaleTuning},
    {"volume", Op::Generator, kGenInitialAttenuation, Unit::Scaled, -25.974025974025974},
    {"pan", Op::Generator, kGenPan, Unit::Scaled, 5},
    {"cutoff", Op::Generator, kGenInitialFilterFc, Unit::Cutoff},
    {"resonance", Op::Generator, kGenInitialFilterQ, Unit::Scaled, 10},
    {"pitcheg_delay", Op::Generator, kGenDelayModEnv, Unit::Seconds},
    {"fileg_delay", Op::Generator, kGenDelayModEnv, Unit::Seconds},
    {"pitcheg_attack", Op::Generator, kGenAttackModEnv, Unit::Seconds},
    {"fileg_attack", Op::Generator, kGenAttackModEnv, Unit::Seconds},
    {"pitcheg_hold", Op::Generator, kGenHoldModEnv, Unit::Seconds},
    {"fileg_hold", Op::Generator, kGenHoldModEnv, Unit::Seconds},
    {"pitcheg_decay", Op::Generator, kGenDecayModEnv, Unit::Seconds},
    {"fileg_decay", Op::Generator, kGenDecayModEnv, Unit::Seconds},
    {"pitcheg_sustain", Op::Generator, kGenSustainModEnv, Unit::Percent},
    {"fileg_sustain", Op::Generator, kGenSustainModEnv, Unit::Percent},
    {"pitcheg_release", Op::Generator, kGenReleaseModEnv, Unit::Seconds},
    {"fileg_release", Op::Generator, kGenReleaseModEnv, Unit::Seconds},
    {"pitcheg_depth", Op::Generator, kGenModEnvToPitch},
    {"fileg_depth", Op::Generator, kGenModEnvToFilterFc},
    {"pitchlfo_delay", Op::Generator, kGenDelayVibLfo, Unit::Seconds},
    {"pitchlfo_freq", Op::Generator, kGenFreqVibLfo, Unit::LfoHertz},
    {"pitchlfo_depth", Op::Generator, kGenVibLfoToPitch},
    {"fillfo_delay", Op::Generator, kGenDelayModLfo, Unit::Seconds},
    {"amplfo_delay", Op::Generator, kGenDelayModLfo, Unit::Seconds},
    {"fillfo_freq", Op::Generator, kGenFreqModLfo, Unit::LfoHertz},
    {"amplfo_freq", Op::Generator, kGenFreqModLfo, Unit::LfoHertz},
    {"fillfo_depth", Op::Generator, kGenModLfoToFilterFc},
    {"amplfo_depth", Op::Generator, kGenModLfoToVolume, Unit::Scaled, 10},
    {"ampeg_delay", Op::Generator, kGenDelayVolEnv, Unit::Seconds},
    {"amp_delay", Op::Generator, kGenDelayVolEnv, Unit::Seconds},
    {"ampeg_attack", Op::Generator, kGenAttackVolEnv, Unit::Seconds},
    {"amp_attack", Op::Generator, kGenAttackVolEnv, Unit::Seconds},
    {"ampeg_hold", Op::Generator, kGenHoldVolEnv, Unit::Seconds},
    {"amp_hold", Op::Generator, kGenHoldVolEnv, Unit::Seconds},
    {"ampeg_decay", Op::Generator, kGenDecayVolEnv, Unit::Seconds},
    {"amp_decay", Op::Generator, kGenDecayVolEnv, Unit::Seconds},
    {"ampeg_sustain", Op::Generator, kGenSustainVolEnv, Unit::AmpSustain},
    {"amp_sustain", Op::Generator, kGenSustainVolEnv, Unit::AmpSustain},
    {"ampeg_release", Op::Generator, kGenReleaseVolEnv, Unit::Seconds},
    {"amp_release", Op::Generator, kGenReleaseVolEnv, Unit::Seconds},
    {"lochanaft", Op::LowChannelPressure},
    {"hichanaft", Op::HighChannelPressure},
    {"lopolyaft", Op::LowPolyPressure},
    {"hipolyaft", Op::HighPolyPressure},
    {"trigger", Op::Trigger},
    {"lorand", Op::LowRandom},
    {"hirand", Op::HighRandom},
    {"sw_last", Op::KeyswitchLast},
    {"seq_position", Op::SequencePosition},
    {"robin", Op::Robin},
    {"seq_length", Op::SequenceLength},
    {"xfin_lokey", Op::KeyFade, kFadeInLow},
    {"xfin_hikey", Op::KeyFade, kFadeInHigh},
    {"xfout_lokey", Op::KeyFade, kFadeOutLow},
    {"xfout_hikey", Op::KeyFade, kFadeOutHigh},
    {"xfin_lovel", Op::VelocityFade, kFadeInLow},
    {"xfin_hivel", Op::VelocityFade, kFadeInHigh},
    {"xfout_lovel", Op::VelocityFade, kFadeOutLow},
    {"xfout_hivel", Op::VelocityFade, kFadeOutHigh},
};

// Opcodes named with a trailing number: the controller, or the effect bus.
constexpr Row kSuffixedRows[] = {
    {"locc", Op::LowController},
    {"hicc", Op::HighController},
    {"effect", Op::Effect},
    {"xfin_locc", Op::ControllerFade, kFadeInLow},
    {"xfin_hicc", Op::ControllerFade, kFadeInHigh},
    {"xfout_locc", Op::ControllerFade, kFadeOutLow},
    {"xfout_hicc", Op::ControllerFade, kFadeOutHigh},
};

// Integer parsing saturates here, so x * 10 + digit stays far below the long long limit: 2^40 * 10
// + 9 is under 2^44.
constexpr long long kIntegerLimit = 1LL << 40;
// Larger values mean nothing here; the bound keeps every conversion finite.
constexpr double kRealLimit = 1e12;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The leading integer, as atoi reads it; 0 when there is none.
long long integer(std::string_view v)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    long long x = 0;
    // Stops at the first non-digit: "-12abc" gives -12, "abc" and "-" give 0, and a run of fifty
    // nines gives 2^40.
    for (; i < v.size() && is_digit(v[i]); ++i) x = std::min(x * 10 + (v[i] - '0'), kIntegerLimit);
    return negative ? -x : x;
}

// The leading decimal number, as strtod reads it (without its locale), within
// +-kRealLimit; 0 when there is none.
double real(std::string_view v)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
    std::uint64_t digits = 0;  // the first 18 significant digits
    int kept = 0;
    long long scale = 0;  // the power of ten that `digits` is multiplied by
    bool point = false;
    for (; i < v.size(); ++i) {
        if (v[i] == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(v[i])) break;
        const int d = v[i] - '0';
        // Leading zeros use none of the 18 kept digits, but after the point each still lowers the
        // scale: "0.005" ends with digits 5 and scale -3. Eighteen digits always fit in 64 bits.
        if (kept < 18) {
            if (digits != 0 || d != 0) {
                digits = digits * 10 + static_cast<std::uint64_t>(d);
                ++kept;
            }
            if (point) --scale;
        } else if (!point) {
            ++scale;
        }
    }
    // A zero or digitless value returns before any exponent is read, so "0e5", "-0" and "e5" all
    // give 0.
    if (digits == 0) return 0;
    // The exponent is read only when something follows the 'e', so "1e" reads as 1; this test also
    // makes v[i + 1] exist.
    if (i + 1 < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        std::size_t j = i + 1;
        const bool down = v[j] == '-';
        if (v[j] == '+' || v[j] == '-') ++j;
        long long exponent = 0;
        // Exponent digits saturate at 10000 and the total scale is clamped to ±400, so pow gets a
        // bounded argument; 1e500 overflows to infinity and is then cut to kRealLimit, while
        // 1e-500 becomes 0.
        for (; j < v.size() && is_digit(v[j]); ++j) exponent = std::min(exponent * 10 + (v[j] - '0'), 10000LL);
        scale += down ? -exponent : exponent;
    }
    scale = std::clamp(scale, -400LL, 400LL);
    double x = static_cast<double>(digits);
    // Dividing by an exact power of ten rounds better than multiplying by an inexact one.
    x = scale >= 0 ? x * std::pow(10.0, static_cast<double>(scale)) : x / std::pow(10.0, static_cast<double>(-scale));
    x = std::min(x, kRealLimit);
    return negative ? -x : x;
}

// How much of `v` from `at` is digits.
std::size_t digits_from(std::string_view v, std::size_t at)
{
    std::size_t i = at;
    while (i < v.size() && is_digit(v[i])) ++i;
    return i - at;
}

std::size_t after_sign(std::string_view v, std::size_t at = 0)
{
    return at < v.size() && (v[at] == '+' || v[at] == '-') ? at + 1 : at;
}

bool whole_integer(std::string_view v)
{
    const std::size_t start = after_sign(v);
    // An optional sign and then only digits: "+12" passes, "12.0", "-" and "" do not.
    return digits_from(v, start) > 0 && start + digits_from(v, start) == v.size();
}

bool whole_real(std::string_view v)
{
    // Digits before and after the point count together, so "5." and ".5" pass while "." fails; an
    // 'e' needs at least one exponent digit, and nothing may follow the number.
    std::size_t i = after_sign(v);
    std::size_t count = digits_from(v, i);
    i += count;
    if (i < v.size() && v[i] == '.') {
        const std::size_t fraction = digits_from(v, i + 1);
        count += fraction;
        i += 1 + fraction;
    }
    if (count == 0) return false;
    if (i < v.size() && (v[i] == 'e' || v[i] == 'E')) {
        const std::size_t exponent = after_sign(v, i + 1);
        if (digits_from(v, exponent) == 0) return false;
        i = exponent + digits_from(v, exponent);
    }
    return i == v.size();
}

// A number, or a note name: a letter a..h, an optional '#' or 'b', an optional '-' and octave.
bool whole_key(std::string_view v)
{
    // Letters are folded to lower case, so only 'a'..'h' in either case start a note: "c#4",
    // "Bb-1" and a bare "h" pass, "c4x" does not.
    if (whole_integer(v)) return true;
    const char first = v.empty() ? '\0' : static_cast<char>(v[0] | 0x20);
    if (first < 'a' || first > 'h') return false;
    std::size_t i = 1;
    if (i < v.size() && (v[i] == '#' || v[i] == 'b')) ++i;
    if (i < v.size() && v[i] == '-') ++i;
    return i + digits_from(v, i) == v.size();
}

// Whether `value` is what the opcode of `kind` reads; words (modes, triggers, paths) are
// taken as they come.
bool value_fits(Op kind, std::string_view value)
{
    // Fails only on a malformed number or key; apply_opcode then returns false and the section is
    // left as it was.
    switch (kind) {
    case Op::Sample:
    case Op::LoopMode:
    case Op::Trigger:
        return true;
    case Op::RootKey:
        // pitch_keycenter also takes the word "sample" in any case.
        return lower_case(value) == "sample" || whole_key(value);
    case Op::LowKey:
    case Op::HighKey:
    case Op::Key:
    case Op::KeyswitchLast:
    case Op::KeyFade:
        return whole_key(value);
    case Op::Generator:
    case Op::Effect:
    case Op::LowRandom:
    case Op::HighRandom:
        return whole_real(value);
    default:
        return whole_integer(value);
    }
}

// Clamps in long long before narrowing, so no out-of-range value reaches the int cast; frames
// keeps sample positions within 0..INT32_MAX and midi_value within 0..127.
int clamped(long long v, int low, int high) { return static_cast<int>(std::clamp<long long>(v, low, high)); }
int frames(long long v) { return clamped(v, 0, std::numeric_limits<std::int32_t>::max()); }
int midi_value(std::string_view v) { return clamped(integer(v), 0, 127); }

double convert(const Row& row, double v)
{
    // Seconds floor at 0.00001 so zero or negative times stay finite: 1 s gives 0 and 0.5 s gives
    // -1200. Percent maps 100 to 0 and 0 to 1000. AmpSustain maps 100 to 0 and 10 to 200, and
    // values of 1e-8 or less to 1600. Cutoff is clamped to 10..100000 before the logarithm.
    switch (row.Convert) {
    case Unit::Plain:
        return v;
    case Unit::Scaled:
        return v * row.Factor;
    case Unit::Cutoff:
        return 1200.0 * std::log2(std::clamp(v, 10.0, 100000.0)) - 3638.0;
    case Unit::Seconds:
        return 1200.0 * std::log2(std::max(v, 0.00001));
    case Unit::LfoHertz:
        return 1200.0 * std::log2(std::max(v, 0.00001) * 0.1223091976516634);
    case Unit::Percent:
        return 1000.0 - 10.0 * v;
    case Unit::AmpSustain:
        return v > 1e-8 ? -200.0 * std::log10(v * 0.01) : 1600.0;
    }
    // Reached only for a Unit outside the listed enumerators.
    return v;
}

int loop_mode(std::string_view value)
{
    // Case-insensitive, with or without the underscore for the two looping words; 0 means an
    // unknown word, which apply ignores so that an earlier loop mode stays.
    const std::string word = lower_case(value);
    if (word == "no_loop") return 1;
    if (word == "one_shot") return kLoopOneShot;
    if (word == "loop_continuous" || word == "loopcontinuous") return kLoopContinuous;
    if (word == "loop_sustain" || word == "loopsustain") return kLoopUntilRelease;
    return 0;
}

// The condition of `kind`, made when the section has none yet; nullptr when
// all slots are taken.
Condition* condition(Section& s, int kind)
{
    // Finds by kind first, so repeated opcodes for one controller share one condition; past
    // kMaxZoneConditions a new kind is dropped. The pointer goes into s.Conditions and is only
    // good until the next push_back there.
    for (Condition& c : s.Conditions)
        if (c.Kind == kind) return &c;
    if (s.Conditions.size() >= static_cast<std::size_t>(kMaxZoneConditions)) return nullptr;
    s.Conditions.push_back({});
    s.Conditions.back().Kind = static_cast<std::uint8_t>(kind);
    return &s.Conditions.back();
}

void set_low(Section& s, int kind, int low)
{
    // Callers pass values already limited to 0..127, so the byte cast keeps them whole.
    if (Condition* c = condition(s, kind)) {
        c->Low = static_cast<std::uint8_t>(low);
        c->LowGiven = true;
    }
}

void set_high(Section& s, int kind, int high)
{
    if (Condition* c = condition(s, kind)) {
        c->High = static_cast<std::uint8_t>(high);
        c->HighGiven = true;
    }
}

void set_range(Section& s, int kind, int low, int high, int position = 0)
{
    // Replaces the whole condition, both ends marked given, with `position` stored alongside; a
    // trigger or keyswitch opcode overrides any earlier range of its kind.
    if (Condition* c = condition(s, kind)) {
        *c = {static_cast<std::uint8_t>(kind),
              static_cast<std::uint8_t>(low),
              static_cast<std::uint8_t>(high),
              static_cast<std::uint8_t>(position),
              true,
              true};
    }
}

void set_controller_fade(Section& s, int controller, int end, int value)
{
    // One entry per controller; each xfin or xfout opcode fills one of its ends, indexed by the
    // row's Slot.
    auto fade = std::find_if(s.ControllerFades.begin(), s.ControllerFades.end(),
                             [&](const ControllerFade& f) { return f.Controller == controller; });
    if (fade == s.ControllerFades.end()) {
        s.ControllerFades.push_back({static_cast<std::uint8_t>(controller), {}});
        fade = s.ControllerFades.end() - 1;
    }
    fade->Ends[static_cast<std::size_t>(end)] = value;
    // The fade needs the controller's condition to reach the zone.
    condition(s, controller);
}

void apply(Section& s, const Row& row, int suffix, std::string_view value, std::string_view samplePrefix)
{
    switch (row.Kind) {
    case Op::Generator:
        // The value is parsed as a real, converted, narrowed to float and marked given so that
        // inherit will not replace it.
        s.Generators[static_cast<std::size_t>(row.Slot)] = static_cast<float>(convert(row, real(value)));
        s.GeneratorGiven.set(static_cast<std::size_t>(row.Slot));
        break;
    case Op::Sample:
        // The section's sample prefix is joined first, then backslashes become slashes in both
        // parts.
        s.Sample = with_slashes(std::string(samplePrefix) + std::string(value));
        break;
    case Op::LowKey:
        s.LowKey = key_number(value);
        break;
    case Op::HighKey:
        s.HighKey = key_number(value);
        break;
    case Op::Key:
        // key sets the range to one note and makes it the root.
        s.LowKey = s.HighKey = s.RootKey = key_number(value);
        break;
    case Op::LowVelocity:
        s.LowVelocity = midi_value(value);
        break;
    case Op::HighVelocity:
        s.HighVelocity = midi_value(value);
        break;
    case Op::RootKey:
        s.RootKey = lower_case(value) == "sample" ? kRootFromSample : key_number(value);
        break;
    case Op::ExclusiveGroup:
        s.ExclusiveGroup = clamped(integer(value), -1000000, 1000000);
        break;
    case Op::Offset:
        s.Offset = frames(integer(value));
        break;
    // SFZ counts the last frame played; the engine the first one after it.
    case Op::End:
        // For example end=99 is stored as 100; a huge end saturates at INT32_MAX, and end=-1 gives
        // 0.
        s.End = frames(integer(value) + 1);
        break;
    case Op::LoopStart:
        s.LoopStart = frames(integer(value));
        break;
    case Op::LoopEnd:
        s.LoopEnd = frames(integer(value) + 1);
        break;
    case Op::LoopMode:
        if (int mode = loop_mode(value)) s.LoopMode = mode;
        break;
    case Op::Effect: {
        // Only effect1 and effect2 map to a send, at ten times the value, so effect1=50 gives 500;
        // other buses are ignored.
        const int generator = suffix == 1 ? kGenReverbEffectsSend : suffix == 2 ? kGenChorusEffectsSend : -1;
        if (generator < 0) break;
        s.Generators[static_cast<std::size_t>(generator)] = static_cast<float>(real(value) * 10.0);
        s.GeneratorGiven.set(static_cast<std::size_t>(generator));
        break;
    }
    case Op::LowController:
        // The suffix can reach 999; only 0..127 name a controller, and the number itself serves as
        // the condition kind.
        if (suffix < 128) set_low(s, suffix, midi_value(value));
        break;
    case Op::HighController:
        if (suffix < 128) set_high(s, suffix, midi_value(value));
        break;
    case Op::LowChannelPressure:
        set_low(s, kCondChannelPressure, midi_value(value));
        break;
    case Op::HighChannelPressure:
        set_high(s, kCondChannelPressure, midi_value(value));
        break;
    case Op::LowPolyPressure:
        set_low(s, kCondPolyPressure, midi_value(value));
        break;
    case Op::HighPolyPressure:
        set_high(s, kCondPolyPressure, midi_value(value));
        break;
    case Op::Trigger: {
        const std::string word = lower_case(value);
        // attack and release split the condition's range at 64 and give it positions 0 and 1; any
        // other word leaves the section unchanged.
        if (word == "attack") set_range(s, kCondReleaseTrigger, 0, 63, 0);
        if (word == "release") set_range(s, kCondReleaseTrigger, 64, 127, 1);
        break;
    }
    // Random values are 0..127: lorand=0.5 hirand=1 covers 64..127.
    case Op::LowRandom:
        set_low(s, kCondRandom, clamped(std::llround(128.0 * real(value)), 0, 127));
        break;
    case Op::HighRandom:
        // hirand loses one step so that touching ranges do not overlap: lorand=0 hirand=0.5 gives
        // 0..63.
        set_high(s, kCondRandom, clamped(std::llround(128.0 * real(value)) - 1, 0, 127));
        break;
    case Op::KeyswitchLast: {
        const int key = key_number(value);
        // sw_last becomes a one-key keyswitch condition.
        set_range(s, kCondKeyswitch, key, key);
        break;
    }
    // A position becomes a condition byte (position - 1).
    case Op::SequencePosition:
        s.RoundRobinPosition = clamped(integer(value), 0, 256);
        break;
    case Op::Robin:
        // robin counts from 0, so robin=0 is stored as position 1, the same as seq_position=1.
        s.RoundRobinPosition = clamped(integer(value) + 1, 0, 256);
        break;
    case Op::SequenceLength:
        s.RoundRobinLength = clamped(integer(value), 0, 32767);
        break;
    case Op::KeyFade:
        // Key ends accept note names; velocity ends are plain numbers.
        s.KeyFade[static_cast<std::size_t>(row.Slot)] = key_number(value);
        break;
    case Op::VelocityFade:
        s.VelocityFade[static_cast<std::size_t>(row.Slot)] = midi_value(value);
        break;
    case Op::ControllerFade:
        if (suffix < 128) set_controller_fade(s, suffix, row.Slot, midi_value(value));
        break;
    }
}

// Only an empty child takes the parent's value; a child value equal to the default still wins.
template <class T>
void fill(std::optional<T>& child, const std::optional<T>& parent)
{
    if (!child && parent) child = parent;
}

void fill(FadeEnds& child, const FadeEnds& parent)
{
    // Each crossfade end is inherited on its own, so a child can set xfin ends and take xfout ends
    // from its parent.
    for (std::size_t e = 0; e < child.size(); ++e) fill(child[e], parent[e]);
}

}  // namespace

// Octave 0 holds the naturals, so c4 is 12 + 48 = 60, c#4 is 61, a-1 is 21 - 12 = 9 and bb4 is 22
// + 48 = 70; h counts as b. A bare letter is octave 0, plain numbers are clamped to 0..127, and
// octave digits saturate at 1000 before the final clamp.
int key_number(std::string_view value)
{
    static constexpr int kNaturals[] = {21, 23, 12, 14, 16, 17, 19, 23};  // a..h, H being B
    const char first = value.empty() ? '\0' : static_cast<char>(value[0] | 0x20);
    if (first < 'a' || first > 'h') return clamped(integer(value), 0, 127);
    long long key = kNaturals[first - 'a'];
    std::size_t i = 1;
    if (i < value.size() && (value[i] == '#' || value[i] == 'b')) {
        key += value[i] == '#' ? 1 : -1;
        ++i;
    }
    const bool down = i < value.size() && value[i] == '-';
    if (down) ++i;
    long long octave = 0;
    for (; i < value.size() && is_digit(value[i]); ++i) octave = std::min(octave * 10 + (value[i] - '0'), 1000LL);
    key += down ? -12 * octave : 12 * octave;
    return clamped(key, 0, 127);
}

std::string with_slashes(std::string_view path)
{
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

bool apply_opcode(Section& section, std::string_view name, std::string_view value, std::string_view samplePrefix)
{
    // An over-long name or an empty value is skipped but still counts as accepted; only a known
    // opcode with a malformed value returns false.
    if (name.size() > sfz_limits::kMaxNameChars || value.empty()) return true;
    const std::string lower = lower_case(name);
    auto applied = [&](const Row& row, int suffix) {
        if (!value_fits(row.Kind, value)) return false;
        apply(section, row, suffix, value, samplePrefix);
        return true;
    };
    // Exact names are tried first, so a trailing number only matters when the whole name is not in
    // kRows.
    for (const Row& row : kRows)
        if (row.Name == lower) return applied(row, -1);

    // Trailing digits are split off: "locc64" gives base "locc" and suffix 64, while
    // "xfin_locc1000", an all-digit name or a name without digits is skipped.
    std::size_t digits = lower.size();
    while (digits > 0 && is_digit(lower[digits - 1])) --digits;
    // More than three digits name no controller and no effect bus.
    if (digits == 0 || digits == lower.size() || lower.size() - digits > 3) return true;
    const std::string_view base = std::string_view(lower).substr(0, digits);
    const auto suffix = static_cast<int>(integer(std::string_view(lower).substr(digits)));
    for (const Row& row : kSuffixedRows)
        if (row.Name == base) return applied(row, suffix);
    return true;
}

// Every field moves only into a slot the child left unset, so calling it again with a more distant
// parent keeps the nearer section's values.
void inherit(Section& child, const Section& parent)
{
    fill(child.LowKey, parent.LowKey);
    fill(child.HighKey, parent.HighKey);
    fill(child.LowVelocity, parent.LowVelocity);
    fill(child.HighVelocity, parent.HighVelocity);
    fill(child.RootKey, parent.RootKey);
    fill(child.LoopStart, parent.LoopStart);
    fill(child.LoopEnd, parent.LoopEnd);
    fill(child.LoopMode, parent.LoopMode);
    fill(child.Offset, parent.Offset);
    fill(child.End, parent.End);
    fill(child.ExclusiveGroup, parent.ExclusiveGroup);
    // SamplePlace is copied before Sample is filled; afterwards child.Sample would be set and this
    // test would no longer see the inherited sample.
    if (!child.Sample && parent.Sample) child.SamplePlace = parent.SamplePlace;
    fill(child.Sample, parent.Sample);
    fill(child.KeyFade, parent.KeyFade);
    fill(child.VelocityFade, parent.VelocityFade);
    fill(child.RoundRobinPosition, parent.RoundRobinPosition);
    fill(child.RoundRobinLength, parent.RoundRobinLength);

    // Generators are plain values, so the GeneratorGiven bits decide which ones the child already
    // has.
    for (std::size_t g = 0; g < child.Generators.size(); ++g) {
        if (child.GeneratorGiven[g] || !parent.GeneratorGiven[g]) continue;
        child.Generators[g] = parent.Generators[g];
        child.GeneratorGiven.set(g);
    }

    // Conditions and controller fades are matched by kind, end by end.
    for (const Condition& from : parent.Conditions) {
        // condition() may add an empty condition of the parent's kind to the child, or return
        // nullptr when the child is full, and then that parent condition is dropped.
        Condition* to = condition(child, from.Kind);
        if (!to) continue;
        // The position travels with the low end, since set_range writes them together.
        if (!to->LowGiven && from.LowGiven) {
            to->Low = from.Low;
            to->Position = from.Position;
            to->LowGiven = true;
        }
        if (!to->HighGiven && from.HighGiven) {
            to->High = from.High;
            to->HighGiven = true;
        }
    }
    // A fade the child lacks is copied whole; a shared one takes only the ends the child left
    // empty.
    for (const ControllerFade& from : parent.ControllerFades) {
        auto to = std::find_if(child.ControllerFades.begin(), child.ControllerFades.end(),
                               [&](const ControllerFade& f) { return f.Controller == from.Controller; });
        if (to == child.ControllerFades.end())
            child.ControllerFades.push_back(from);
        else
            fill(to->Ends, from.Ends);
    }
}

}  // namespace tk::sfz
