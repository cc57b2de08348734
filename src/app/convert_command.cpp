/*
 * Runs `tonekeeper convert`. It parses the arguments, refuses an unusable output path and resolves
 * the chosen preset to a position, all before loading. It then loads the instrument with headless
 * prompts and writes it as a native bank. Progress is split into consecutive bands, with loading
 * in 0..200 and writing in 200..1000. A summary gives counts, frame megabytes, time and peak
 * resident memory.
 */
#include "app/convert_command.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <ostream>

#include "app/command_line.h"
#include "app/instrument_file.h"
#include "app/preset_choice.h"
#include "engine/records.h"
#include "loading/building/instrument_builder.h"
#include "loading/native/native_bank_writer.h"
#include "platform/prompts/headless_prompts.h"
#include "platform/text/text.h"

namespace tk {

const char* const kConvertUsage = "usage: tonekeeper convert IN OUT.bank [--preset N|BANK:PROGRAM]\n";

const char* const kConvertOptions =
    "Writes an instrument file of any format Tonekeeper reads as a native bank: OUT.bank and its\n"
    "sample files beside it; a bank of that name already there is kept and the new one numbered.\n"
    "  --preset N     only the preset at position N of the file, counted from 0 in file order;\n"
    "                 without it every preset is written\n"
    "  --preset B:P   only the preset of bank B and program P, as the browser and\n"
    "                 inspect --presets show it (the program counted from 1)\n";

namespace {

// The instrument is loaded with only this much of each sample: the writer
// reads every sample whole on its own, one at a time.
constexpr int kConvertPreloadMs = 50;

struct ConvertOptions {
    std::string In, Out;
    PresetChoice Preset;  // none given: every preset
};

// Returns "" when the arguments are usable, otherwise one problem line. The first plain argument
// is IN and the second is OUT. A bare "-" counts as an unknown option.
std::string parse_options(const std::vector<std::string>& args, ConvertOptions& options)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--preset") {
            if (i + 1 >= args.size() || !parse_preset_choice(args[i + 1], options.Preset))
                return "--preset needs a position from 0 or BANK:PROGRAM with the program from 1";
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return "unknown option " + a;
        } else if (options.In.empty()) {
            options.In = a;
        } else if (options.Out.empty()) {
            options.Out = a;
        } else {
            return "more than two files given";
        }
    }
    // Checking only Out is enough, because Out is filled only after In.
    return options.Out.empty() ? "an input and an output file are needed" : "";
}

// Reads the VmHWM line of /proc/self/status, given in kB. "VmHWM:   12345 kB" gives 12345 / 1024 ≈
// 12.1 MB. A missing file or line gives 0.
double peak_resident_megabytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Refused before any work: an output named after a device or a FIFO ("/dev/null"), or one
// whose folder is not a folder the user can write; the bank would land beside it.
std::string output_problem(const std::string& out)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(out, error);
    // An existing path that is not a regular file, such as a device or a FIFO, is refused.
    if (fs::exists(status) && !fs::is_regular_file(status)) return out + " is not a regular file";
    const fs::path folder = fs::absolute(out, error).parent_path();
    if (!fs::is_directory(folder, error)) return "cannot write " + out + ": " + folder.string() + " is not a folder";
    // Creating files in the folder needs both write and search permission; errno from access names
    // the reason.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return "cannot write " + out + ": " + std::strerror(errno);
    return "";
}

int fail(std::ostream& err, const std::string& problem)
{
    err << "tonekeeper convert: " << problem << "\n";
    return kExitFailed;
}

}  // namespace

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (asks_for_help(args)) {
        out << kConvertUsage << kConvertOptions;
        return kExitDone;
    }
    ConvertOptions options;
    std::string problem = parse_options(args, options);
    if (!problem.empty()) return usage_error(err, "tonekeeper convert", problem, kConvertUsage);
    if (const std::string refused = output_problem(options.Out); !refused.empty()) return fail(err, refused);
    // A negative position means no single preset was chosen. The request below turns it into
    // AllPresets with index 0.
    const int position = chosen_preset_position(options.In, options.Preset, problem);
    if (!problem.empty()) return fail(err, problem);

    const auto started = std::chrono::steady_clock::now();
    platform::HeadlessPrompts prompts;
    LoadProgress progress(&prompts);
    // The loader's steps fill 0..50, 50..100 and 100..200 of one scale that the writer continues.
    progress.ZoneList = {0, 50};
    progress.Presets = {50, 100};
    progress.SampleReading = {100, 200};
    Instrument instrument;
    instrument.FilePath = options.In;
    const LoadRequest request{.PresetIndex = std::max(position, 0),
                              .AllPresets = position < 0,
                              .PreloadMs = kConvertPreloadMs,
                              .LoadData = true};
    ImportReport report;
    load_any_instrument_file(instrument, request, prompts, report, &progress);
    // No presets means nothing usable was loaded. Warnings from a partial load are printed only
    // after this check.
    if (instrument.Presets.empty()) return fail(err, nothing_loaded_line(report, options.In));
    for (const std::string& line : report.lines(options.In)) err << "tonekeeper convert: " << line << "\n";

    NativeWriteOptions writeOptions;
    // The writer reports within 200..1000, after the loading bands.
    writeOptions.Band = {200, 1000};
    const NativeWriteResult written = write_native_bank(instrument, options.Out, &prompts, writeOptions);
    if (!written.Written) return fail(err, written.Problem);
    // Unreadable samples are a warning only: the bank is written and the status stays kExitDone.
    if (written.UnreadSamples > 0)
        err << "tonekeeper convert: " << written.UnreadSamples
            << " samples could not be read and were written without frames\n";

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Frame bytes divided by 1024 × 1024 give megabytes. Precision is one decimal for MB, two for
    // seconds and zero for the peak.
    out << std::fixed << std::setprecision(1) << written.DescriptorPath << ": " << instrument.Presets.size()
        << " presets, " << instrument.Samples.size() << " samples, "
        << static_cast<double>(written.FrameBytes) / (1024.0 * 1024.0) << " MB of frames in " << written.SampleFiles
        << (written.SampleFiles == 1 ? " sample file" : " sample files") << ", " << std::setprecision(2) << seconds
        << " s, peak " << std::setprecision(0) << peak_resident_megabytes() << " MB resident\n";
    return kExitDone;
}

}  // namespace tk
