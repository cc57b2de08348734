#pragma once

#include <string>
#include <vector>

#include "loading/building/staging.h"
#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk::platform {
class ByteSource;
class UserPrompts;
}  // namespace tk::platform

namespace tk {

struct Instrument;
struct SampleInfo;
struct SampleOrigin;

// [user-interface thread] Replaces the contents of `set` with the instruments
// of a Giga library, one preset per instrument, one region per dimension
// region, and with its "INFO" texts. The frames stay in the library (and its
// extension files ".gx01" ..., looked up beside `path`); extension files that
// cannot be opened are named in one error message through `prompts` and
// their samples are left out. Damage worked around is noted in `report`;
// false, with the refusal there, when nothing could be read.
bool import_gig(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report,
                platform::UserPrompts& prompts);

// The instruments of a Giga library: name, position, program and bank, in
// file order or, with `displayOrder`, by bank and then program. Empty when the
// file is no readable Giga library.
PresetList list_gig_presets(const platform::ByteSource& file, bool displayOrder = false);

}  // namespace tk
