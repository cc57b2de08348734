/*
 * Runs `tonekeeper render`. It parses the options, reads the MIDI song, turns a BANK:PROGRAM
 * preset into a position, and builds the multi text from `--multi` or the instrument file. It then
 * sets up private settings and a RenderHost and checks that the song fits in a WAV file. Next it
 * restores the multi, reports the parts that failed, and streams each rendered block into the WAV
 * writer. A single-instrument render that stayed silent on notes it should hear has its file
 * deleted and counts as a failure. Otherwise a summary line is printed.
 */
#include "app/render_command.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <ostream>
#include <sstream>

#include "app/command_line.h"
#include "app/instrument_file.h"
#include "app/midi_file.h"
#include "app/multi_source.h"
#include "app/preset_choice.h"
#include "app/render_host.h"
#include "app/render_multi.h"
#include "app/render_options.h"
#include "app/wav_writer.h"
#include "engine/records.h"
#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "persistence/settings_file.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"
#include "platform/vst/module_file.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// Overridden for the life of PrivateSettings and restored afterwards.
constexpr const char* kConfigVariable = "TONEKEEPER_CONFIG_DIR";

// The plug-in reads its render settings from a settings file of its own in a private
// folder, so the user's preferences neither change a render nor get overwritten.
class PrivateSettings {
public:
    // The old value is saved before any change. If mkdtemp fails, `folder_` stays empty, the
    // variable is untouched and the destructor does nothing. The settings file is written only
    // after the variable names the new folder, with CRLF line ends.
    PrivateSettings(int threads, int preloadMs)
    {
        if (const char* old = std::getenv(kConfigVariable)) previous_ = old;
        std::string pattern = (fs::temp_directory_path() / "tonekeeper-render-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return;
        folder_ = pattern;
        ::setenv(kConfigVariable, folder_.c_str(), 1);
        std::ofstream(settings_file_path(vst::module_file()), std::ios::binary)
            << "Multiprocessing=" << threads << "\r\nStreamingPreloadTime=" << preloadMs << "\r\n";
    }
    // Removes the folder, errors ignored, then puts back the saved value, or unsets the variable
    // if there was none before.
    ~PrivateSettings()
    {
        if (folder_.empty()) return;
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        if (previous_)
            ::setenv(kConfigVariable, previous_->c_str(), 1);
        else
            ::unsetenv(kConfigVariable);
    }
    PrivateSettings(const PrivateSettings&) = delete;
    PrivateSettings& operator=(const PrivateSettings&) = delete;

private:
    fs::path folder_;
    std::optional<std::string> previous_;
};

// VmRSS is given in kB, so dividing by 1024 gives MB. The result is 0 when the line is absent or
// the file cannot be read.
double resident_megabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// A bar on a terminal, redrawn only when the shown percentage changes.
RenderProgress progress_bar(std::ostream& err, int& shown)
{
    if (!::isatty(STDERR_FILENO)) return [](double) {};
    return [&err, &shown](double done) {
        int percent = static_cast<int>(done * 100.0);
        if (percent == shown) return;
        shown = percent;
        int filled = percent / 5;
        err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
            << std::string(static_cast<std::size_t>(20 - filled), '.') << "] " << percent << "%" << std::flush;
        if (percent >= 100) err << "\n";
    };
}

// Example: 480000 frames at 48000 Hz is 10 s, and with 2 s of wall time that is 5.0x realtime. A
// zero wall time shows 0x instead of dividing by zero.
void print_summary(std::ostream& out, const RenderOptions& options, const RenderStats& stats)
{
    double seconds = static_cast<double>(stats.Frames) / options.SampleRate;
    double speed = stats.WallSeconds > 0 ? seconds / stats.WallSeconds : 0;
    out << std::fixed << std::setprecision(2) << options.OutputPath << ": " << seconds << " s of audio in "
        << stats.WallSeconds << " s, " << std::setprecision(1) << speed << "x realtime, peak " << stats.PeakVoices
        << " voices, " << std::setprecision(0) << resident_megabytes() << " MB resident\n";
}

int fail(std::ostream& err, const std::string& problem)
{
    err << "tonekeeper render: " << problem << "\n";
    return kExitFailed;
}

std::string seconds_text(double seconds)
{
    std::ostringstream text;
    text << std::setprecision(6) << seconds;
    return text.str();
}

// The frames of the rendered file, or -1 when the song is too long for a WAV
// file of this shape; the length is checked as a real number, before any
// conversion, so that no song length can overflow it.
std::int64_t output_frames(double seconds, const RenderOptions& options, int channels)
{
    const double frames = std::ceil(seconds * options.SampleRate);
    if (!(frames <= static_cast<double>(max_wav_frames(channels, options.Format)))) return -1;
    return static_cast<std::int64_t>(frames);
}

// Whether the song plays notes that the instrument of `--instrument` hears:
// on any channel when it is loaded as a bank on every part, else on the first.
bool song_has_notes_for(const MidiSong& song, bool everyChannel)
{
    return std::any_of(song.Events.begin(), song.Events.end(), [everyChannel](const TimedMidiEvent& e) {
        return (e.Status & 0xF0) == 0x90 && e.Data2 > 0 && (everyChannel || (e.Status & 0x0F) == 0);
    });
}

// Any sample that is not exactly 0.0 counts as sound.
bool any_sound(const float* const* buffers, int channels, int frames)
{
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            if (buffers[c][f] != 0.0f) return true;
    return false;
}

}  // namespace

