#pragma once

#include <string>

#include "loading/import_report.h"
#include "loading/instrument_loader.h"

namespace tk {

struct Instrument;

// [user-interface thread] Loads `instrument.FilePath` as the commands do: a
// WAV or AIFF file as one sample, anything else through the instrument
// loader. Returns the format code; what the loader found about the file is
// left in `report` rather than shown. `progress`, when given, shows how far it got.
FormatType load_any_instrument_file(Instrument& instrument, const LoadRequest& request, platform::UserPrompts& prompts,
                                    ImportReport& report, LoadProgress* progress = nullptr);

// The one line that says why nothing was loaded from `path`.
std::string nothing_loaded_line(const ImportReport& report, const std::string& path);

}  // namespace tk
