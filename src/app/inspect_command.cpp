/*
 * Implements the inspect command. run_inspect parses the arguments into InspectOptions and then
 * takes one of two paths: it prints the sorted preset list alone, or it resolves one preset
 * position, loads the file through load_any_instrument_file and prints the result as JSON.
 * instrument_json walks the loaded Instrument from the top down (file texts, repairs, presets with
 * their zones, then samples) and feeds a single JsonWriter, whose text it returns whole. The
 * loader's report lines go out twice: once to the error stream, one per line, and once into the
 * JSON's Repairs array.
 */
#include "app/inspect_command.h"

#include <algorithm>
#include <ostream>

#include "app/command_line.h"
#include "app/instrument_file.h"
#include "app/json_writer.h"
#include "app/preset_choice.h"
#include "engine/records.h"
#include "loading/info_texts.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk {

const char* const kInspectUsage =
    "usage: tonekeeper inspect FILE [--preset N|BANK:PROGRAM | --all | --presets] [--preload-ms N]\n";

const char* const kInspectOptions =
    "Prints one preset of an instrument file, its zones and samples, as JSON on standard output;\n"
    "what the loader repaired goes to standard error too. Programs in the JSON count from 0.\n"
    "  --preset N       the preset at position N of the file, counted from 0 in file order (default 0)\n"
    "  --preset B:P     the preset of bank B and program P, as --presets and the browser show it\n"
    "                   (the program counted from 1)\n"
    "  --all            every preset of the file instead of one\n"
    "  --presets        only the list of presets, one line each: BANK:PROGRAM (from 1) and name,\n"
    "                   sorted by bank and program\n"
    "  --preload-ms N   load the samples as the player streams them, with N ms held in memory\n";

namespace {

// Parsed form of the arguments. Preset keeps its not-given state unless --preset appears, so
// parse_options can tell a default from an explicit choice through given().
struct InspectOptions {
    std::string Path;
    PresetChoice Preset;
    bool All = false;
    bool ListOnly = false;
    int PreloadMs = 0;
};

// Empty on success, else what is wrong with the arguments.
std::string parse_options(const std::vector<std::string>& args, InspectOptions& options)
{
    // Options and the path may come in any order. An option that takes a value consumes the next
    // argument, and hasValue guards that look-ahead, so a trailing --preset or --preload-ms
    // reports a missing value instead of reading past the end.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--all") {
            options.All = true;
        } else if (a == "--presets") {
            options.ListOnly = true;
        } else if (a == "--preset") {
            if (!hasValue || !parse_preset_choice(args[i + 1], options.Preset))
                return "--preset needs a position from 0 or BANK:PROGRAM with the program from 1";
            ++i;
        } else if (a == "--preload-ms") {
            if (!hasValue || !parse_whole(args[i + 1], options.PreloadMs) || options.PreloadMs < 0)
                return a + " needs a number";
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else if (options.Path.empty()) {
            options.Path = a;
        } else {
            return "more than one file given";
        }
    }
    if (options.Path.empty()) return "no file given";
    // List mode would use neither --all nor a preset choice, so combining it with either is
    // reported as a mistake.
    if (options.ListOnly && (options.All || options.Preset.given())) return "--presets goes alone";
    return "";
}

int list_presets_only(const std::string& path, std::ostream& out, std::ostream& err)
{
    // An empty list is the only case that loads the file here. The load reads structure only
    // (LoadData false) with silent prompts, just to fill an ImportReport that can say why nothing
    // was listed.
    const PresetList presets = presets_by_bank_and_program(path);
    if (presets.empty()) {
        Instrument instrument;
        instrument.FilePath = path;
        platform::SilentPrompts quiet;
        ImportReport report;
        load_any_instrument_file(instrument, {.LoadData = false}, quiet, report);
        err << "tonekeeper inspect: " << nothing_loaded_line(report, path) << "\n";
        return kExitFailed;
    }
    for (const PresetListEntry& entry : presets) out << preset_display_text(entry) << "\n";
    return kExitDone;
}

