/*
 * Builds a multi text from the engine: a global block, then one block per part, with lines ended
 * by CR LF. Each setting is written only when it differs from the start value or its override flag
 * is set, so parse_multi with its defaults recovers the same state. Numbers are written in the
 * units the parser reads, with a unit word after the number. In archive mode a part names its
 * instrument's ArchivePath instead of FilePath, falling back to FilePath when that is empty.
 */
#include <algorithm>
#include <cmath>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_text_writer.h"
#include "platform/files/path_lookup.h"
#include "platform/text/text.h"

namespace tk {

namespace {

// An instrument that loaded nothing has no bank in the archive; its part keeps its file.
const std::string& written_path(const Instrument& instrument, bool archiveMode)
{
    return archiveMode && !instrument.ArchivePath.empty() ? instrument.ArchivePath : instrument.FilePath;
}

// A value ends at the first control character when read back; cutting it
// there keeps a name or path from starting lines of its own.
std::string line_safe(const std::string& text)
{
    // The parser ends a value at a control character, so the text is cut there; "Piano\r\nX"
    // becomes "Piano".
    auto end = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
    return {text.begin(), end};
}

bool has_col_extension(const std::string& path) { return platform::lower_extension(path) == ".col"; }

// The preset the part has selected, when its instrument has one at that index.
const Preset* selected_preset(const PartSlot& part)
{
    const Instrument* instrument = part.Instrument;
    // Null for a part with no instrument or a preset number outside its list.
    if (!instrument || part.PresetNr < 0 || part.PresetNr >= static_cast<int>(instrument->Presets.size()))
        return nullptr;
    return &instrument->Presets[static_cast<std::size_t>(part.PresetNr)];
}

void write_globals(std::string& out, const EngineState& engine)
{
    out += "*GLOBAL {\r\n";
    append_format(out, "\t*Version %i\r\n", kMultiVersion);
    append_format(out, "\t*MasterLevel %+.2f\r\n", without_negative_zero(static_cast<double>(engine.MasterLevel), 2));
    append_format(out, "\t*HQResampling %i\r\n", engine.HQResampling);
    append_format(out, "\t*GeneralMidiLoad %i\r\n", engine.GeneralMidiLoad);
    append_format(out, "\t*ReceiveProgramChanges %i\r\n", engine.ReceiveProgramChanges);
    append_format(out, "\t*PolyphonyLimiter %i\r\n", engine.PolyphonyLimiter);
    append_format(out, "\t*VelocitySensitivity %i\r\n", engine.VelocitySensitivity);
    append_format(out, "\t*SmoothVolumeController %i\r\n", engine.SmoothVolumeController);
    append_format(out, "\t*SmoothCrossfadeController %i\r\n", engine.SmoothCrossfadeController);
    // Only set entries are written, always as 1, matching the parser, which sets an entry only on
    // a nonzero value.
    for (int n = 0; n < 128; ++n)
        if (engine.MidiFilter[n]) append_format(out, "\t*MidiFilter[%i] %i\r\n", n, 1);
    out += "}\r\n";
}

void write_source(std::string& out, const PartSlot& part, bool archiveMode)
{
    const Instrument* instrument = part.Instrument;
    // A linked part writes no file, wave root or bank mode; those belong to the part it links to.
    bool own = instrument && part.LinkedPart == 0;
    // In archive mode the key is written even when the instrument's FilePath is empty.
    if (own && (archiveMode || !instrument->FilePath.empty()))
        append_format(out, "\t*FilePath %s\r\n", line_safe(written_path(*instrument, archiveMode)).c_str());
    if (own && instrument->WaveRoot >= 1) append_format(out, "\t*WaveRoot %i \r\n", instrument->WaveRoot);
    // Preset 0 is omitted, since the parser's plan defaults to it.
    if (part.PresetNr != 0) append_format(out, "\t*PresetNr %i\r\n", part.PresetNr);
    const Preset* preset = selected_preset(part);
    // The loaded preset's own name wins; the stored name is written only when load_part found no
    // presets.
    if (preset)
        append_format(out, "\t*PresetName %s\r\n", line_safe(preset->Name).c_str());
    else if (part.PresetNameValid == 1)
        append_format(out, "\t*PresetName %s\r\n", line_safe(part.PresetName).c_str());
    if (own && instrument->BankMode) out += "\t*BankMode\r\n";
    // preset is non-null only when instrument is, so the dereference is covered. The program is
    // written one-based to match resolve_preset's entry.Program + 1 test.
    if (preset && has_col_extension(written_path(*instrument, archiveMode))) {
        append_format(out, "\t*CollectionMidiBank %i\r\n", preset->MidiBank);
        append_format(out, "\t*CollectionMidiProgram %i\r\n", preset->MidiProgram + 1);
    }
    if (part.LinkedPart != 0) append_format(out, "\t*LinkedPart %i \r\n", part.LinkedPart);
}

// "\t*Key 1.234 unit" for a value the part overrides.
void write_flagged(std::string& out, const char* key, int precision, const char* unit, int flag, float value)
{
    // An unflagged value is left out, and the parser keeps its default.
    if (flag)
        append_format(out, "\t*%s %.*f%s\r\n", key, precision,
                      without_negative_zero(static_cast<double>(value), precision), unit);
}

void write_settings(std::string& out, const EngineState& engine, int index)
{
    const PartSlot& p = engine.Parts[static_cast<std::size_t>(index)];
    const PartOverrideFlags& f = p.Flags;
    if (p.Mute) out += "\t*Mute\r\n";
    if (p.Out) append_format(out, "\t*Out %i\r\n", p.Out);
    // Written one-based and only when it differs from the part's own index, the default that
    // reset_part_slot sets.
    if (engine.PartChannel[index] != index) append_format(out, "\t*MidiChannel %i\r\n", engine.PartChannel[index] + 1);
    // Tenths of a dB back to dB, so -35 is written as "-3.5 dB"; the parser reads the leading
    // number and scales it by 10 again.
    if (p.VolGain) append_format(out, "\t*VolGain %.1f dB\r\n", p.VolGain * 0.1);
    if (p.Panning) append_format(out, "\t*Panning %.1f %%\r\n", p.Panning * 0.1);
    if (p.MidiTransp) append_format(out, "\t*MidiTransp %+i\r\n", p.MidiTransp);
    if (p.Transp) append_format(out, "\t*Transp %+i\r\n", p.Transp);
    if (p.Tune) append_format(out, "\t*Tune %+i\r\n", p.Tune);
    write_flagged(out, "Attack", 3, " sec.", f.Attack, p.Attack);
    write_flagged(out, "Hold", 3, " sec.", f.Hold, p.Hold);
    write_flagged(out, "Decay", 3, " sec.", f.Decay, p.Decay);
    if (f.Sustain)
        append_format(out, "\t*Sustain %.1f dB\r\n",
                      without_negative_zero(6.0 * std::log2(std::max(static_cast<double>(p.Sustain), 0.00001)), 1));
    write_flagged(out, "Release", 3, " sec", f.Release, p.Release);
    write_flagged(out, "Velocity", 3, "", f.Velocity, p.Velocity);
    if (p.DrumMode) append_format(out, "\t*DrumMode %i\r\n", p.DrumMode);
    if (f.ModOff) append_format(out, "\t*ModOff %i\r\n", p.ModOff);
    if (p.XFade) append_format(out, "\t*XFade %i samples\r\n", p.XFade);
    // 2 is the start value of a fresh part, so only other bend ranges are written.
    if (p.PitchBend != 2) append_format(out, "\t*PitchBend %i\r\n", p.PitchBend);
    write_flagged(out, "ModFreq", 5, " Hz", f.ModFreq, p.ModFreq);
    write_flagged(out, "ModDelay", 3, " sec.", f.ModDelay, p.ModDelay);
    if (f.ModPitch)
        append_format(out, "\t*ModPitch %i cents\r\n",
                      static_cast<int>(std::trunc(std::clamp(p.ModPitch, -1.0e9f, 1.0e9f))));
    if (f.ModVol) append_format(out, "\t*ModVol %+.1f dB\r\n", p.ModVol * 0.1);
    write_flagged(out, "ModAttack", 3, " sec.", f.ModAttack, p.ModAttack);
    if (p.Solo) out += "\t*Solo\r\n";
    // Written as a whole number of Hz, rounded half away from zero.
    if (f.Cutoff) append_format(out, "\t*Cutoff %i Hz\r\n", round_half_away(static_cast<double>(p.Cutoff)));
    write_flagged(out, "Resonance", 2, " dB", f.Resonance, p.Resonance);
    write_flagged(out, "FilterAttack", 3, " sec.", f.FilterAttack, p.FilterAttack);
    write_flagged(out, "FilterHold", 3, " sec.", f.FilterHold, p.FilterHold);
    write_flagged(out, "FilterDecay", 3, " sec.", f.FilterDecay, p.FilterDecay);
    write_flagged(out, "FilterSustain", 3, "", f.FilterSustain, p.FilterSustain);
    write_flagged(out, "FilterRelease", 3, " sec", f.FilterRelease, p.FilterRelease);
    write_flagged(out, "FilterDepth", 3, "", f.FilterDepth, p.FilterDepth);
    write_flagged(out, "FilterVel", 3, "", f.FilterVel, p.FilterVel);
    write_flagged(out, "FilterVelStart", 3, "", f.FilterVelStart, p.FilterVelStart);
    if (p.NoFilter) append_format(out, "\t*NoFilter %i\r\n", p.NoFilter);
}

}  // namespace

void write_multi(MultiDocument& document, const EngineState& engine, bool archiveMode)
{
    std::string& out = document.Text;
    out.clear();
    write_globals(out, engine);
    for (int p = 0; p < kPartCount; ++p) {
        // The header is written in upper case; the parser lower-cases keys, so "*PART1" selects
        // part index 0.
        append_format(out, "*PART%i {\r\n", p + 1);
        write_source(out, engine.Parts[static_cast<std::size_t>(p)], archiveMode);
        write_settings(out, engine, p);
        out += "}\r\n";
    }
    out += "\r\n";
}

}  // namespace tk
