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
// a Halion program (".fxp") or bank (".fxb", told by the extension of `path`):
// one preset per program, one layer per layer record, one region per sample
// record. Sample files are looked for where the library may have moved; a
// sample not found keeps its zones as a "NOT FOUND [path]" sample without
// data, noted in `report`. Damage worked around is noted there too; false,
// with the refusal there, when no program could be read.
bool import_halion(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                   platform::UserPrompts& prompts);

}  // namespace tk
