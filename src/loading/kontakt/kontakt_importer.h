#pragma once

#include <string>

#include "loading/building/staging.h"
#include "loading/import_report.h"

namespace tk::platform {
class ByteSource;
class UserPrompts;
}  // namespace tk::platform

namespace tk {

// [user-interface thread] Replaces the contents of `set` with the programs of
// the Kontakt instrument (".nki") or multi (".nkm") `file`, found at `path`:
// a preset per program, a layer per group, a region per zone and matching
// group. Sample files are found through the library sample search, which may
// ask for a folder through `prompts`; samples not found stay as
// "NOT FOUND [path]" samples without data, their zones kept. False, with the
// refusal in `report` and `set` emptied, when no text could be read.
bool import_kontakt(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                    platform::UserPrompts& prompts);

}  // namespace tk
