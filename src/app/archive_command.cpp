/*
 * Runs `tonekeeper archive`. It checks the arguments and that the multi file opens, then loads the
 * multi into a fresh engine with headless prompts and writes the archive beside OUTDIR's name.
 * Parts that fail to load are reported one line each. The run stops before writing only when every
 * part naming a file failed. Otherwise an archive is written and a summary printed, but the exit
 * status stays failed while any part is missing.
 */
#include "app/archive_command.h"

#include <chrono>
#include <filesystem>
#include <iomanip>
#include <memory>
#include <ostream>

#include "app/command_line.h"
#include "app/multi_source.h"
#include "engine/engine_state.h"
#include "persistence/multi_archive.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "platform/files/byte_source.h"
#include "platform/prompts/headless_prompts.h"

namespace tk {

const char* const kArchiveUsage = "usage: tonekeeper archive MULTI.spf OUTDIR\n";

const char* const kArchiveOptions =
    "Makes OUTDIR a folder that plays the multi anywhere: every instrument the multi uses as a native\n"
    "bank, and OUTDIR.spf inside naming them. Move or copy the folder as a whole; its multi finds\n"
    "the banks beside it. There are no options.\n";

namespace {

int fail(std::ostream& err, const std::string& problem)
{
    err << "tonekeeper archive: " << problem << "\n";
    return kExitFailed;
}

}  // namespace

int run_archive(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (asks_for_help(args)) {
        out << kArchiveUsage << kArchiveOptions;
        return kExitDone;
    }
    // Exactly two arguments. Anything starting with "-" is refused, because the command takes no
    // options.
    if (args.size() != 2 || args[0].starts_with("-") || args[1].starts_with("-"))
        return usage_error(err, "tonekeeper archive", "a multi file and an output folder are needed", kArchiveUsage);
    const std::string& multi = args[0];
    std::string problem;
    // Opening the file first reports a missing or unreadable multi before an engine is built.
    if (!platform::FileSource::open(multi, &problem)) return fail(err, "cannot open " + multi + ": " + problem);

    const auto started = std::chrono::steady_clock::now();
    platform::HeadlessPrompts prompts;
    auto engine = std::make_unique<EngineState>();
    MultiDocument document;
    const MultiCommandContext context{document, *engine, prompts, nullptr, false};
    open_multi_file(context, std::filesystem::absolute(multi).string());
    const std::vector<std::string> notLoaded = parts_not_loaded_lines(document, *engine);
    for (const std::string& line : notLoaded) err << "tonekeeper archive: " << line << "\n";
    // Gives up only when the count of failure lines equals the count of parts naming files. With
    // three such parts, three lines stop the run, while two lines still archive the one that
    // loaded.
    if (!notLoaded.empty() && static_cast<int>(notLoaded.size()) == parts_naming_files(document))
        return fail(err, "nothing archived: no part of the multi could load");
    // The archive folder is OUTDIR itself: its multi file takes the folder's name.
    const std::string chosen = std::filesystem::path(args[1]).lexically_normal().string();
    // Drops a trailing slash, which lexically_normal keeps, so "out/" gives "out.spf" rather than
    // "out/.spf".
    const std::string target = chosen.ends_with("/") ? chosen.substr(0, chosen.size() - 1) : chosen;
    const ArchiveResult result = write_multi_archive(document, *engine, target + ".spf", prompts);
    if (!result.Written) return fail(err, result.Problem);
    // Timing starts before loading, so the reported seconds include the load as well as the write.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    out << std::fixed << std::setprecision(2) << result.MultiPath << ": " << result.Instruments
        << (result.Instruments == 1 ? " instrument" : " instruments") << " archived in " << seconds << " s\n";
    // A complete archive is the only success. With missing parts, the archive exists but the
    // status is kExitFailed.
    if (notLoaded.empty()) return kExitDone;
    err << "tonekeeper archive: " << notLoaded.size() << (notLoaded.size() == 1 ? " part" : " parts")
        << " not archived, the archive names " << (notLoaded.size() == 1 ? "its file" : "their files")
        << " as they were\n";
    return kExitFailed;
}

}  // namespace tk
