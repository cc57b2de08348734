/*
 * Moves the plug-in state between host and engine as multi text kept in the document. Saving
 * writes the multi with source paths and returns a pointer into document.Text. Restoring, under an
 * EngineHold, replaces that text, parses it and loads the planned parts.
 */
#include "persistence/state_chunk.h"

#include <algorithm>
#include <cstring>

#include "engine/engine_state.h"
#include "persistence/multi_document.h"
#include "persistence/multi_loading.h"
#include "persistence/multi_text_parser.h"
#include "persistence/multi_text_writer.h"

namespace tk {

std::size_t get_state_chunk(MultiDocument& document, const EngineState& engine, const char*& data)
{
    write_multi(document, engine, false);
    data = document.Text.data();
    return document.Text.size();
}

bool restore_state_chunk(MultiDocument& document, EngineState& engine, const char* data, std::size_t size,
                         platform::UserPrompts& prompts, bool editorShowing)
{
    EngineHold hold(engine);
    // When the hold cannot be taken, the user is told and neither the engine nor the document is
    // changed.
    if (!hold) {
        tell_hold_timed_out(prompts);
        return false;
    }
    document.Busy = 1;
    clear_all_parts(engine);
    document.Text.assign(data ? data : "", data ? strnlen(data, size) : 0);
    parse_multi(document, engine);
    load_planned_parts(document, engine, prompts, editorShowing);
    finish_multi_load(engine);
    engine.CurrentMultiPath.clear();
    document.Busy = 0;
    // A part counts as unresolved only when it is not linked to another part and names a file
    // path.
    return std::any_of(document.Plan.begin(), document.Plan.end(), [](const PartLoadPlan& plan) {
        return plan.Unresolved && plan.LinkedPart == 0 && !plan.FilePath.empty();
    });
}

}  // namespace tk
