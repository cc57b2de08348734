/*
 * Carries out the editor's multi menu commands: open, save as, reset all and reset one part. Each
 * command sets the document's busy flag for its whole run and asks the user through the prompts
 * before anything changes. Commands that alter parts first take an EngineHold and give up with a
 * message when it times out. Opening clears the parts, reads and parses the text, searches beside
 * the file, then loads the planned parts.
 */
#include "persistence/multi_commands.h"

#include <filesystem>
#include <string>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_text_writer.h"
#include "platform/files/byte_source.h"
#include "platform/files/output_file.h"
#include "platform/prompts/user_prompts.h"

namespace tk {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCaption = "Tonekeeper";
constexpr const char* kMultiFilter = "Tonekeeper Multi (*.spf)|*.spf|All Files (*.*)|*.*";
// Far beyond any multi (sixteen parts of a few lines); a larger file is read only this far.
constexpr std::size_t kMultiFileLimit = 1 << 22;

// Sets the document's busy flag for one command.
class DocumentBusyScope {
public:
    // The destructor sets the flag to 0 rather than restoring it, so an inner scope would clear it
    // while an outer command still runs.
    explicit DocumentBusyScope(MultiDocument& document) : document_(document) { document_.Busy = 1; }
    ~DocumentBusyScope() { document_.Busy = 0; }
    DocumentBusyScope(const DocumentBusyScope&) = delete;
    DocumentBusyScope& operator=(const DocumentBusyScope&) = delete;

private:
    MultiDocument& document_;
};

// For "/home/x/a.spf" this stores "/home/x/"; a bare file name has an empty parent, which stays
// empty.
void remember_folder(const MultiCommandContext& context, const std::string& chosen)
{
    std::string folder = fs::path(chosen).parent_path().string();
    if (!folder.empty() && folder.back() != '/') folder += '/';
    context.Document.LastMultiDir = folder;
    if (context.WriteSettings) context.WriteSettings();
}

bool confirmed(const MultiCommandContext& context, const char* text)
{
    platform::PromptAnswer answer = context.Prompts.message(kCaption, text, platform::MessageKind::Question);
    // Both a Yes/No and an Ok/Cancel prompt count as confirmed.
    return answer == platform::PromptAnswer::Ok || answer == platform::PromptAnswer::Yes;
}

// After a part let go of `instrument`, the first part still playing it owns
// it and the others link to that part, so no part names an owner that is gone.
void hand_over(EngineState& engine, const Instrument* instrument)
{
    // Parts 2, 5 and 7 sharing the instrument give part 2 LinkedPart 0 and parts 5 and 7
    // LinkedPart 3, the owner's 1-based number.
    int owner = -1;
    for (int p = 0; p < kPartCount; ++p) {
        PartSlot& part = engine.Parts[static_cast<std::size_t>(p)];
        if (part.Instrument != instrument) continue;
        if (owner < 0) owner = p;
        part.LinkedPart = p == owner ? 0 : owner + 1;
    }
}

}  // namespace

void open_multi_file(const MultiCommandContext& context, const std::string& path)
{
    EngineState& engine = context.Engine;
    // Nothing is cleared until the hold is taken, so a timeout leaves the loaded multi as it was.
    EngineHold hold(engine);
    if (!hold) {
        tell_hold_timed_out(context.Prompts);
        return;
    }
    engine.CurrentMultiPath = path;
    clear_all_parts(engine);
    // At most kMultiFileLimit bytes are read; parse_multi fills the part plans from this text.
    context.Document.Text = platform::read_file_start(path, kMultiFileLimit);
    parse_multi(context.Document, engine);
    // Done before loading, so files missing at their paths are looked for in the multi's folder
    // first.
    search_beside(context.Document, path);
    load_planned_parts(context.Document, engine, context.Prompts, context.EditorShowing);
    finish_multi_load(engine);
    if (context.EditorShowing) context.Prompts.pump_messages(100);
}

bool open_multi(const MultiCommandContext& context)
{
    DocumentBusyScope busy(context.Document);
    // Cleared before asking and left cleared on cancel; cancelling only refreshes each part's zone
    // values and the resident byte count.
    context.Engine.CurrentMultiPath.clear();
    std::string chosen = context.Prompts.choose_file("Open Multi", context.Document.LastMultiDir, kMultiFilter);
    if (!chosen.empty()) {
        remember_folder(context, chosen);
        context.Prompts.pump_messages(10);
        open_multi_file(context, chosen);
    } else {
        for (int p = 0; p < kPartCount; ++p) show_zone_values_on_part(context.Engine, p);
        count_resident_bytes(context.Engine);
    }
    return !chosen.empty();
}

bool save_multi_file(const MultiCommandContext& context, const std::string& path)
{
    // Regenerates Document.Text from the engine; write_whole_file then writes that text.
    write_multi(context.Document, context.Engine, false);
    std::string problem;
    if (platform::write_whole_file(path, context.Document.Text, problem)) return true;
    context.Prompts.message(kCaption, "Can't write file.\n" + problem, platform::MessageKind::Error);
    return false;
}

bool save_multi_as(const MultiCommandContext& context)
{
    DocumentBusyScope busy(context.Document);
    std::string chosen = context.Prompts.choose_save_file("Save Multi As", context.Document.LastMultiDir, kMultiFilter);
    if (chosen.empty()) return false;
    // The new path becomes current even when the write below fails.
    context.Engine.CurrentMultiPath = chosen;
    context.Prompts.pump_messages(10);
    remember_folder(context, chosen);
    // Names shorter than three characters are not written, and no message is shown for them.
    bool written = chosen.size() >= 3 && save_multi_file(context, chosen);
    context.Prompts.pump_messages(100);
    return written;
}

bool reset_multi(const MultiCommandContext& context)
{
    DocumentBusyScope busy(context.Document);
    // The question comes before the hold, so the engine is not held while the dialog is open.
    if (!confirmed(context, "MULTI Reset:\r\nClear project and multi settings ?")) return false;
    EngineState& engine = context.Engine;
    EngineHold hold(engine);
    if (!hold) {
        tell_hold_timed_out(context.Prompts);
        return false;
    }
    clear_all_parts(engine);
    update_silencing(engine);
    engine.CurrentMultiPath.clear();
    reset_sound_settings(engine, 2);
    return true;
}

bool reset_part(const MultiCommandContext& context, int part)
{
    if (!valid_part(part)) return false;
    DocumentBusyScope busy(context.Document);
    if (!confirmed(context, "INSTRUMENT Reset:\r\nClears current channel data.")) return false;
    EngineState& engine = context.Engine;
    EngineHold hold(engine);
    if (!hold) {
        tell_hold_timed_out(context.Prompts);
        return false;
    }
    // The part's pointer is cleared first, so hand_over skips this part and
    // collect_unreferenced_instruments no longer counts it as a user.
    const Instrument* instrument = engine.Parts[static_cast<std::size_t>(part)].Instrument;
    engine.Parts[static_cast<std::size_t>(part)].Instrument = nullptr;
    // Freed only when no other part shares it and no voice still sounds it.
    hand_over(engine, instrument);
    collect_unreferenced_instruments(engine);
    reset_part_slot(engine, part);
    count_resident_bytes(engine);
    update_silencing(engine);
    return true;
}

}  // namespace tk
