/*
 * Turns the render command's arguments into RenderOptions. Each option that takes a value is
 * looked up in a table keyed by its spelling, and its parser fills one field and returns an error
 * text, empty on success. Any other argument starting with '-' is refused, and a bare word becomes
 * the song path. Only after every argument is read does check_combination test the rules that tie
 * options together and fill in the derived fields, so it must run last.
 */
#include "app/render_options.h"
#include "platform/text/text.h"

#include <filesystem>
#include <functional>
#include <map>

namespace tk {

const char* const kRenderUsage =
    "usage: tonekeeper render [--multi FILE.spf | --instrument FILE [--preset N|BANK:PROGRAM]] [-o OUT.wav]\n"
    "                         [--rate HZ] [--block N] [--threads 0|2|4|8] [--quality 0|1|2] [--preload-ms N]\n"
    "                         [--outputs main|all] [--format f32|s24|s16] [--tail SECONDS] SONG.mid\n";

const char* const kRenderOptions =
    "Plays a Standard MIDI File through the player, faster than real time, into a WAV file.\n"
    "  --multi FILE.spf   play this multi; banks missing at their paths are looked for beside it\n"
    "  --instrument FILE  play this instrument file: with one preset on part 1, else every preset as\n"
    "                     a bank on all parts (bank 128 on channel 10), following program changes\n"
    "  --preset N         only the preset at position N of the file, counted from 0 in file order\n"
    "  --preset B:P       only the preset of bank B and program P, as the browser and\n"
    "                     inspect --presets show it (the program counted from 1)\n"
    "  -o OUT.wav         the file to write; the song's name with .wav when not given\n"
    "  --rate HZ          the sample rate of the output, 8000 to 384000 (default 44100)\n"
    "  --block N          frames per processing block, 8 to 8192 (default 512)\n"
    "  --threads N        render workers: 0 renders on one thread, or 2, 4 or 8\n"
    "  --quality Q        resampling quality 0 to 2, overriding the multi's (an instrument uses 2)\n"
    "  --preload-ms N     stream samples from disk with N ms of each held in memory (0: all in memory)\n"
    "  --outputs W        main writes the main stereo pair; all writes every output as its own channels\n"
    "  --format F         f32 (32-bit float, the default), s24 or s16 integer samples\n"
    "  --tail SECONDS     how long to keep rendering after the song ends, 0 to 3600 (default 2)\n"
    "The exit status is 0 when the file was written, 1 when nothing was (the reason goes to\n"
    "standard error), 2 when the arguments were wrong.\n";

namespace {

// Both bounds are inclusive; false also when the text is not a whole number.
bool parse_int(const std::string& text, int& value, int low, int high)
{
    return parse_whole(text, value) && value >= low && value <= high;
}

bool parse_seconds(const std::string& text, double& value)
{
    // The same check for a double, from 0 to 3600 inclusive.
    return parse_whole(text, value) && value >= 0 && value <= 3600;
}

// --threads is first read in 0 to 8; this then rejects 1, 3, 5, 6 and 7.
bool one_of_threads(int n) { return n == 0 || n == 2 || n == 4 || n == 8; }

using OptionParser = std::function<std::string(const std::string& value, RenderOptions& options)>;

// Shared by the plain numeric options: an empty string on success, else `what` as the message.
std::string number_option(const std::string& value, int& target, int low, int high, const char* what)
{
    return parse_int(value, target, low, high) ? "" : what;
}

const std::map<std::string, OptionParser>& option_parsers()
{
    // Built once, on the first call, and shared by every later call.
    static const std::map<std::string, OptionParser> parsers = {
        {"--multi",
         [](const std::string& v, RenderOptions& o) {
             // Paths are stored as written; nothing here checks that the file exists.
             o.MultiPath = v;
             return std::string();
         }},
        {"--instrument",
         [](const std::string& v, RenderOptions& o) {
             o.InstrumentPath = v;
             return std::string();
         }},
        {"-o",
         [](const std::string& v, RenderOptions& o) {
             o.OutputPath = v;
             return std::string();
         }},
        {"--preset",
         [](const std::string& v, RenderOptions& o) {
             // Only PresetGiven is filled here; the position reaches Preset in check_combination.
             return parse_preset_choice(v, o.PresetGiven)
                        ? std::string()
                        : std::string("--preset needs a position from 0 or BANK:PROGRAM with the program from 1");
         }},
        {"--rate",
         [](const std::string& v, RenderOptions& o) {
             return number_option(v, o.SampleRate, 8000, 384000, "--rate needs a sample rate from 8000 to 384000");
         }},
        {"--block",
         [](const std::string& v, RenderOptions& o) {
             return number_option(v, o.BlockSize, 8, 8192, "--block needs a block size from 8 to 8192");
         }},
        {"--threads",
         [](const std::string& v, RenderOptions& o) {
             // For example "--threads 3" passes the range check but fails one_of_threads.
             bool ok = parse_int(v, o.Threads, 0, 8) && one_of_threads(o.Threads);
             return ok ? std::string() : std::string("--threads needs 0, 2, 4 or 8");
         }},
        {"--quality", [](const std::string& v,
                         RenderOptions& o) { return number_option(v, o.Quality, 0, 2, "--quality needs 0, 1 or 2"); }},
        {"--preload-ms",
         [](const std::string& v, RenderOptions& o) {
             return number_option(v, o.PreloadMs, 0, 1000000, "--preload-ms needs milliseconds from 0 to 1000000");
         }},
        {"--outputs",
         [](const std::string& v, RenderOptions& o) {
             // AllOutputs is set before the value is checked; a bad value still returns an error,
             // which ends parsing.
             o.AllOutputs = v == "all";
             return v == "all" || v == "main" ? std::string() : std::string("--outputs needs main or all");
         }},
        {"--format",
         [](const std::string& v, RenderOptions& o) {
             static const std::map<std::string, WavSampleFormat> formats = {
                 {"f32", WavSampleFormat::Float32}, {"s24", WavSampleFormat::Int24}, {"s16", WavSampleFormat::Int16}};
             auto it = formats.find(v);
             // An unknown name leaves Format as it was.
             if (it == formats.end()) return std::string("--format needs f32, s24 or s16");
             o.Format = it->second;
             return std::string();
         }},
        {"--tail",
         [](const std::string& v, RenderOptions& o) {
             return parse_seconds(v, o.TailSeconds) ? std::string()
                                                    : std::string("--tail needs seconds from 0 to 3600");
         }},
    };
    return parsers;
}

std::string check_combination(RenderOptions& options)
{
    // The checks run in this order, and only the first failing one is reported.
    if (options.SongPath.empty()) return "no MIDI file given";
    // Equal emptiness means both or neither were given, and exactly one is required.
    if (options.MultiPath.empty() == options.InstrumentPath.empty()) return "give either --multi or --instrument";
    if (options.PresetGiven.given() && options.InstrumentPath.empty()) return "--preset goes with --instrument";
    // Copies the file position the preset choice holds into the field the renderer uses.
    options.Preset = options.PresetGiven.Position;
    // For example a song "music/tune.mid" gives "tune.wav": the stem drops both folder and
    // extension, so the file lands in the current directory.
    if (options.OutputPath.empty())
        options.OutputPath = std::filesystem::path(options.SongPath).stem().string() + ".wav";
    return "";
}

}  // namespace

std::string parse_render_options(const std::vector<std::string>& args, RenderOptions& options)
{
    // Read left to right: an option takes the next argument as its value, and a repeated option
    // overwrites the earlier value.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto parser = option_parsers().find(a);
        if (parser != option_parsers().end()) {
            // An option that is the last argument has no value to take.
            if (i + 1 >= args.size()) return a + " needs a value";
            std::string problem = parser->second(args[++i], options);
            if (!problem.empty()) return problem;
        } else if (a.size() > 1 && a[0] == '-') {
            return "unknown option " + a;
        } else if (options.SongPath.empty()) {
            options.SongPath = a;
        } else {
            return "more than one MIDI file given";
        }
    }
    // Reached only when every argument parsed.
    return check_combination(options);
}

}  // namespace tk
