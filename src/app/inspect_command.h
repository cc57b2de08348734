#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "loading/format_detection.h"

namespace tk {

struct Instrument;

// `tonekeeper inspect FILE [--preset N | --all] [--preload-ms N]`: loads the
// file as a part would and prints what the engine got as JSON. Returns the
// exit status: 0 when something was loaded, 1 otherwise.
int run_inspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

std::string instrument_json(const Instrument& instrument, FormatType formatType);

}  // namespace tk