void write_condition(JsonWriter& json, const ZoneCondition& c)
{
    // A condition is written as a bare array of ten integers in fixed field order, with no keys.
    // Readers must go by position: index 0 is Kind, 1 and 2 are Low and High, and the last is
    // Invert.
    json.begin_array();
    for (int b : {c.Kind, c.Low, c.High, c.Reserved1, c.Reserved2, c.FadeInStart, c.FadeInEnd, c.FadeOutStart,
                  c.FadeOutEnd, c.Invert})
        json.value({}, b);
    json.end_array();
}

void write_zone(JsonWriter& json, const Zone& z)
{
    json.begin_object();
    json.value("SampleIndex", z.SampleIndex);
    json.value("RootKey", z.RootKey);
    json.value("LowKey", z.LowKey);
    json.value("HighKey", z.HighKey);
    json.value("LowVelocity", z.LowVelocity);
    json.value("HighVelocity", z.HighVelocity);
    json.value("Pan", z.Pan);
    json.value("Volume", z.Volume);
    json.value("Attack", z.Attack);
    json.value("Hold", z.Hold);
    json.value("Decay", z.Decay);
    json.value("Release", z.Release);
    json.value("Sustain", z.Sustain);
    json.value("FineTune", z.FineTune);
    json.value("CoarseTune", z.CoarseTune);
    json.value("KeyTrack", z.KeyTrack);
    json.value("ExclusiveGroup", z.ExclusiveGroup);
    json.value("Cutoff", z.Cutoff);
    json.value("Resonance", z.Resonance);
    json.value("FilterAttack", z.FilterAttack);
    json.value("FilterHold", z.FilterHold);
    json.value("FilterDecay", z.FilterDecay);
    json.value("FilterRelease", z.FilterRelease);
    json.value("FilterSustain", z.FilterSustain);
    json.value("FilterEnvRatio", z.FilterEnvRatio);
    json.value("ConditionCount", z.ConditionCount);
    json.begin_array("Conditions");
    // The loop bound is ConditionCount clamped to 0..kMaxZoneConditions, so an out-of-range count
    // never reads past Conditions. ConditionCount itself is written unclamped above, so the array
    // length can differ from it; a count of -1, for example, gives an empty array.
    for (int i = 0; i < std::clamp(z.ConditionCount, 0, kMaxZoneConditions); ++i)
        write_condition(json, z.Conditions[i]);
    json.end_array();
    json.value("KeyswitchLow", z.KeyswitchLow);
    json.value("KeyswitchHigh", z.KeyswitchHigh);
    json.value("KeyFadeIn", z.KeyFadeIn);
    json.value("KeyFadeOut", z.KeyFadeOut);
    json.value("VelocityFadeIn", z.VelocityFadeIn);
    json.value("VelocityFadeOut", z.VelocityFadeOut);
    json.value("LoopMode", z.LoopMode);
    json.value("KeyFadeInvert", z.KeyFadeInvert);
    json.value("VelocityFadeInvert", z.VelocityFadeInvert);
    json.value("RoundRobinPosition", z.RoundRobinPosition);
    json.value("RoundRobinLength", z.RoundRobinLength);
    json.value("PanExact", z.PanExact);
    json.value("AmpDelay", z.AmpDelay);
    json.value("FilterEnvDelay", z.FilterEnvDelay);
    json.value("GroupNumber", z.GroupNumber);
    json.value("ZoneLoopStart", z.ZoneLoopStart);
    json.value("ZoneLoopEnd", z.ZoneLoopEnd);
    json.value("SampleOffset", z.SampleOffset);
    json.value("SampleEndFrame", z.SampleEndFrame);
    json.value("ReverbSend", z.ReverbSend);
    json.value("ChorusSend", z.ChorusSend);
    json.value("FilterEnvToPitch", z.FilterEnvToPitch);
    json.value("LfoDelay", z.LfoDelay);
    json.value("LfoRate", z.LfoRate);
    json.value("LfoToPitch", z.LfoToPitch);
    json.value("LfoToFilter", z.LfoToFilter);
    json.value("LfoToVolume", z.LfoToVolume);
    json.value("VibratoDelay", z.VibratoDelay);
    json.value("VibratoRate", z.VibratoRate);
    json.value("VibratoToPitch", z.VibratoToPitch);
    json.end_object();
}

