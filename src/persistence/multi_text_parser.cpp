/*
 * Reads a multi text into the engine and the document's load plan. The text is first reset to
 * defaults: the plan is cleared, FileVersion is set to 0 and the MIDI filter is zeroed. Keys then
 * come from next_multi_token one at a time. A header key switches the current section. Global keys
 * go to read_global, and part keys first to read_part_source, which fills the plan and instrument
 * record p, and then to read_part_setting. The key tables tie each key to a member pointer, its
 * limits, a scale and the override flag that the writer later checks to decide whether to write
 * the value back.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_tokens.h"
#include "platform/text/text.h"

namespace tk {

namespace {

constexpr int kNoLimit = std::numeric_limits<int>::max();
constexpr std::size_t kPresetNameLimit = 256;

// A part value read as a number, limited, then scaled and rounded.
struct PartIntKey {
    std::string_view Name;
    // A member pointer, so one loop can write any int field of the part.
    int PartSlot::*Field;
    float Min, Max;
    // The limited value is multiplied by this and rounded, so "*volgain -3.5" stores -35 and the
    // writer prints -35 * 0.1.
    int Scale;
    // Null for keys that set no override flag.
    int PartOverrideFlags::*Flag;
};

struct PartFloatKey {
    std::string_view Name;
    float PartSlot::*Field;
    float Min, Max;
    int PartOverrideFlags::*Flag;
};

struct GlobalIntKey {
    std::string_view Name;
    int EngineState::*Field;
    int Min, Max;
};

// Used as the bound for keys whose value is not limited.
constexpr float kAny = static_cast<float>(kNoLimit);

const PartIntKey kPartIntKeys[] = {
    {"*out", &PartSlot::Out, 1, 19, 1, nullptr},
    {"*volgain", &PartSlot::VolGain, -144, 48, 10, nullptr},
    {"*panning", &PartSlot::Panning, -100, 100, 10, nullptr},
    {"*pangain", &PartSlot::Panning, -50, 50, 20, nullptr},  // the older pan scale
    {"*miditransp", &PartSlot::MidiTransp, -120, 120, 1, nullptr},
    {"*transp", &PartSlot::Transp, -24, 24, 1, nullptr},
    {"*tune", &PartSlot::Tune, -100, 100, 1, nullptr},
    {"*drummode", &PartSlot::DrumMode, -kAny, kAny, 1, nullptr},
    {"*modoff", &PartSlot::ModOff, -kAny, kAny, 1, &PartOverrideFlags::ModOff},
    {"*xfade", &PartSlot::XFade, 0, 100000, 1, nullptr},
    {"*pitchbend", &PartSlot::PitchBend, 0, 24, 1, nullptr},
    {"*modvol", &PartSlot::ModVol, 0, 12, 10, &PartOverrideFlags::ModVol},
    {"*nofilter", &PartSlot::NoFilter, -kAny, kAny, 1, nullptr},
};

const PartFloatKey kPartFloatKeys[] = {
    {"*attack", &PartSlot::Attack, 0, 60, &PartOverrideFlags::Attack},
    {"*hold", &PartSlot::Hold, 0, 60, &PartOverrideFlags::Hold},
    {"*decay", &PartSlot::Decay, 0, 60, &PartOverrideFlags::Decay},
    {"*release", &PartSlot::Release, 0, 60, &PartOverrideFlags::Release},
    {"*velocity", &PartSlot::Velocity, 0, 100, &PartOverrideFlags::Velocity},
    {"*modfreq", &PartSlot::ModFreq, 0.001f, 50, &PartOverrideFlags::ModFreq},
    {"*moddelay", &PartSlot::ModDelay, 0, 60, &PartOverrideFlags::ModDelay},
    {"*modpitch", &PartSlot::ModPitch, 0, 1200, &PartOverrideFlags::ModPitch},
    {"*modattack", &PartSlot::ModAttack, 0, 60, &PartOverrideFlags::ModAttack},
    {"*cutoff", &PartSlot::Cutoff, 20, 20000, &PartOverrideFlags::Cutoff},
    {"*resonance", &PartSlot::Resonance, 0, 96, &PartOverrideFlags::Resonance},
    {"*filterattack", &PartSlot::FilterAttack, 0, 60, &PartOverrideFlags::FilterAttack},
    {"*filterhold", &PartSlot::FilterHold, 0, 60, &PartOverrideFlags::FilterHold},
    {"*filterdecay", &PartSlot::FilterDecay, 0, 60, &PartOverrideFlags::FilterDecay},
    {"*filtersustain", &PartSlot::FilterSustain, 0, 1, &PartOverrideFlags::FilterSustain},
    {"*filterrelease", &PartSlot::FilterRelease, 0, 60, &PartOverrideFlags::FilterRelease},
    {"*filterdepth", &PartSlot::FilterDepth, -1, 1, &PartOverrideFlags::FilterDepth},
    {"*filtervel", &PartSlot::FilterVel, 0, 1, &PartOverrideFlags::FilterVel},
    {"*filtervelstart", &PartSlot::FilterVelStart, 0, 1, &PartOverrideFlags::FilterVelStart},
};

const GlobalIntKey kGlobalIntKeys[] = {
    {"*hqresampling", &EngineState::HQResampling, 0, 2},
    {"*generalmidiload", &EngineState::GeneralMidiLoad, -kNoLimit - 1, kNoLimit},
    {"*receiveprogramchanges", &EngineState::ReceiveProgramChanges, -kNoLimit - 1, kNoLimit},
    {"*polyphonylimiter", &EngineState::PolyphonyLimiter, -kNoLimit - 1, kNoLimit},
    {"*velocitysensitivity", &EngineState::VelocitySensitivity, 0, 6000},
    {"*smoothvolumecontroller", &EngineState::SmoothVolumeController, 0, 1000},
    {"*smoothcrossfadecontroller", &EngineState::SmoothCrossfadeController, 0, 1000},
};

// Also the starting section, so keys before the first header are ignored.
constexpr int kNoSection = -2;
constexpr int kGlobalSection = -1;

// Header keys are "*global" and "*part" followed by digits; a header of a
// part that does not exist selects no section, so its keys are ignored.
bool read_header(std::string_view key, int& section)
{
    if (key == "*global") {
        section = kGlobalSection;
        return true;
    }
    // A key like "*partner" fails the digit check below and is read as an ordinary key of the
    // current section.
    if (!key.starts_with("*part")) return false;
    std::string_view digits = key.substr(5);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // Only one or two digits without a leading zero give a number. "*part3" selects section 2,
    // while "*part07" or "*part100" still count as headers but select no section.
    int number = digits.size() <= 2 && digits[0] != '0' ? leading_integer(digits) : 0;
    section = number >= 1 && number <= kPartCount ? number - 1 : kNoSection;
    return true;
}

// "*midifilter[n]" with n written as the writer writes it; -1 otherwise.
int midi_filter_index(std::string_view key)
{
    constexpr std::string_view kPrefix = "*midifilter[";
    if (!key.starts_with(kPrefix) || !key.ends_with("]")) return -1;
    std::string_view digits = key.substr(kPrefix.size(), key.size() - kPrefix.size() - 1);
    if (digits.empty() || digits.size() > 3) return -1;
    int n = leading_integer(digits);
    // The round trip through to_string rejects leading zeros, so "[007]" is ignored while "[7]"
    // gives 7.
    if (n < 0 || n > 127 || std::to_string(n) != digits) return -1;
    return n;
}

float limited(float value, float min, float max) { return std::clamp(value, min, max); }

void read_global(EngineState& engine, MultiDocument& document, const MultiToken& t)
{
    if (t.Key == "*version") {
        document.FileVersion = t.Rounded;
    } else if (t.Key == "*masterlevel") {
        set_master_level(engine, limited(t.Number, -96, 96));
    } else if (t.Key == "*generalmidimode") {
        // The key's presence alone turns both settings on; its value is not read.
        engine.GeneralMidiLoad = 1;
        engine.ReceiveProgramChanges = 1;
    } else if (int n = midi_filter_index(t.Key); n >= 0) {
        // A zero value leaves the entry at the 0 that set_multi_defaults gave it.
        if (t.Rounded != 0) engine.MidiFilter[n] = 1;
    } else {
        for (const GlobalIntKey& key : kGlobalIntKeys)
            if (t.Key == key.Name) engine.*key.Field = std::clamp(t.Rounded, key.Min, key.Max);
    }
}

std::string trimmed_path(std::string_view value)
{
    while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
    return std::string(value);
}

// Keys that fill the load plan and the part's instrument record; false for others.
bool read_part_source(EngineState& engine, PartLoadPlan& plan, int index, const MultiToken& t)
{
    PartSlot& part = engine.Parts[static_cast<std::size_t>(index)];
    Instrument& record = engine.InstrumentPool[static_cast<std::size_t>(index)];
    if (t.Key == "*filepath") {
        plan.FilePath = trimmed_path(t.Value);
    } else if (t.Key == "*waveroot") {
        // Goes into the instrument record, and load_part carries it over after the loader resets
        // the record.
        record.WaveRoot = std::clamp(t.Rounded, 0, 127);
    } else if (t.Key == "*presetnr" || t.Key == "*sf2presetnr") {
        // A negative preset number becomes 0.
        plan.PresetNr = std::max(t.Rounded, 0);
    } else if (t.Key == "*presetname" || t.Key == "*sf2presetname") {
        // At most 256 characters are kept, and the part gets the same copy for the writer's
        // fallback name.
        plan.PresetName = t.Value.substr(0, kPresetNameLimit);
        part.PresetName = plan.PresetName;
    } else if (t.Key == "*bankmode") {
        // The key's presence alone sets bank mode, in both the plan and the record.
        plan.BankMode = record.BankMode = 1;
    } else if (t.Key == "*collectionmidibank") {
        plan.CollectionMidiBank = t.Rounded;
    } else if (t.Key == "*collectionmidiprogram") {
        plan.CollectionMidiProgram = t.Rounded;
    } else if (t.Key == "*linkedpart") {
        // Values are clamped to 0 through kPartCount, and 0 means the part owns its instrument.
        plan.LinkedPart = part.LinkedPart = std::clamp(t.Rounded, 0, kPartCount);
    } else {
        return false;
    }
    return true;
}

void read_part_setting(EngineState& engine, int index, const MultiToken& t)
{
    PartSlot& part = engine.Parts[static_cast<std::size_t>(index)];
    if (t.Key == "*mute") {
        part.Mute = 1;
    } else if (t.Key == "*solo") {
        part.Solo = 1;
    } else if (t.Key == "*midichannel" || t.Key == "*midiin") {
        // The text holds 1-based channels, so "*midichannel 3" stores 2 and 0 is treated as
        // channel 1.
        engine.PartChannel[index] = std::clamp(t.Rounded, 1, kPartCount) - 1;
    } else if (t.Key == "*sustain") {
        // The value in dB becomes a gain: -6 gives 0.5, -12 gives 0.25, and anything above 0 dB is
        // capped at 1.
        part.Sustain = std::clamp(std::exp2(limited(t.Number, -1000, 1000) / 6.0f), 0.0f, 1.0f);
        part.Flags.Sustain = 1;
    } else {
        for (const PartIntKey& key : kPartIntKeys) {
            if (t.Key != key.Name) continue;
            // No loop stops at a match; the key names are unique, so at most one entry applies.
            part.*key.Field = round_half_away(static_cast<double>(limited(t.Number, key.Min, key.Max)) * key.Scale);
            if (key.Flag) part.Flags.*key.Flag = 1;
        }
        for (const PartFloatKey& key : kPartFloatKeys) {
            if (t.Key != key.Name) continue;
            part.*key.Field = limited(t.Number, key.Min, key.Max);
            // Every float key marks its override, so the writer writes it back.
            part.Flags.*key.Flag = 1;
        }
    }
}

void set_multi_defaults(MultiDocument& document, EngineState& engine)
{
    // The plan is cleared here, so a key missing from the text leaves its plan field at its
    // default.
    document.Plan.fill(PartLoadPlan{});
    document.FileVersion = 0;
    reset_sound_settings(engine, 0);
    std::fill(std::begin(engine.MidiFilter), std::end(engine.MidiFilter), 0);
    engine.ShowOutputsAsMonoPair = engine.HostKind == 1 ? 1 : 0;
}

}  // namespace

void parse_multi(MultiDocument& document, EngineState& engine)
{
    set_multi_defaults(document, engine);
    std::string_view text = document.Text;
    std::size_t position = 0;
    MultiToken token;
    // Parts are reached only after a header, so a part's keys never reach another part.
    int section = kNoSection;
    while (next_multi_token(text, position, token)) {
        // A header key is consumed here and never offered to the section readers.
        if (read_header(token.Key, section)) continue;
        if (section == kGlobalSection) {
            read_global(engine, document, token);
        } else if (section >= 0) {
            auto& plan = document.Plan[static_cast<std::size_t>(section)];
            // Source keys are tried first; only keys that are not source keys are read as
            // settings.
            if (!read_part_source(engine, plan, section, token)) read_part_setting(engine, section, token);
        }
    }
    // Runs once, after the Mute and Solo keys of every part have been read.
    update_silencing(engine);
}

}  // namespace tk
