/*
 * Reads or builds the multi text the renderer restores, and words the reasons when an instrument
 * or part would be silent. Each check loads through load_any_instrument_file with silent prompts
 * into a throwaway Instrument, then reads the Presets, Samples and ImportReport it leaves behind.
 */
#include "app/multi_source.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/instrument_file.h"
#include "app/render_multi.h"
#include "engine/records.h"
#include "loading/building/sample_data.h"
#include "loading/format_detection.h"
#include "loading/instrument_loader.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

// 16 MiB.
constexpr std::uintmax_t kMaxMultiFileBytes = 16u << 20;

bool has_control_characters(const std::string& text)
{
    // The cast makes bytes from 0x80 up count as ordinary text where char is signed.
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// A file that loads nothing would render silence; the import is tried first,
// without the sample frames, so that the user is told why instead, naming
// the file as `shownPath`. Empty when something loads.
std::string why_nothing_loads(const std::string& path, const std::string& shownPath, int preset)
{
    Instrument probe;
    probe.FilePath = path;
    // A negative preset means all presets. LoadData false reads structure without sample frames.
    LoadRequest request{.PresetIndex = std::max(preset, 0), .AllPresets = preset < 0, .LoadData = false};
    platform::SilentPrompts quiet;  // the plug-in's own load shows what there is to say
    ImportReport report;
    load_any_instrument_file(probe, request, quiet, report);
    return probe.Presets.empty() ? nothing_loaded_line(report, shownPath) : std::string();
}

}  // namespace

// The multi text to restore, or an empty text with `problem` set.
std::string multi_from_file(const std::string& path, int quality, std::string& problem)
{
    std::error_code error;
    auto size = fs::file_size(path, error);
    // The size is checked before allocating, so the read buffer never exceeds the limit.
    if (error || size > kMaxMultiFileBytes) {
        problem = error ? "cannot read " + path : path + " is too large for a multi file";
        return {};
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    std::ifstream in(path, std::ios::binary);
    if (!in.read(text.data(), static_cast<std::streamsize>(size))) {
        problem = "cannot read " + path;
        return {};
    }
    // A negative quality leaves the text exactly as read.
    return quality >= 0 ? with_quality(text, quality) : text;
}

std::string multi_for_instrument(const std::string& instrumentPath, int preset, int quality, std::string& problem)
{
    // The absolute path is what gets opened, checked and handed to instrument_multi_text.
    std::string path = fs::absolute(instrumentPath).string();
    auto file = platform::FileSource::open(path);
    if (!file) {
        problem = "cannot open " + instrumentPath;
        return {};
    }
    if (has_control_characters(path)) {
        problem = "the instrument's path holds control characters";
        return {};
    }
    PresetList presets = list_presets(*file, detect_format(*file, path));
    // available is at least 1, so preset 0 passes this check even when no presets are listed, and
    // a negative preset passes too. The probe below then reports a file that loads nothing.
    int available = std::max<int>(1, static_cast<int>(presets.size()));
    if (preset >= available) {
        problem =
            instrumentPath + " has no preset " + std::to_string(preset) + " (it has " + std::to_string(available) + ")";
        return {};
    }
    problem = why_nothing_loads(path, instrumentPath, preset);
    if (!problem.empty()) return {};
    // A negative quality defaults to 2.
    return instrument_multi_text(path, presets, preset, quality >= 0 ? quality : 2);
}

std::string silent_instrument_reason(const std::string& instrumentPath, int preset)
{
    Instrument probe;
    probe.FilePath = fs::absolute(instrumentPath).string();
    // Unlike why_nothing_loads, this load reads sample frames so Data can be checked;
    // free_sample_frames releases them before returning.
    LoadRequest request{.PresetIndex = std::max(preset, 0), .AllPresets = preset < 0, .LoadData = true};
    platform::SilentPrompts quiet;
    ImportReport report;
    load_any_instrument_file(probe, request, quiet, report);
    const bool sounding = std::any_of(probe.Samples.begin(), probe.Samples.end(),
                                      [](const SampleInfo& s) { return s.FrameCount > 0 && s.Data; });
    std::string which = preset >= 0 && !probe.Presets.empty()
                            ? "preset " + std::to_string(preset) + " \"" + probe.Presets.front().Name + "\""
                            : "it";
    // The first report note takes precedence. Without one, the reason depends on whether any
    // sample has both frames and data.
    std::string why = !report.notes().empty() ? report.notes().front().Text
                      : sounding              ? "no zone answers the song's notes"
                                              : "none of its zones has a sample with frames";
    free_sample_frames(probe);
    return which + " plays nothing on the song's notes (" + printable(why, 200) + "); no file was written";
}

std::vector<std::string> parts_not_loaded_lines(const MultiDocument& document, const EngineState& engine)
{
    std::vector<std::string> lines;
    for (int p : parts_not_loaded(document, engine)) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        // BankMode parts are probed with all presets (-1). When the probe does load something, the
        // generic line is used.
        std::string why = why_nothing_loads(plan.FilePath, plan.FilePath, plan.BankMode ? -1 : plan.PresetNr);
        if (why.empty()) why = "nothing loaded from " + plan.FilePath;
        lines.push_back("part " + std::to_string(p + 1) + ": " + why);
    }
    return lines;
}

std::vector<std::string> presets_not_found_lines(const MultiDocument& document, const EngineState& engine)
{
    std::vector<std::string> lines;
    const std::vector<int> empty = parts_not_loaded(document, engine);
    for (int p = 0; p < kPartCount; ++p) {
        const PartLoadPlan& plan = document.Plan[static_cast<std::size_t>(p)];
        // Only unresolved, unlinked parts with both a path and a preset name count. Parts already
        // returned by parts_not_loaded are skipped, so a part listed by parts_not_loaded_lines
        // does not also appear here.
        if (!plan.Unresolved || plan.LinkedPart != 0 || plan.FilePath.empty() || plan.PresetName.empty()) continue;
        if (std::find(empty.begin(), empty.end(), p) != empty.end()) continue;
        lines.push_back("part " + std::to_string(p + 1) + ": " + printable(plan.FilePath, 200) + " holds no preset \"" +
                        printable(plan.PresetName, 200) + "\"");
    }
    return lines;
}

}  // namespace tk
