#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "loading/format_detection.h"

namespace tk {

struct Instrument;

extern const char* const kInspectUsage;

// `tonekeeper inspect FILE [--preset N | --all] [--preload-ms N]`: loads the
// file as a part would and prints what the engine got as JSON, with the
// file's texts and the repairs the loader made (also one line each on `err`).
// Returns the exit status: 0 when something was loaded, 1 with one line on
// `err` when nothing could be, 2 for a mistake in the arguments.
int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `repairs` are the lines of the loader's report.
std::string instrument_json(const Instrument& instrument, FormatType formatType,
                            const std::vector<std::string>& repairs);

}  // namespace tk
