#include "app/inspect_command.h"

#include <algorithm>
#include <ostream>

#include "app/command_line.h"
#include "app/instrument_file.h"
#include "app/json_writer.h"
#include "engine/records.h"
#include "loading/info_texts.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/prompts/user_prompts.h"
#include "platform/text/text.h"

namespace tk {

const char* const kInspectUsage = "usage: tonekeeper inspect FILE [--preset N | --all] [--preload-ms N]\n";

namespace {

struct InspectOptions {
    std::string Path;
    int Preset = 0;
    bool All = false;
    int PreloadMs = 0;
};

// Empty on success, else what is wrong with the arguments.
std::string parse_options(const std::vector<std::string>& args, InspectOptions& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasValue = i + 1 < args.size();
        if (a == "--all") {
            options.All = true;
        } else if (a == "--preset" || a == "--preload-ms") {
            int value = 0;
            if (!hasValue || !parse_whole(args[i + 1], value) || value < 0) return a + " needs a number";
            (a == "--preset" ? options.Preset : options.PreloadMs) = value;
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else if (options.Path.empty()) {
            options.Path = a;
        } else {
            return "more than one file given";
        }
    }
    return options.Path.empty() ? "no file given" : "";
}

void write_condition(JsonWriter& json, const ZoneCondition& c)
{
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
    for (const InfoTextField& field : kInfoTextFields) json.value(field.Name, info.*field.Text);
    json.end_object();
}

}  // namespace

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
    return json.text();
}

int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (asks_for_help(args)) {
        out << kInspectUsage;
        return kExitDone;
    }
    InspectOptions options;
    std::string problem = parse_options(args, options);
    if (!problem.empty()) return usage_error(err, "tonekeeper inspect", problem, kInspectUsage);
    platform::HeadlessPrompts prompts;
    Instrument instrument;
    instrument.FilePath = options.Path;
    LoadRequest request;
    request.PresetIndex = options.Preset;
    request.AllPresets = options.All;
    request.PreloadMs = options.PreloadMs;
    ImportReport report;
    const FormatType format = load_any_instrument_file(instrument, request, prompts, report);
    if (instrument.Presets.empty()) {
        err << "tonekeeper inspect: " << nothing_loaded_line(report, options.Path) << "\n";
        return kExitFailed;
    }
    const std::vector<std::string> repairs = report.lines(options.Path);
    for (const std::string& line : repairs) err << "tonekeeper inspect: " << line << "\n";
    out << instrument_json(instrument, format, repairs);
    return kExitDone;
}

}  // namespace tk
