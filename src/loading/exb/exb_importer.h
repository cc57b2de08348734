#pragma once

#include <string>

#include "loading/building/staging.h"
#include "loading/import_report.h"
#include "loading/preset_list.h"

namespace tk::platform {
class ByteSource;
}

namespace tk {

// [user-interface thread] Replaces the contents of `set` with the presets of
// an Emulator X bank (`path` names it) and the samples of the ".ebl" files in
// the "SamplePool" folder beside it. The frames stay in those files. A
// missing sample file is noted and its zones stay silent; damage is noted and
// what is whole is kept. False, with the reason in `report` and `set` empty,
// when the bank holds no preset.
bool import_exb(const platform::ByteSource& file, const std::string& path, StagingSet& set, ImportReport& report);

// The presets of a bank from its table of contents and preset headers, in
// file order, or by bank and then program when `displayOrder` is set. Empty
// when the file is not readable as a bank.
PresetList list_exb_presets(const platform::ByteSource& file, bool displayOrder = false);

}  // namespace tk
