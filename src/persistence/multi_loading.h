#pragma once

#include <vector>

#include "engine/engine_state.h"

namespace tk {

struct MultiDocument;
namespace platform {
class UserPrompts;
}

// [user-interface thread] Zeroes the part slot, resets its controllers and
// sets the values a fresh part starts with; the part listens on channel `index`.
void reset_part_slot(EngineState& engine, int index);

// [user-interface thread, engine held] Every part loses its instrument, every
// voice stops, every instrument record is freed, every slot is reset and the
// resident memory recounted: the state before a multi is loaded.
void clear_all_parts(EngineState& engine);

// [user-interface thread] The next load looks for files missing at their paths beside
// the multi file at `multiPath` too.
void search_beside(MultiDocument& document, const std::string& multiPath);

// [user-interface thread] Checks each part's file and preset against the disk:
// a file missing at its path is looked for by name beside the multi and in the last multi folder,
// multi-preset files are searched for the stored preset. Fills the plan's
// Unresolved, PresetCount and PresetNr; returns how many parts stay unresolved.
int resolve_part_sources(MultiDocument& document);

// [user-interface thread, engine held] Resolves the plan, offers unresolved
// parts to the user (`UserPrompts::missing_files`) until all are found or the
// user cancels, loads every part's instrument with its preset, then links the
// linked parts. With `showProgress` the loaders report their progress.
void load_planned_parts(MultiDocument& document, EngineState& engine, platform::UserPrompts& prompts,
                        bool showProgress);

// [user-interface thread] For a load whose missing-files dialog nobody saw (a host's
// restore while no editor was open): `pending`, the document as that load left it, is
// offered to the user now, and every part found is loaded into `engine` under the engine
// hold; the other parts stay as they are. Whether any part was loaded.
bool offer_missing_parts(MultiDocument& pending, EngineState& engine, platform::UserPrompts& prompts);

// [user-interface thread] After a multi was loaded: loop crossfades prepared,
// the parts show their instruments' values, resident memory recounted.
void finish_multi_load(EngineState& engine);

// After a multi was loaded: the parts whose entry names an instrument file of their own
// that gave no preset (a missing file, an empty one, a FIFO), in part order.
std::vector<int> parts_not_loaded(const MultiDocument& document, const EngineState& engine);
// The parts whose entry names an instrument file of their own.
int parts_naming_files(const MultiDocument& document);

}  // namespace tk
