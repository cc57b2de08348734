#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk::platform {
class UserPrompts;
}

namespace tk {

struct Instrument;

// One line of a collection: a file whose presets answer from `Bank` and
// `Program` (counted from 1) on.
struct CollectionEntry {
    int Bank = 0;
    int Program = 1;
    std::string Path;
};

// The entries of a collection text, in order; relative paths are taken from `folder`.
std::vector<CollectionEntry> parse_collection_text(std::string_view text, const std::string& folder);
// Empty when the file cannot be read.
std::vector<CollectionEntry> parse_collection(const std::string& path);

// The presets of one entry's file with their collection bank and program;
// `Index` is the preset's position in its file.
PresetList list_entry_presets(const CollectionEntry& entry);

// Every preset of every entry, `Index` counting them all from 0 (the running
// index); with `display` the name is the browser's "bank:program  name" text.
PresetList list_collection(const std::string& path, bool display = false);

// [user-interface thread] Loads every entry's presets into `target` as one
// bank-mode instrument, each preset answering to its collection bank and
// program. Entries that load nothing are named in `report`, once each.
void load_collection(Instrument& target, const std::string& path, int preloadMs, platform::UserPrompts& prompts,
                     ImportReport& report);

// [user-interface thread] Loads only the preset with `runningIndex` from its file.
void load_collection_entry(Instrument& target, const std::string& path, int runningIndex, int preloadMs,
                           platform::UserPrompts& prompts, ImportReport& report);

// The file behind `runningIndex`; empty when there is none.
std::string collection_entry_path(const std::string& path, int runningIndex);

}  // namespace tk
