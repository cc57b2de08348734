/*
 * Runs `tonekeeper play`. It parses the options, turns a `--multi` or `--instrument` file into
 * multi text before any host exists, and then plays either in a main window or headless through a
 * StandaloneHost. The window is used when DISPLAY is set and the window opens. Otherwise the run
 * falls back to headless. While the run lasts, SIGINT and SIGTERM set one shared atomic flag,
 * which is handed to the window loop or to the headless runner. `start` applies the multi, the
 * device preferences and the device start, in that order, for either kind of host.
 */
#include "app/play_command.h"

#include <csignal>
#include <cstdlib>
#include <ostream>

#include "app/command_line.h"
#include "app/multi_source.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "editor/window/editor_window.h"
#include "platform/build_info.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/vst/module_file.h"
#include "standalone/headless_runner.h"
#include "standalone/main_window.h"
#include "standalone/standalone_host.h"

namespace tk {

const char* const kPlayUsage =
    "usage: tonekeeper play [--no-window] [--jack NAME | --alsa PCM] [--midi PORT]\n"
    "                       [--multi FILE.spf | --instrument FILE] [-debug]\n";

// Printed after kPlayUsage only when help is asked for. Usage errors show kPlayUsage alone.
const char* const kPlayOptions =
    "Plays live from MIDI input: in a window when there is a display, else headless until stopped.\n"
    "  --no-window        play headless even where a window could be shown\n"
    "  --jack NAME        play through the JACK server NAME (\"default\" for the usual one)\n"
    "  --alsa PCM         play through the ALSA device PCM, such as hw:0 or default\n"
    "  --midi PORT        take MIDI from this ALSA sequencer or JACK port\n"
    "  --multi FILE.spf   start with this multi; banks missing at their paths are looked for beside it\n"
    "  --instrument FILE  start with this instrument file, every preset as a bank on all parts\n"
    "  -debug             write every loaded preset's zones to tonekeeper_debug.txt in the settings folder\n";

namespace {

// Filled by parse_play_options. At most one of MultiPath and InstrumentPath is non-empty. Path
// stays None, and Device empty, unless `--jack` or `--alsa` was given.
struct PlayOptions {
    bool NoWindow = false;
    bool Debug = false;
    OutputPath Path = OutputPath::None;
    std::string Device;
    std::string MidiPort;
    std::string MultiPath;
    std::string InstrumentPath;
};

// Written from the signal handler and read by the run loops, hence atomic. Each StopSignals
// constructor sets it back to false.
std::atomic<bool> g_stopRequested{false};

// A second signal ends the program at once: a modal dialog may keep the first waiting.
void request_stop(int signal)
{
    // `exchange` returns the previous value. The first signal only sets the flag. A second one
    // finds it already true, restores the default action and raises the signal again, so the
    // process ends without waiting for the loops.
    if (!g_stopRequested.exchange(true)) return;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Returns an empty string on success, else the message for usage_error. The two value-less flags
// are matched first, and every other token takes the next argument as its value. Examples:
// {"--midi"} gives "--midi needs a value", {"x"} gives "unexpected x", and {"x", "y"} consumes "y"
// before giving "unknown option x".
std::string parse_play_options(const std::vector<std::string>& args, PlayOptions& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--no-window" || a == "-debug") {
            (a == "-debug" ? options.Debug : options.NoWindow) = true;
            continue;
        }
        // `rfind("--", 0) == 0` tests for a "--" prefix.
        if (i + 1 >= args.size()) return a.rfind("--", 0) == 0 ? a + " needs a value" : "unexpected " + a;
        const std::string& value = args[++i];
        if (a == "--jack" || a == "--alsa") {
            // Any second output option is refused, even a repeat of the same one.
            if (options.Path != OutputPath::None) return "choose one of --jack and --alsa";
            options.Path = a == "--jack" ? OutputPath::Jack : OutputPath::Alsa;
            options.Device = value;
        } else if (a == "--midi") {
            options.MidiPort = value;
        } else if (a == "--multi" || a == "--instrument") {
            // A repeated `--multi` is refused as well, since the first one already filled
            // MultiPath.
            if (!options.MultiPath.empty() || !options.InstrumentPath.empty())
                return "choose one of --multi and --instrument";
            (a == "--multi" ? options.MultiPath : options.InstrumentPath) = value;
        } else {
            return "unknown option " + a;
        }
    }
    return {};
}

// Ends the run on SIGINT and SIGTERM, for as long as it lives.
class StopSignals {
public:
    // The flag is reset so that a stop set under an earlier instance does not end this run. The
    // previous handlers are saved for the destructor. `sa_flags` stays zero because the struct is
    // value-initialised.
    StopSignals()
    {
        g_stopRequested = false;
        struct sigaction action {};
        action.sa_handler = request_stop;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &oldInt_);
        sigaction(SIGTERM, &action, &oldTerm_);
    }
    ~StopSignals()
    {
        sigaction(SIGINT, &oldInt_, nullptr);
        sigaction(SIGTERM, &oldTerm_, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
};

// search_beside runs before restore, so the multi's banks can be looked for beside the multi file.
// An empty multi skips restore and leaves the host's own state. Devices are started only after the
// preferences are given.
void start(StandaloneHost& host, const PlayOptions& options, const std::string& multi)
{
    if (!options.MultiPath.empty()) search_beside(shared_multi_document(), options.MultiPath);
    if (!multi.empty()) host.restore(multi);
    host.prefer(options.Path, options.Device, options.MidiPort);
    host.start_devices();
}

}  // namespace

// Every failure before StopSignals returns without touching signals or hosts.
int run_play(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (asks_for_help(args)) {
        out << kPlayUsage << kPlayOptions;
        return kExitDone;
    }
    PlayOptions options;
    std::string problem = parse_play_options(args, options);
    if (!problem.empty()) return usage_error(err, "tonekeeper play", problem, kPlayUsage);
    std::string multi;
    // The parser allows only one of these two branches. Quality -1 leaves each multi's resampling
    // quality as it is. Preset -1 loads every preset as a bank.
    if (!options.MultiPath.empty()) multi = multi_from_file(options.MultiPath, -1, problem);
    if (!options.InstrumentPath.empty()) multi = multi_for_instrument(options.InstrumentPath, -1, -1, problem);
    if (!problem.empty()) {
        err << "tonekeeper play: " << problem << "\n";
        return kExitFailed;
    }

    // Lives until run_play returns, so the handlers cover both the window run and the headless
    // run, and are restored on every return below.
    StopSignals signals;
    HostSetup setup;
    setup.ProgramPath = vst::module_file();
    setup.Debug = options.Debug;
    const char* display = std::getenv("DISPLAY");
    // DISPLAY must be set and non-empty. When the window fails to show, control falls through to
    // headless play with a message, and the same `setup` is reused.
    if (!options.NoWindow && display && *display) {
        editor::register_editor();
        MainWindow window(setup, platform::about_text());
        if (window.shown()) {
            start(window.host(), options, multi);
            window.run(g_stopRequested);
            return kExitDone;
        }
        err << "tonekeeper: cannot open a window on \"" << display << "\"; playing without one\n";
    }
    platform::HeadlessPrompts prompts;
    setup.Prompts = &prompts;
    StandaloneHost host(std::move(setup));
    // A missing effect ends the run with a failure status and no message here.
    if (!host.effect()) return kExitFailed;
    start(host, options, multi);
    run_headless(host, g_stopRequested, err);
    err << "tonekeeper: stopping\n";
    return kExitDone;
}

}  // namespace tk