int run_render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (asks_for_help(args)) {
        out << kRenderUsage << kRenderOptions;
        return kExitDone;
    }
    RenderOptions options;
    std::string problem = parse_render_options(args, options);
    if (!problem.empty()) return usage_error(err, "tonekeeper render", problem, kRenderUsage);

    MidiSong song;
    if (!read_midi_file(fs::path(options.SongPath), song, problem)) return fail(err, options.SongPath + ": " + problem);
    // Only BANK:PROGRAM choices need the file's preset list to find their position.
    if (options.PresetGiven.Bank >= 0) {
        options.Preset = chosen_preset_position(options.InstrumentPath, options.PresetGiven, problem);
        if (options.Preset < 0) return fail(err, problem);
    }
    std::string multi = options.MultiPath.empty()
                            ? multi_for_instrument(options.InstrumentPath, options.Preset, options.Quality, problem)
                            : multi_from_file(options.MultiPath, options.Quality, problem);
    if (!problem.empty()) return fail(err, problem);

    // Declared before the host, so the host is destroyed first and the settings folder is removed
    // after it.
    PrivateSettings settings(options.Threads, options.PreloadMs);
    RenderHost host(options.SampleRate, options.BlockSize);
    if (!host.problem().empty()) return fail(err, host.problem());
    // All of the plug-in's outputs when asked for, else the first two.
    const int channels = options.AllOutputs ? host.outputs() : 2;
    const double seconds = song.LengthSeconds + options.TailSeconds;
    const std::int64_t frames = output_frames(seconds, options, channels);
    if (frames < 0) {
        const double most = static_cast<double>(max_wav_frames(channels, options.Format)) / options.SampleRate;
        return fail(err, options.SongPath + ": the song lasts " + seconds_text(seconds) + " s, longer than the " +
                             seconds_text(most) + " s a WAV file of this format holds");
    }
    host.restore(multi, options.MultiPath);
    int named = 0;
    const std::vector<std::string> notLoaded = host.parts_not_loaded(named);
    for (const std::string& line : notLoaded) err << "tonekeeper render: " << line << "\n";
    // Fails only when the number of reported lines equals the number of parts naming files. A
    // multi whose parts name no files never fails here.
    if (named > 0 && static_cast<int>(notLoaded.size()) == named) return fail(err, "no part of the multi could load");

    WavWriter writer;
    if (!writer.open(options.OutputPath, channels, options.SampleRate, options.Format, frames, problem))
        return fail(err, problem);
    // Starts at -1 so that the bar draws its first state.
    int shown = -1;
    bool heard = false;
    RenderStats stats = host.play(
        song, frames,
        [&](const float* const* buffers, int n) {
            // Once sound is heard, the short-circuit skips the scan of later blocks.
            heard = heard || any_sound(buffers, channels, n);
            writer.write(buffers, n);
        },
        progress_bar(err, shown));
    if (!writer.finish(problem)) return fail(err, problem);
    // An instrument that stays silent on the song's notes is a failure, not a silent file.
    if (!heard && !options.InstrumentPath.empty() &&
        song_has_notes_for(song, multi.find("*LinkedPart") != std::string::npos)) {
        // A multi containing "*LinkedPart" is checked for notes on every channel, else only on the
        // first. The written file is removed, errors ignored, so a silent instrument leaves no
        // output behind.
        std::error_code ignored;
        fs::remove(options.OutputPath, ignored);
        return fail(err,
                    options.InstrumentPath + ": " + silent_instrument_reason(options.InstrumentPath, options.Preset));
    }
    print_summary(out, options, stats);
    return 0;
}

}  // namespace tk
