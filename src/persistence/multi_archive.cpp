#include "persistence/multi_archive.h"

#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/engine_state.h"
#include "persistence/multi_commands.h"
#include "persistence/multi_document.h"
#include "persistence/multi_text_writer.h"
#include "platform/files/output_file.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxFolderNumber = 9998;
constexpr const char* kArchiveFilter = "Tonekeeper Archive (*.spf)|*.spf";

bool taken(const fs::path& path)
{
    std::error_code ignored;
    return fs::exists(path, ignored);
}

fs::path archive_folder(const fs::path& parent, const std::string& name)
{
    if (!taken(parent / name)) return parent / name;
    for (int n = 1; n < kMaxFolderNumber; ++n) {
        fs::path numbered = parent / (name + "(" + std::to_string(n) + ")");
        if (!taken(numbered)) return numbered;
    }
    return parent / (name + "(" + std::to_string(kMaxFolderNumber) + ")");
}

// A hidden folder beside the archive's, empty on return, under a temporary's name so that
// the next run clears it when this one is killed; empty path with `problem` set when it
// cannot be made.
fs::path working_folder(const fs::path& archive, std::string& problem)
{
    platform::remove_stale_temporaries(archive.parent_path().string());
    const std::string work = platform::temporary_path(archive.string());
    errno = 0;
    if (::mkdir(work.c_str(), 0700) == 0) return work;
    problem = "cannot create " + archive.string() + ": " + std::strerror(errno);
    return {};
}

// The user knows the archive, not its working folder: the problem names the former.
std::string in_archive(std::string problem, const fs::path& work, const fs::path& archive)
{
    for (std::size_t at = problem.find(work.string()); at != std::string::npos;
         at = problem.find(work.string(), at + archive.string().size()))
        problem.replace(at, work.string().size(), archive.string());
    return problem;
}

// The instruments of the parts, each once, in part order; one that loaded nothing has no
// bank to make.
std::vector<Instrument*> distinct_instruments(EngineState& engine)
{
    std::vector<Instrument*> list;
    for (PartSlot& part : engine.Parts)
        if (part.Instrument && !part.Instrument->Presets.empty() &&
            std::find(list.begin(), list.end(), part.Instrument) == list.end())
            list.push_back(part.Instrument);
    return list;
}

// Writes the banks and the multi into `work`; ArchivePath then names the banks' final place in `archive`.
bool fill_archive(MultiDocument& document, EngineState& engine, const fs::path& work, const fs::path& archive,
                  const std::string& name, platform::UserPrompts& prompts, const NativeWriteOptions& options,
                  ArchiveResult& result)
{
    const std::vector<Instrument*> instruments = distinct_instruments(engine);
    const int span = options.Band.To - options.Band.From;
    for (std::size_t i = 0; i < instruments.size(); ++i) {
        NativeWriteOptions band = options;
        band.Band.From = options.Band.From + span * static_cast<int>(i) / static_cast<int>(instruments.size());
        band.Band.To = options.Band.From + span * static_cast<int>(i + 1) / static_cast<int>(instruments.size());
        // A preset taken from a bank is named after itself, so that the part keeps its name.
        const std::string base = bank_name_for(*instruments[i]);
        NativeWriteResult written =
            write_native_bank(*instruments[i], (work / (base + ".bank")).string(), &prompts, band);
        if (!written.Written) {
            result.Problem = written.Problem;
            return false;
        }
        instruments[i]->ArchivePath = (archive / fs::path(written.DescriptorPath).filename()).string();
        if (written.UnreadSamples > 0)
            result.Incomplete.push_back(instruments[i]->FilePath + ": " + std::to_string(written.UnreadSamples) +
                                        " samples could not be read and were written without frames");
    }
    result.Instruments = static_cast<int>(instruments.size());
    const std::string sourceText = document.Text;
    write_multi(document, engine, true);
    const bool written = platform::write_whole_file((work / (name + ".spf")).string(), document.Text, result.Problem);
    document.Text = sourceText;  // the document still describes the parts as loaded
    return written;
}

}  // namespace

ArchiveResult write_multi_archive(MultiDocument& document, EngineState& engine, const std::string& chosenPath,
                                  platform::UserPrompts& prompts, const NativeWriteOptions& options)
{
    ArchiveResult result;
    const fs::path chosen = fs::absolute(chosenPath);
    const std::string name = chosen.stem().string();
    const fs::path archive = archive_folder(chosen.parent_path(), name);
    const fs::path work = working_folder(archive, result.Problem);
    if (work.empty()) return result;

    std::vector<std::string> before;
    for (Instrument* instrument : distinct_instruments(engine)) before.push_back(instrument->ArchivePath);
    std::error_code error;
    if (fill_archive(document, engine, work, archive, name, prompts, options, result)) {
        fs::rename(work, archive, error);
        if (error) result.Problem = "cannot create " + archive.string() + ": " + error.message();
        // The working folder was private to this process; the archive is not.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        fs::permissions(archive, static_cast<fs::perms>(0777 & ~mask), error);
    }
    if (!result.Problem.empty()) {
        result.Problem = in_archive(result.Problem, work, archive);
        fs::remove_all(work, error);
        std::size_t i = 0;
        for (Instrument* instrument : distinct_instruments(engine)) instrument->ArchivePath = before[i++];
        result.Instruments = 0;
        result.Incomplete.clear();
        return result;
    }
    result.Written = true;
    result.Folder = archive.string();
    result.MultiPath = (archive / (name + ".spf")).string();
    return result;
}

bool archive_multi(const MultiCommandContext& context)
{
    MultiDocument& document = context.Document;
    document.Busy = 1;
    // The multi loaded stays the current one unless an archive of it was written.
    const std::string current = context.Engine.CurrentMultiPath;
    context.Engine.CurrentMultiPath.clear();
    const std::string chosen =
        context.Prompts.choose_save_file("Tonekeeper Archive", document.LastMultiDir, kArchiveFilter);
    bool written = false;
    if (!chosen.empty()) {
        context.Prompts.pump_messages(10);
        std::string folder = fs::path(chosen).parent_path().string();
        if (!folder.empty() && folder.back() != '/') folder += '/';
        document.LastMultiDir = folder;
        if (context.WriteSettings) context.WriteSettings();
        context.Engine.CurrentMultiPath = chosen;
        const ArchiveResult result = write_multi_archive(document, context.Engine, chosen, context.Prompts);
        if (!result.Written) context.Prompts.message("Tonekeeper", result.Problem, platform::MessageKind::Error);
        if (!result.Incomplete.empty()) {
            std::string text = "The archive " + result.Folder + " is incomplete:";
            for (const std::string& line : result.Incomplete) text += "\r\n" + line;
            context.Prompts.message("Tonekeeper", text, platform::MessageKind::Warning);
        }
        written = result.Written;
        context.Prompts.pump_messages(100);
    }
    if (!written) context.Engine.CurrentMultiPath = current;
    document.Busy = 0;
    return written;
}

}  // namespace tk