void write_sample(JsonWriter& json, const SampleInfo& s)
{
    json.begin_object();
    json.value("Name", s.Name);
    json.value("Path", s.Path);
    json.value("External", s.External);
    json.value("Channels", s.Channels);
    json.value("TwoStreams", s.TwoStreams);
    json.value("Bits", s.Bits);
    json.value("BigEndian", s.BigEndian);
    json.value("SampleRate", s.SampleRate);
    json.value("Tune", s.Tune);
    json.value("FileOffset", s.FileOffset);
    json.value("FileOffset2", s.FileOffset2);
    json.value("FrameCount", s.FrameCount);
    json.value("ResidentFrames", s.ResidentFrames);
    json.value("HasLoop", s.HasLoop);
    json.value("LoopStart", s.LoopStart);
    json.value("LoopEnd", s.LoopEnd);
    json.end_object();
}

void write_file_information(JsonWriter& json, const FileInformation& info)
{
    json.begin_object("FileInformation");
    // kInfoTextFields pairs a key name with a pointer to a text member of FileInformation, and
    // info.*field.Text reads that member. The keys and their order therefore follow the table, not
    // this function.
    for (const InfoTextField& field : kInfoTextFields) json.value(field.Name, info.*field.Text);
    json.end_object();
}

}  // namespace

// The key order is fixed here: Path, FormatType as its integer value, FileInformation, Repairs,
// Presets (each with its Zones), then Samples. Repairs are taken as given; the caller passes them
// without the command prefix.
std::string instrument_json(const Instrument& instrument, FormatType formatType,
                            const std::vector<std::string>& repairs)
{
    JsonWriter json;
    json.begin_object();
    json.value("Path", instrument.FilePath);
    json.value("FormatType", static_cast<int>(formatType));
    write_file_information(json, instrument.Info);
    json.begin_array("Repairs");
    for (const std::string& line : repairs) json.value({}, line);
    json.end_array();
    json.begin_array("Presets");
    for (const Preset& p : instrument.Presets) {
        json.begin_object();
        json.value("Name", p.Name);
        json.value("MidiBank", p.MidiBank);
        json.value("MidiProgram", p.MidiProgram);
        json.value("IsDrumKit", p.IsDrumKit);
        json.begin_array("Zones");
        for (const Zone& z : p.Zones) write_zone(json, z);
        json.end_array();
        json.end_object();
    }
    json.end_array();
    json.begin_array("Samples");
    for (const SampleInfo& s : instrument.Samples) write_sample(json, s);
    json.end_array();
    json.end_object();
    // end_object at depth 0 appended a newline, so the returned JSON ends with one.
    return json.text();
}

int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // Help is checked before parsing, so it is answered even alongside arguments that would not
    // parse.
    if (asks_for_help(args)) {
        out << kInspectUsage << kInspectOptions;
        return kExitDone;
    }
    InspectOptions options;
    std::string problem = parse_options(args, options);
    if (!problem.empty()) return usage_error(err, "tonekeeper inspect", problem, kInspectUsage);
    // List mode returns before any preset is chosen, so in that mode the file is never loaded with
    // sample data.
    if (options.ListOnly) return list_presets_only(options.Path, out, err);
    // Maps options.Preset to a position in the file and sets problem, which was empty after
    // parsing, when that fails.
    const int position = chosen_preset_position(options.Path, options.Preset, problem);
    if (!problem.empty()) {
        err << "tonekeeper inspect: " << problem << "\n";
        return kExitFailed;
    }
    platform::HeadlessPrompts prompts;
    Instrument instrument;
    instrument.FilePath = options.Path;
    LoadRequest request;
    // A negative position is sent to the loader as 0.
    request.PresetIndex = std::max(position, 0);
    request.AllPresets = options.All;
    request.PreloadMs = options.PreloadMs;
    ImportReport report;
    const FormatType format = load_any_instrument_file(instrument, request, prompts, report);
    // Success is judged by the presets, not by the returned format. Any loaded preset counts, even
    // when the report holds repairs.
    if (instrument.Presets.empty()) {
        err << "tonekeeper inspect: " << nothing_loaded_line(report, options.Path) << "\n";
        return kExitFailed;
    }
    // Repair lines go to err, each with the command prefix, before the JSON reaches out.
    const std::vector<std::string> repairs = report.lines(options.Path);
    for (const std::string& line : repairs) err << "tonekeeper inspect: " << line << "\n";
    out << instrument_json(instrument, format, repairs);
    return kExitDone;
}

}  // namespace tk
